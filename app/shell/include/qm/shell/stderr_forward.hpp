#pragma once
// Standard error through a large pipe: writers hand their lines to the kernel
// and move on; the "stderr-fwd" thread copies them to the real standard error.

namespace qm::shell {

inline constexpr int stderr_pipe_size = 4 * 1024 * 1024;
inline constexpr int stderr_block_size = 64 * 1024;

enum class StderrForwarding {
    started,       // fd 2 is the pipe, the forwarder runs
    direct,        // QM_STDERR_DIRECT: left alone
    no_stderr,     // there was no standard error to forward
    failed,        // pipe, dup or thread failed; standard error restored
};

// Redirects fd 2 into the pipe and starts the detached forwarder thread unless
// `direct`. Whenever the forwarder stops (its reader side fails, or the real
// standard error refuses bytes), the original standard error is put back on
// fd 2, so writers never wait on a pipe that nobody reads. The pipe's write
// end is non-blocking for the same reason: a full pipe drops output instead of
// stalling the UI thread.
StderrForwarding start_stderr_forwarding(bool direct);

// True while the forwarder thread runs (tests).
bool stderr_forwarder_running();

// At exit: puts the original standard error back on fd 2 and waits up to
// `max_wait_ms` for the forwarder to copy what is still in the pipe, so the
// last lines are not lost. (Children that inherited the pipe keep it open; the
// wait then simply ends.)
void finish_stderr_forwarding(int max_wait_ms);

} // namespace qm::shell
