#pragma once
// The shared offscreen application and the real main window, shown at the
// program's start size.
#include "qm/ui/app_window.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

namespace qm::diag::test {

using ui_testing::app;
using ui_testing::pump_until;

inline const ui::AppWindow& window() { return ui_testing::shown_window(1456, 859); }

} // namespace qm::diag::test
