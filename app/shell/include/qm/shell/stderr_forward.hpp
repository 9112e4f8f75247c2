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

// How long the forwarder waits for a real standard error that takes no bytes
// before it drops what it holds, so writers are not held up by it.
inline constexpr int stderr_stall_limit_ms = 2000;

// Redirects fd 2 into the pipe and starts the detached forwarder thread unless
// `direct`. Whenever the forwarder stops (its reader side fails, or the real
// standard error refuses bytes), the original standard error is put back on
// fd 2, so writers never wait on a pipe that nobody reads. Writers block only
// while the pipe is full and the forwarder is copying; when the real standard
// error stays unwritable for `stall_limit_ms`, the forwarder keeps draining
// the pipe and drops the output until it can write again.
StderrForwarding start_stderr_forwarding(bool direct, int stall_limit_ms = stderr_stall_limit_ms);

// True while the forwarder thread runs (tests).
bool stderr_forwarder_running();

// At exit: puts the original standard error back on fd 2 and waits up to
// `max_wait_ms` for the forwarder to copy what is still in the pipe, so the
// last lines are not lost. (Children that inherited the pipe keep it open; the
// wait then simply ends.)
void finish_stderr_forwarding(int max_wait_ms);

} // namespace qm::shell
