#pragma once
// A request from outside to end the program: the session's logout (SIGTERM),
// Ctrl+C in the terminal it runs in (SIGINT), that terminal closed (SIGHUP).
// The signal only writes its number to a pipe; the UI thread reads the pipe
// and ends the program in its own order, as it would for a closed window.
#include <csignal>
#include <expected>
#include <string>

namespace qm::platform {

// Catches the three signals from now on (but one ignored at launch, as nohup
// leaves SIGHUP, stays ignored) and returns the pipe's reading end
// (non-blocking, closed on exec); each signal makes one byte, its number,
// readable there, and the next of that signal takes its default action again
// (a program that hangs while ending still ends on a second Ctrl+C).
// Called once: a second call returns the same end.
std::expected<int, std::string> catch_end_requests();

// The signal number of a request waiting in `fd`, or 0 when none waits.
int take_end_request(int fd);

// Set (to the signal's number) by the first request, from the signal handler
// itself: work that runs long on the UI thread, where the pipe is read, can
// see it and stop, so the request is answered without waiting for that work.
const volatile std::sig_atomic_t* end_request_flag();

} // namespace qm::platform
