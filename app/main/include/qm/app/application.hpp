#pragma once
// The application role: start-up, event loop, exit clean-up.

namespace qm::app {

// Runs the application; returns the exit code ("--help"/"--version": 0 at once).
int run_application(int argc, char** argv);

} // namespace qm::app
