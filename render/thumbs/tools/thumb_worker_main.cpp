// The thumbnail worker role alone: `qm-thumb-worker --thumb-worker ...`. The
// pool starts it when it sits beside the application.
#include "qm/platform/config.hpp"
#include "qm/thumbs/worker.hpp"

int main(int argc, char** argv) {
    (void)qm::platform::config();
    return qm::thumbs::run_thumb_worker(argc, argv);
}
