// The page buffer worker role alone: `qm-buf-worker --buf-worker PDF FOLDER`.
// The manager starts it when it sits beside the application (no Qt to load).
#include "qm/buf/worker.hpp"
#include "qm/platform/config.hpp"

int main(int argc, char** argv) {
    (void)qm::platform::config();
    return qm::buf::run_buf_worker(argc, argv);
}
