// The thumbnail worker role alone, for tests: `qm-thumb-worker --thumb-worker ...`.
#include "qm/platform/config.hpp"
#include "qm/thumbs/worker.hpp"

int main(int argc, char** argv) {
    (void)qm::platform::config();
    return qm::thumbs::run_thumb_worker(argc, argv);
}
