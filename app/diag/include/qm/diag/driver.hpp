#pragma once
// The command-file test driver: with QM_FIX_COMMAND_DIR naming a private
// folder, the UI thread polls it every 80 ms for "command.json", carries the
// command out through the same bridge callbacks, properties, window events and
// slide navigation the UI uses, then writes a picture of the window
// ("frame.rgba"), a record of the state ("result.json") and the current slide's
// mark rows as the canvas gets them ("rows.json") beside it; while the
// presenter window is open, its two slide pictures ("presenter_current.rgba",
// "presenter_next.rgba", sizes in the record) as well.
//
//   {"act": "click", "x": 104, "y": 76}      → three pointer events at (104, 76)
//   {"act": "slide", "op": "delete", "idx": 2}
//   {"act": "text", "op": "Xin chào"}         → the edit text, as the text field sets it
//   {"act": "texts"}                          → one "[fix-print] text x,y,w,h name: …" line per visible text
//   {"act": "wheel", "x": 728, "y": 457, "op": "up"} → one wheel notch ("down" turns it back)
//   {"act": "type", "op": "3000"}             → one key press per character, to the focused item
//   {"act": "key", "op": "return"}            → Escape unless op is "delete", "f5", "f6", "return", "tab",
//                                                "right", "left", "up", "down", "pgup", "pgdn", "home",
//                                                "end", "space" or "p"; "idx" presses in a row (a held key)
//   {"act": "pkey", "op": "right"}            → to the presenter window: right, left, home, end, space, else
//                                                Escape; "idx" presses in a row
//   {"act": "custom"}                         → opens the custom output-size dialog
//   {"act": "sgerror", "op": "device lost"}   → the window's scene graph reports that error
//
// The decisions (command reading, folder check, record text) are pure
// functions; driver_step is the one poll.
#include "qm/core/model.hpp"
#include "qm/core/project_json.hpp"

#include <QImage>
#include <QPointer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QQuickWindow;

namespace qm::ui {
class AppWindow;
class RowModel;
}

namespace qm::diag {

inline constexpr std::size_t max_command_bytes = std::size_t{1} << 20;
inline constexpr int max_command_depth = 128;

struct DriverCommand {
    std::string act;                // "" when absent, not a string, or not 3 to 7 bytes long
    int32_t idx = 0;                // an int64 "idx" truncated to 32 bits; anything else 0
    std::optional<std::string> op;  // present only when "op" is a string
    std::optional<float> x, y;      // present only when numbers
    bool right = false;             // only a JSON true counts
};

// Reads command.json's bytes: nothing when the text is not JSON, nests deeper
// than 128 or is larger than 1 MiB (the file then stays for the next poll).
// A JSON value that is not an object is a command without an operation.
std::optional<DriverCommand> parse_command(std::string_view bytes);

// Whether brackets nest at most `limit` deep (strings skipped); says nothing else about validity.
bool nesting_within(std::string_view json_text, int limit);

// A command folder must be a real directory (not a link) owned by this user
// and writable by nobody else; the error says why not.
std::expected<void, std::string> check_command_folder(const std::filesystem::path& folder);

// The presenter window as the record shows it.
struct PresenterRecord {
    bool open = false;
    bool full_screen = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::string counter;
    bool has_next = false;
    std::array<int, 2> current_size{};  // of its current and next slide pictures (0 x 0: none)
    std::array<int, 2> next_size{};
};

// Where the driver's last pointer event was, in screen pixels; nothing before
// its first one. Its events never move the system pointer, so whatever polls
// the resting pointer (the presenting cursor hider) reads this first. UI thread.
std::optional<std::pair<int, int>> driven_pointer();

// The state record written after every command.
struct DriverRecord {
    bool busy = false;
    bool complete = true;  // the open document's page rows are all in place
    std::string confirm;
    int64_t cur = 0;
    int64_t drag_source = -1;
    int64_t drop_slot = -1;
    std::optional<double> footer_y;
    bool full_screen = false;  // the window is in its full-screen state
    std::optional<double> height;
    int64_t mark_selected = -1;
    int64_t pages = 0;
    int64_t pictures = 0;  // page rows that hold their thumbnail in memory
    bool presenting = false;
    PresenterRecord presenter;
    core::Project project;
    std::optional<std::vector<core::PdfSource>> sources;
    std::array<float, 4> stage{};
    std::string status;
    int64_t tab_menu = -1;
    std::string tool;
    std::string version;
    std::optional<double> width;
};

// "result.json": members in byte order of their names, two-space indentation,
// no newline at the end; floats widened to doubles, non-finite numbers null.
std::string record_json(const DriverRecord& record);

// "rows.json": one object per row, fields in byte order of their names,
// colours as "#aarrggbb", a field no row has set null.
std::string mark_rows_json(const ui::RowModel& rows);

// Where the driver's own lines go and how "close" ends the event loop
// (defaults: standard error, QCoreApplication::quit).
struct DriverIo {
    std::function<void(const std::string&)> line;
    std::function<void()> quit;
    // How the window's picture for frame.rgba is taken; empty: Qt's grabWindow().
    std::function<QImage(QQuickWindow&)> grab;
};

// The window the driver works on; empty once the window is gone.
struct DriverTarget {
    QPointer<QQuickWindow> window;
};

// The presenter window, registered by the feature that owns it (the driver
// never links it): the window while it is open, else null. The driver only
// reads it and sends it keys. An empty function removes the probe.
using PresenterProbe = std::function<QQuickWindow*()>;
void set_presenter_probe(PresenterProbe probe);
// The presenter window's record (closed when no probe or no window).
PresenterRecord read_presenter_record();

// The open document as the record shows it (the one place it is read from).
core::Project current_project();

// Reads the record from the window, its singletons and the UI-thread state.
DriverRecord read_record(QQuickWindow& window);

// One poll: read and consume command.json in `folder`, carry it out, write
// frame.rgba, result.json and rows.json. Returns whether a command was consumed.
bool driver_step(const std::filesystem::path& folder, const DriverTarget& target, const DriverIo& io = {});

// Starts the 80 ms poll when `folder` is set and passes the folder check
// ("[fix-print] command folder refused: {}" otherwise). Returns whether it started.
bool start_driver(const ui::AppWindow& window, const std::optional<std::string>& folder,
                  const DriverIo& io = {});

} // namespace qm::diag
