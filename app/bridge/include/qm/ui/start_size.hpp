#pragma once
// The size a main window is laid out at when it is made. The program gives
// its placement size before making the window: placed there afterwards, the
// whole window would be laid out a second time before its first frame.
// Without one, the markup's preferred size. UI thread.
#include <QSize>

namespace qm::ui {

inline constexpr QSize preferred_window_size{1440, 820};

void set_start_window_size(QSize size);
QSize start_window_size();

} // namespace qm::ui
