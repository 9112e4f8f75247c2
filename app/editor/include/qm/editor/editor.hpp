#pragma once
// Slide editing on the UI thread: the handlers behind the bridge's page and
// slide callbacks, and the per-slide rows the canvas, the slide strip and the
// preview draw. Handlers work on the editor state's cells (project, history,
// row models, gesture cells) and on the window through a results::UiTarget.
#include "qm/core/model.hpp"
#include "qm/render/messages.hpp"
#include "qm/render/policy.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/typed_text.hpp"

#include <QImage>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qm::ui {
class AppWindow;
class RowModel;
} // namespace qm::ui

namespace qm::editor {

using results::UiTarget;
struct PointerSource;

// What the handlers reach outside the editor state. Defaults: the results
// state's clock, start instant and log; Qt single-shot timers; requests through
// the editor state's rendering service. Hooks of work owned elsewhere may be empty.
struct Editor : std::enable_shared_from_this<Editor> {
    Editor();

    std::shared_ptr<results::ResultsState> results;
    // Runs `fn` once on the UI thread after `delay`.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)> single_shot;
    // Sends one page or region request; nothing when the service is not running.
    std::function<void(render::RenderRequest)> send;
    // The rendering service's current generation (0 without one).
    std::function<std::uint64_t()> generation;
    // Physical pixels per logical pixel of the main window, at least 1.
    std::function<double(const UiTarget&)> scale_factor;
    // The slide canvas's on-screen size in logical pixels (the window's canvas_width, canvas_height).
    std::function<std::pair<double, double>(const UiTarget&)> canvas_size;

    // Applies a pending text edit of the canvas (the marks' editing).
    std::function<void(const UiTarget&)> flush_text_edit;
    // Builds the mark rows of a slide and publishes them as mark_rows_a.
    std::function<void(const UiTarget&, std::size_t slide)> rebuild_canvas_items;
    // The cube transition's image cache: prepare one slide, or forget them all.
    std::function<void(std::size_t slide)> start_cube_cache;
    std::function<void()> clear_cube_cache;
    // Tells the page buffer that a gesture starts (true) or ends (false).
    std::function<void(bool)> set_page_buffer_interactive;
    // Runs a handler body under the "[ui-slow]" timing scope (default: shell::HandlerTimer).
    std::function<void(const std::string& label, const std::function<void()>& body)> timed;

    // The pointer the 16 ms poll reads (default: the Qt one).
    std::shared_ptr<PointerSource> pointer;

    // While set, a backdrop asked for is only noted (the window's first frame
    // does not show it); release_backdrop draws the last one noted.
    bool hold_backdrop = false;
    std::optional<std::uint8_t> held_backdrop;

    void write(std::string_view line) const;
    std::chrono::steady_clock::time_point now() const;
};

// The application's editor (UI thread; made on first use).
const std::shared_ptr<Editor>& editor();

// Connects every callback this module answers, and the results state's
// editing hooks. `editor` is kept by the handlers.
void install_editor_handlers(const ui::AppWindow& window, std::shared_ptr<Editor> editor);
// Resets the editor state's document cells: a new one-slide project, an empty
// history, no gesture, the per-slide models synced again.
void reset_document(const UiTarget& ui, Editor& ed);
// The history starts again (another document, or page numbers that moved
// under every step): what the gestures of the old one left behind goes with
// it, so that a later cancel or nudge cannot reach into the new history, and
// what a press still held sends moves nothing.
void forget_gestures(const UiTarget& ui, Editor& ed);
// Drops a stroke, an eraser sweep or a mark drag held now without filing it:
// the rest of its press changes nothing.
void drop_held_mark_gestures(const UiTarget& ui);

// ---- Rows and views

// The CanvasPageRow of a placed page.
QVariantMap page_row(const core::PlacedPage& p, const QImage& image, int ready, int version);
// The row model of a slide, or null.
ui::RowModel* page_model(std::size_t slide);
ui::RowModel* mark_model(std::size_t slide);

// Keeps the per-slide models, both count models and slide_count as long as
// the slide list; a current slide past the end moves to the last one.
void sync_slide_count(const UiTarget& ui, Editor& ed);
// Rebuilds one slide's page rows from the project, keeping pictures by id,
// and asks for the pictures its rows lack.
void rebuild_slide_view(const UiTarget& ui, Editor& ed, std::size_t slide);
// Rebuilds every slide's page rows and asks for no picture: whoever shows a
// slide then asks for its own (and, presenting, the next one's). A project of
// a thousand slides would otherwise ask for every page it holds at once, and
// keep their pictures in the rows of slides no one looks at.
void rebuild_every_slide_view(const UiTarget& ui, Editor& ed);
// The mark rows of a slide (the marks' editing replaces it through the hook).
void rebuild_canvas_items(const UiTarget& ui, Editor& ed, std::size_t slide);

float render_width(const UiTarget& ui, const Editor& ed);
void request_page_render(const UiTarget& ui, Editor& ed, std::size_t slide, const core::PlacedPage& page, float width,
                         render::SharedRequests::Batch* batch = nullptr);
void refresh_page_renders_for_width(const UiTarget& ui, Editor& ed);
// Presenting with a slide after `slide`: asks for that slide's missing pictures
// and shows its rows in the backdrop (next_slide_page_rows); otherwise the
// backdrop shows nothing.
void prefetch_next_slide_renders(const UiTarget& ui, Editor& ed, std::size_t slide);
void mark_used_source_pages(const UiTarget& ui, Editor& ed);
// backdrop_image for a tone preset; a negative preset follows the current slide's top page.
void preset_background_image(const UiTarget& ui, Editor& ed, int preset);
// Ends hold_backdrop: the backdrop last asked for meanwhile is drawn now.
void release_backdrop(const UiTarget& ui, Editor& ed);

// ---- Placed pages

struct PlaceGuard {
    std::uint64_t slide = 0;
    std::uint64_t rows = 0;
    std::int32_t page = 0;
    std::optional<std::chrono::steady_clock::time_point> time;
};
void handle_place_pdf_page(const UiTarget& ui, Editor& ed, PlaceGuard& guard, int page, double x, double y);
void handle_bring_page_to_front(const UiTarget& ui, Editor& ed, int id);
void handle_send_page_to_back(const UiTarget& ui, Editor& ed, int id);
void handle_duplicate_placed_page(const UiTarget& ui, Editor& ed, int id);
void handle_remove_placed_page(const UiTarget& ui, Editor& ed, int id);

void handle_drag_start(const UiTarget& ui, Editor& ed, int id);
void handle_drag_end(const UiTarget& ui, Editor& ed);
void handle_move_placed_page(const UiTarget& ui, Editor& ed, int id, double x, double y);
void handle_nudge_placed_page(const UiTarget& ui, Editor& ed, int id, double dx, double dy);
void handle_crop_drag(const UiTarget& ui, Editor& ed, int id, int code, double dx, double dy);
void handle_reset_page_crop(const UiTarget& ui, Editor& ed, int id);
void handle_set_page_size(const UiTarget& ui, Editor& ed, int id, double w, std::optional<double> aspect);
// Writes the live row back into its slide's rows and clears live_page_id.
void refresh_selected_page_row(const UiTarget& ui);

// ---- Slides

void handle_add_slide(const UiTarget& ui, Editor& ed);
void handle_select_slide(const UiTarget& ui, Editor& ed, int index, int previous);
void handle_move_slide(const UiTarget& ui, Editor& ed, int from, int to);
void slide_action(const UiTarget& ui, Editor& ed, const std::string& kind, int index, bool confirmed);
void go_to_slide(const UiTarget& ui, Editor& ed, std::int64_t index);
std::vector<std::int64_t> slides_to_keep(const UiTarget& ui, std::optional<std::int64_t> extra);
void release_offscreen_page_images(const UiTarget& ui, Editor& ed, const std::vector<std::int64_t>& keep);

// ---- Sizes

struct CanvasSizeSeen {
    float width = 0;
    float height = 0;
    bool refresh_owed = false;  // a size skipped during a mark drag or stroke
};
void handle_canvas_resized(const UiTarget& ui, Editor& ed, CanvasSizeSeen& seen);
void handle_rescale_marks(const UiTarget& ui, Editor& ed);
// A setting saved with the project (output size, transition, pan and zoom)
// changed: an unsaved change outside the undo history, drafted as edits are.
void note_settings_change();

// ---- Drawing

void handle_begin_tool_gesture(const UiTarget& ui, Editor& ed, int tool_index, double x, double y);
void handle_tool_gesture_move(const UiTarget& ui, Editor& ed, double x, double y);
void handle_commit_drawn_mark(const UiTarget& ui, Editor& ed);
void handle_erase_at(const UiTarget& ui, Editor& ed, double x, double y);
// Ends a running stroke, eraser gesture, page drag or mark drag on the slide it
// began on, as its release would, and lets a slide card held in the strip go:
// called before another edit (undo, a slide shown, moved or removed, the
// presentation starting or stopping, ...) so that the held gesture is a step
// of its own and lands where it began.
void end_held_gestures(const UiTarget& ui, Editor& ed);
// Text typed and not yet applied goes into its box, on its own slide, then the
// held gestures end: each is a step of its own before the edit that follows.
void settle_pending_edits(const UiTarget& ui, Editor& ed);
// The page and mark parts of the above.
void end_page_drag(const UiTarget& ui, Editor& ed);
void end_mark_drag(const UiTarget& ui, Editor& ed);
// One tick of the pointer poll.
void poll_pointer_fallback(const UiTarget& ui, Editor& ed);

// ---- Editing marks

void handle_select_mark(const UiTarget& ui, Editor& ed, int id);
void handle_begin_mark_drag(const UiTarget& ui, Editor& ed, int id);
void handle_drag_mark(const UiTarget& ui, Editor& ed, int id, double dx, double dy);
void handle_delete_mark(const UiTarget& ui, Editor& ed, int id);
void handle_duplicate_mark(const UiTarget& ui, Editor& ed, int id);
void handle_restack_mark(const UiTarget& ui, Editor& ed, int id, bool to_front);
void handle_clear_marks(const UiTarget& ui, Editor& ed);
void handle_apply_text_style(const UiTarget& ui, Editor& ed, int id);
void handle_hex_color_input(const UiTarget& ui, Editor& ed, const QString& text);
// Writes text still being typed into the selected text or note mark.
void flush_text_edit(const UiTarget& ui, Editor& ed);
// Text typed into a box and not applied yet: where it goes and what it is.
using shell::TypedText;
// Writes that text into `project` (a copy of the document) as flush_text_edit
// would write it into the document, and says what it wrote; the document, its
// history and the open box stay as they are. Nothing when an apply would
// write nothing.
std::optional<TypedText> typed_text_into(const UiTarget& ui, Editor& ed, core::Project& project);

// ---- Undo and redo

void handle_undo(const UiTarget& ui, Editor& ed);
void handle_redo(const UiTarget& ui, Editor& ed);
void handle_commit_snapshot(const UiTarget& ui, Editor& ed);
void handle_cancel_pending_edit(const UiTarget& ui, Editor& ed);
// Keeps selected_page only when that placed page is on the slide.
void keep_selection_on_slide(const UiTarget& ui, std::size_t slide);

} // namespace qm::editor
