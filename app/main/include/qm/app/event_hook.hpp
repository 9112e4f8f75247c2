#pragma once
// The main window's event hook: an event filter that sees the window's events
// before the UI does. It opens dropped files, re-sends left presses and
// releases whose position the UI would take from a stale pointer move, lets
// right clicks through only in the bottom strip, keeps the input cells that
// performance mode reads, and pulses a full repaint after the window comes
// back from being minimised or hidden.
#include "qm/platform/clock.hpp"

#include <QPointer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QObject;
class QQuickWindow;
class QThread;

namespace qm::ui {
class AppWindow;
}

namespace qm::app {

struct WindowHookOptions {
    const platform::Clock* clock = nullptr;          // default: the steady clock
    bool input_fix_test = false;                     // QM_INPUT_FIX_TEST is exactly "1"
    std::function<void(const std::string&)> line;    // default: standard error
};

// Installs the hook on the main window (replacing one installed before) and
// returns it; the window owns it.
QObject* install_window_event_hook(const ui::AppWindow& window, WindowHookOptions options = {});

// The next open takes this path instead of asking (replaces an older one).
void set_path_to_open(const std::filesystem::path& path);

// 30 ms later sets repaint-pulse, 60 ms after that clears it.
void schedule_restore_pulse(QThread* ui_thread, QPointer<QQuickWindow> window);

// ---- decisions, as pure functions -------------------------------------------

inline constexpr std::chrono::milliseconds drop_debounce{1000};
inline constexpr double right_strip_height = 64;

// ".pdf" or ".pdfqm" in any ASCII case.
bool droppable_file(const std::filesystem::path& path);
// Whether a drop at `now` falls in the debounce window of the last taken one.
bool drop_debounced(std::optional<std::chrono::steady_clock::time_point> last,
                    std::chrono::steady_clock::time_point now);
// The leading bytes of `text`, at most `max`, never cutting a UTF-8 character.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t max);
// "[input] press bù vị trí: qt(12,30) → thật(15,30)" (whole physical pixels).
std::string compensation_line(bool press, double tracked_x, double tracked_y, double real_x, double real_y);

} // namespace qm::app
