#pragma once
// The theme mode a main window is built in (0 light, 1 dark, 2 high contrast).
// AppWindow::create gives its theme this mode before the markup is built: set
// afterwards, every colour with a transition would fade in from the light
// theme's during the window's first frames. UI thread.
namespace qm::ui {

void set_start_theme_mode(int mode);
int start_theme_mode();

} // namespace qm::ui
