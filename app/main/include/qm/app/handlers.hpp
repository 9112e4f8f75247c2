#pragma once
// The shell's handlers of bridge callbacks and the timers that mirror state
// into the bridge.
#include <chrono>
#include <functional>
#include <string>

#include "qm/platform/clock.hpp"

#include <QString>

namespace qm::ui {
class AppWindow;
class AppBridge;
}
class QQmlEngine;
class QObject;
class QQuickWindow;

namespace qm::app {

// Switches the program's texts and the markup's at once and tells the bridge.
void apply_language(const qm::ui::AppWindow& window, bool english);
void apply_language(QQmlEngine* engine, qm::ui::AppBridge* bridge, bool english);

// set-language, move-focus, set-theme (start-up step 14).
void wire_language_focus_theme(const qm::ui::AppWindow& window);
// open-support-link (step 11).
void wire_support_link(const qm::ui::AppWindow& window);
// schedule-settled-render: one own 220 ms single-shot timer, restarted by every call.
void wire_settled_render(const qm::ui::AppWindow& window);

// The 400 ms status clear and the 100 ms can-undo mirror. `undo_available`
// answers whether the undo stack holds anything (the document model's history).
// The two timer bodies: status text cleared on the ninth 400 ms tick after it
// was shown; can-undo written only when it changes.
// What the status clock remembers between ticks: the text it saw last and
// whether the text was replaced since (set from the bridge's change signal).
struct StatusClock {
    QString seen;
    bool replaced = false;
};
void status_autoclear_tick(qm::ui::AppBridge& bridge, StatusClock& clock);
void mirror_state_flag_tick(qm::ui::AppBridge& bridge, bool undo_available);

void start_state_timers(const qm::ui::AppWindow& window, std::function<bool()> undo_available);

// tone-hint: shows the tone preset's backdrop preview through `preview`,
// timed: more than 8 ms gives "[ui-slow] ... tone_hint {preset}".
void wire_tone_hint(const qm::ui::AppWindow& window, std::function<void(int)> preview,
                    std::chrono::steady_clock::time_point reference,
                    const qm::platform::Clock& clock = qm::platform::steady_clock(),
                    std::function<void(const std::string&)> sink = {});

// Runs `fn` once on the UI thread after the window's first frame is swapped,
// behind what that swap queued before it; after `guard` when no frame comes
// (a window never drawn); at once for a main window whose first frame is out
// already (its root's first_frame_out).
void after_first_frame(QQuickWindow& window, std::function<void()> fn,
                       std::chrono::milliseconds guard = std::chrono::seconds(2));

// The window system's close request goes to dialog-action("close-request"),
// whose handler decides about unsaved changes and quits; without that handler,
// and for the program's own closes, the window closes as usual.
bool refuse_close(bool spontaneous, bool on_ui_thread_with_window, bool has_dialog_handler);
// Returns the window's close filter (the window owns it).
QObject* wire_close_request(const qm::ui::AppWindow& window);

} // namespace qm::app
