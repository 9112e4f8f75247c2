// The slide list: adding, selecting, moving, duplicating and deleting slides,
// and the release of page images of slides that are off screen.
#include "internal.hpp"
#include "qm/render/policy.hpp"
#include "qm/results/thumb_memory.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QPointer>
#include <QQuickWindow>
#include <QThread>

#include <algorithm>

namespace qm::editor {

namespace {

bool slide_has_content(const core::Slide& s) { return !s.items.empty() || !s.marks.empty(); }

// The indices first … last (inclusive), ascending.
std::vector<std::size_t> span_of(std::int64_t first, std::int64_t last)
{
    std::vector<std::size_t> out;
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i <= last; ++i)
        out.push_back(static_cast<std::size_t>(i));
    return out;
}

// Shows slide `index` after an edit of the slide list that changed only the
// slides at `changed`: those rows are built again, the others stay, so an edit
// costs the slides it touched, not the project's length.
void show_after_slide_edit(const UiTarget& ui, Editor& ed, std::int64_t index, const std::vector<std::size_t>& changed);

// A deep copy of a slide whose pages, then marks, take fresh ids from the
// project's counter. The counter first moves past every id the project holds
// (it can lag behind a mark's id), so that no copy shares an id.
core::Slide copy_with_new_ids(core::Project& project, const core::Slide& from)
{
    std::uint64_t highest = 0;
    for (const auto& s : project.slides) {
        for (const auto& p : s.items)
            highest = std::max(highest, p.id);
        for (const auto& m : s.marks)
            highest = std::max(highest, m.id);
    }
    if (project.next_id <= highest && highest < UINT64_MAX)
        project.next_id = highest + 1;
    core::Slide copy = from;
    for (auto& p : copy.items)
        p.id = project.next_id++;
    for (auto& m : copy.marks)
        m.id = project.next_id++;
    return copy;
}

} // namespace

void handle_add_slide(const UiTarget& ui, Editor& ed)
{
    // Typed text goes into its box before the step, not after it on the new slide.
    settle_pending_edits(ui, ed);
    auto& state = shell::editor_state();
    core::push_undo_snapshot(state.project, state.history);
    state.project.slides.emplace_back();
    sync_slide_count(ui, ed);
    const auto n = static_cast<int>(std::min<std::size_t>(state.page_row_models.size(), INT32_MAX));
    ui.nav->slide_nav_go_to(n - 1, 1);
}

namespace {

// `change_time` is the slide change's start on the transition clock: 0 plays
// the transition from now, -10000 shows the slide at once.
void select_slide(const UiTarget& ui, Editor& ed, int index, int previous, int change_time)
{
    auto& bridge = *ui.bridge;
    auto& state = shell::editor_state();
    const ui::CanvasLayersHold hold(&bridge);
    bridge.set_slide_strip_focused(false);
    settle_pending_edits(ui, ed);
    const auto n = static_cast<std::int64_t>(state.page_row_models.size());
    if (n == 0)
        return;  // no slide models: nothing to show
    const auto cur = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, n - 1));
    const auto prev = static_cast<std::size_t>(std::clamp<std::int64_t>(previous, 0, n - 1));
    state.current_slide = cur;
    state.slide_shown_at = ed.now();

    bridge.set_slide_change_time(change_time);
    bridge.set_style_panel_open(false);
    bridge.set_selected_mark(-1);
    bridge.set_selected_page(-1);
    mark_used_source_pages(ui, ed);
    const double canvas = ed.canvas_size(ui).first;
    bridge.set_zoom_percent(render::zoom_percent(static_cast<float>(canvas), bridge.output_width()));
    ui::RowModel* rows = page_model(cur);
    bridge.set_slide_page_count_fallback(rows ? rows->count() : 0);
    rebuild_canvas_items(ui, ed, cur);
    if (ui::RowModel* marks = mark_model(prev))
        bridge.set_mark_rows_b(marks);
    bridge.set_page_rows_a(rows);
    bridge.set_page_rows_b(page_model(prev));
    if (ed.results)
        results::fill_shown_placeholders(ui, *ed.results);
    sweep_retired_models(bridge);
    publish_current_slide_pages(ui);

    request_missing_row_images(ui, ed, cur, render_width(ui, ed));
    preset_background_image(ui, ed, -1);
    prefetch_next_slide_renders(ui, ed, cur);
    release_offscreen_page_images(ui, ed, slides_to_keep(ui, static_cast<std::int64_t>(prev)));

    const std::uint64_t g = ++state.release_generation;
    QPointer<QQuickWindow> window(ui.window);
    QThread* thread = QThread::currentThread();
    std::weak_ptr<Editor> weak = ed.weak_from_this();
    if (ed.single_shot)
        ed.single_shot(std::chrono::seconds(1), [g, window, thread, weak] {
            const auto target = results::ui_target(window);
            const auto owner = weak.lock();
            if (shell::editor_state().release_generation != g || QThread::currentThread() != thread || !target ||
                !owner)
                return;
            release_offscreen_page_images(*target, *owner, slides_to_keep(*target, std::nullopt));
        });

    if (bridge.transition() == QLatin1String("cube") && ed.start_cube_cache) {
        ed.start_cube_cache(prev);
        ed.start_cube_cache(cur);
    }
}

} // namespace

void handle_select_slide(const UiTarget& ui, Editor& ed, int index, int previous)
{
    select_slide(ui, ed, index, previous, 0);
}

std::vector<std::int64_t> slides_to_keep(const UiTarget& ui, std::optional<std::int64_t> extra)
{
    std::vector<std::int64_t> keep{ui.nav->current_slide()};
    if (ui.bridge->presenting())
        keep.push_back(static_cast<std::int64_t>(ui.nav->current_slide()) + 1);
    if (extra)
        keep.push_back(*extra);
    return keep;
}

void release_offscreen_page_images(const UiTarget& ui, Editor& ed, const std::vector<std::int64_t>& keep)
{
    auto& state = shell::editor_state();
    const ui::RowModel* thumbs = ui.bridge->pdf_page_rows();
    for (std::size_t i = 0; i < state.page_row_models.size(); ++i) {
        if (std::find(keep.begin(), keep.end(), static_cast<std::int64_t>(i)) != keep.end())
            continue;
        ui::RowModel* model = state.page_row_models[i];
        if (!model)
            continue;
        const int ready_field = model->field_index("ready");
        for (int r = 0; r < model->count(); ++r) {
            if (model->at(r, ready_field).toInt() == 0)
                continue;
            QVariantMap row = model->row(r);
            const int page = row.value(QStringLiteral("page")).toInt();
            row[QStringLiteral("image")] =
                page >= 0 && page < thumbs->count() ? thumbs->value(page, QStringLiteral("image")) : QVariant(QImage());
            row[QStringLiteral("ready")] = 0;
            row[QStringLiteral("version")] = 0;
            model->set_row(r, row);
        }
    }
    if (ed.results)
        ed.results->image_cache.clear();
}

void handle_move_slide(const UiTarget& ui, Editor& ed, int from, int to)
{
    // Typed text and a held gesture end on their slide before the slides change places under them.
    settle_pending_edits(ui, ed);
    auto& state = shell::editor_state();
    if (from < 0)
        return;
    const auto n = static_cast<std::int64_t>(state.project.slides.size());
    if (from >= n)
        return;
    std::int64_t t = std::min<std::int64_t>(n, std::max(to, 0));
    if (to > from)
        t -= 1;
    if (t == from)
        return;
    const std::int64_t g = ui.nav->current_slide();
    const std::int64_t a = std::max<std::int64_t>(g, 0);
    core::push_undo_snapshot(state.project, state.history);
    auto& slides = state.project.slides;
    core::Slide moved = std::move(slides[static_cast<std::size_t>(from)]);
    slides.erase(slides.begin() + from);
    slides.insert(slides.begin() + t, std::move(moved));
    std::int64_t next = a;
    if (a == from)
        next = t;
    else if (g > from && t >= a)
        next = a - 1;
    else if (t <= a && a < from)
        next = a + 1;
    // Only the slides between the two places moved.
    show_after_slide_edit(ui, ed, next, span_of(std::min<std::int64_t>(from, t), std::max<std::int64_t>(from, t)));
    ui.bridge->set_slide_strip_focused(true);
}

void slide_action(const UiTarget& ui, Editor& ed, const std::string& kind, int index, bool confirmed)
{
    settle_pending_edits(ui, ed);
    auto& state = shell::editor_state();
    if (index < 0)
        return;
    const auto n = static_cast<std::int64_t>(state.project.slides.size());
    if (index >= n)
        return;
    const auto i = static_cast<std::size_t>(index);
    if (kind == "delete" && !confirmed && slide_has_content(state.project.slides[i])) {
        QPointer<QQuickWindow> window(ui.window);
        std::weak_ptr<Editor> weak = ed.weak_from_this();
        state.pending_confirm = [window, index, weak] {
            const auto target = results::ui_target(window);
            if (const auto owner = weak.lock(); owner && target)
                slide_action(*target, *owner, "delete", index, true);
        };
        ui.bridge->set_dialog_kind(QStringLiteral("delete-slide"));
        return;
    }
    if ((kind == "left" && index == 0) || (kind == "right" && index == n - 1))
        return;
    if (kind != "left" && kind != "right" && kind != "delete" && kind != "duplicate")
        return;
    if (kind == "duplicate" && project_refuses_copy(ui, state.project.slides[i]))
        return;
    core::push_undo_snapshot(state.project, state.history);
    auto& slides = state.project.slides;
    std::int64_t f = index;
    std::vector<std::size_t> changed;
    if (kind == "left") {
        std::swap(slides[i], slides[i - 1]);
        f = index - 1;
        changed = span_of(index - 1, index);
    } else if (kind == "right") {
        std::swap(slides[i], slides[i + 1]);
        f = index + 1;
        changed = span_of(index, index + 1);
    } else if (kind == "delete") {
        if (n == 1)
            slides[0] = core::Slide{};
        else
            slides.erase(slides.begin() + index);
        // The slides after it each took the place before theirs.
        changed = span_of(index, static_cast<std::int64_t>(slides.size()) - 1);
    } else {
        core::Slide copy = copy_with_new_ids(state.project, slides[i]);
        slides.insert(slides.begin() + index + 1, std::move(copy));
        f = index + 1;
        changed = span_of(index + 1, static_cast<std::int64_t>(slides.size()) - 1);
    }
    show_after_slide_edit(ui, ed, f, changed);
    ui.bridge->set_slide_strip_focused(true);
}

namespace {

// Makes slide `index` (clamped) current and shown, with the slide change
// shown at once; the slides' rows are already built.
void show_slide_at(const UiTarget& ui, Editor& ed, std::int64_t index)
{
    const int c = ui.bridge->slide_count();
    const auto l = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(index), static_cast<std::uint64_t>(c - 1)));
    ui.nav->set_current_slide(l);
    ui.nav->set_previous_slide(l);
    select_slide(ui, ed, l, l, -10000);
    ui.bridge->set_slide_change_time(-10000);  // also without slide models, which select nothing
    if (ed.clear_cube_cache)
        ed.clear_cube_cache();
}

void show_after_slide_edit(const UiTarget& ui, Editor& ed, std::int64_t index, const std::vector<std::size_t>& changed)
{
    sync_slide_count(ui, ed);
    rebuild_changed_slide_views(ui, ed, changed);
    show_slide_at(ui, ed, index);
}

} // namespace

void go_to_slide(const UiTarget& ui, Editor& ed, std::int64_t index)
{
    sync_slide_count(ui, ed);
    rebuild_every_slide_view(ui, ed);
    show_slide_at(ui, ed, index);
}

} // namespace qm::editor
