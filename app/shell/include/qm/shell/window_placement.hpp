#pragma once
// Window placement over Qt's screens. Wayland does not let a client place its
// windows: there the compositor centres it and the log says so.
#include <functional>
#include <string>

class QWindow;

namespace qm::shell {

using LogLine = std::function<void(const std::string&)>;

// First placement, before show. `park_offscreen` (the command-folder test
// driver) moves the window to (-20000, -20000) and nothing else.
void place_main_window(QWindow* window, bool park_offscreen, const LogLine& log);

// Checks the real frame once the event loop runs and centres the window again
// when it sticks out of the work area. Does nothing when `park_offscreen`.
void start_window_placement_timer(QWindow* window, bool park_offscreen, const LogLine& log);

} // namespace qm::shell
