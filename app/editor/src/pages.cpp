// Placing a PDF page on the current slide, and stacking, copying and removing
// placed pages. Each edit files one undo step first.
#include "internal.hpp"
#include "qm/editor/arithmetic.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qm::editor {

namespace {

// Turns page commands from the UI into edits of the project's slide, then brings the on-screen
// rows back in line with it. Placing a page patches the row model in place: moved rows are
// rewritten and one row is appended. Restacking, duplicating and removing rebuild the slide's view
// instead. Stored ids are wider than the ids the UI passes, so they are converted at each
// crossing. An undo snapshot has to be taken before the project is touched, and refusals are
// checked before that, so a refused page files no step.
constexpr auto repeat_window = std::chrono::milliseconds(450);

// The add controls place with (33, 20); only those calls count as repeats.
bool is_repeat(PlaceGuard& guard, std::uint64_t slide, std::uint64_t rows, std::int32_t page,
               std::chrono::steady_clock::time_point now)
{
    // A repeat finds exactly one row more than the recorded call did, the row that call added.
    // With 3 rows recorded, a second call seeing 4 within the window is dropped.
    if (guard.time && rows == guard.rows + 1 && page == guard.page && slide == guard.slide) {
        // A `now` earlier than the recorded time counts as zero elapsed, so it still falls inside
        // the window.
        const auto elapsed = std::max(now - *guard.time, std::chrono::steady_clock::duration::zero());
        if (elapsed < repeat_window)
            return true;
    }
    // Only a call that goes through is recorded, so dropped calls don't extend the window: of
    // calls at 0, 300 and 600 ms, the second is dropped and the third places a page.
    guard = PlaceGuard{slide, rows, page, now};
    return false;
}

// Files the undo step, then applies `op` to slide s when it exists.
template <typename Op>
void edit_slide(std::size_t s, Op op)
{
    auto& state = shell::editor_state();
    // The step is filed even when the slide doesn't exist or `op` finds no page to change.
    core::push_undo_snapshot(state.project, state.history);
    if (s < state.project.slides.size())
        op(state.project.slides[s]);
}

// The pointer leads into slide.items, so it holds only until that list grows, shrinks or is
// reordered. Null when no page has the id.
core::PlacedPage* first_with_id(core::Slide& slide, std::int32_t id)
{
    auto it = std::find_if(slide.items.begin(), slide.items.end(),
                           [&](const core::PlacedPage& p) { return p.id == core::widen_ui_id(id); });
    return it == slide.items.end() ? nullptr : &*it;
}

// Puts `page` over (front) or under every other page of the slide. The page
// takes the number next to the highest (lowest) one; where that number does
// not exist (past 2^32 - 1, below 0) the others make room instead: they move
// one away, or, when that would leave the range too, every page is numbered
// again from 0 in stacking order. Equal numbers stack in list order.
void restack(core::Slide& slide, core::PlacedPage& page, bool front)
{
    constexpr std::uint32_t top_z = std::numeric_limits<std::uint32_t>::max();
    // Both start at the opposite extreme so that the first page replaces them. The moved page
    // counts too: with 0, 1, 2, bringing the 2 to front makes it 3.
    std::uint32_t low = top_z;
    std::uint32_t high = 0;
    bool alone = true;  // no other page shares the end the page goes to
    for (const auto& q : slide.items) {
        low = std::min(low, q.z);
        high = std::max(high, q.z);
    }
    for (const auto& q : slide.items)
        if (&q != &page && q.z == (front ? high : low))
            alone = false;
    if (front && high < top_z) {
        page.z = high + 1;
        return;
    }
    if (!front && low > 0) {
        page.z = low - 1;
        return;
    }
    // Reached only when the wanted end is already at the limit of the range. A page sharing that
    // number with another still has to be separated from it.
    if (page.z == (front ? high : low) && alone)
        return;  // already the only page at that end
    // Checked across all pages, so the shift by one can't wrap. Sending the 2 of 0, 1, 2 to the
    // back turns the others into 1 and 2 and the page into 0.
    const bool room_to_shift = front ? low > 0 : high < top_z;
    if (room_to_shift) {
        for (auto& q : slide.items)
            if (&q != &page)
                q.z = front ? q.z - 1 : q.z + 1;
        page.z = front ? top_z : 0;
        return;
    }
    // Both ends of the range are taken. Pointers are sorted rather than pages, so the list keeps
    // its order and only the numbers change: with 0, 7 and 4294967295, bringing the 7 to front
    // gives 0, 2 and 1.
    std::vector<core::PlacedPage*> order;
    for (auto& q : slide.items)
        if (&q != &page)
            order.push_back(&q);
    std::stable_sort(order.begin(), order.end(),
                     [](const core::PlacedPage* a, const core::PlacedPage* b) { return a->z < b->z; });
    if (front)
        order.push_back(&page);
    else
        order.insert(order.begin(), &page);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i]->z = static_cast<std::uint32_t>(i);
}

} // namespace

// The new page's position comes from place_page; `x` and `y` serve only to recognise the add
// controls. The project is changed first, then the rows are updated from copies of the stored
// pages.
void handle_place_pdf_page(const UiTarget& ui, Editor& ed, PlaceGuard& guard, int page, double x, double y)
{
    auto& bridge = *ui.bridge;
    bridge.set_slide_strip_focused(false);
    const std::size_t cur = nav_slide(ui);
    ui::RowModel* model = page_model(cur);
    const auto rows = static_cast<std::uint64_t>(model ? model->count() : 0);
    if (x == 33.0 && y == 20.0 && is_repeat(guard, cur, rows, page, ed.now()))
        return;
    auto& state = shell::editor_state();
    // A negative page is turned away first, so it raises no limit message, and the later cast to
    // unsigned is sound.
    if (page < 0 || slide_refuses_page(ui, cur))
        return;

    ed.timed(fmt::format("place_page p{}", page), [&] {
        const float a = page_aspect_of(ui, page);
        const auto out = output_size(bridge.output_width(), bridge.output_height());
        std::vector<PageFrame> existing;
        if (cur < state.project.slides.size())
            for (const auto& q : state.project.slides[cur].items)
                existing.push_back({q.x, q.y, q.w, q.aspect});
        const Placement placed = place_page(rows > 0, existing, a, out);

        core::push_undo_snapshot(state.project, state.history);
        // A grid gives the pages already on the slide new frames. They are written after the
        // snapshot, so undo restores the old layout together with removing the new page.
        if (placed.grid && cur < state.project.slides.size()) {
            auto& items = state.project.slides[cur].items;
            for (std::size_t i = 0; i < items.size() && i < placed.grid->size(); ++i) {
                items[i].x = (*placed.grid)[i].x;
                items[i].y = (*placed.grid)[i].y;
                items[i].w = (*placed.grid)[i].w;
            }
        }
        const std::uint64_t id =
            core::add_placed_page(state.project, cur, static_cast<std::uint32_t>(page), placed.x, placed.y, placed.w, a);
        std::optional<core::PlacedPage> added;
        std::vector<core::PlacedPage> moved;
        if (cur < state.project.slides.size()) {
            for (const auto& p : state.project.slides[cur].items)
                if (p.id == id)
                    added = p;
            if (placed.grid)
                moved = state.project.slides[cur].items;
        }
        if (!added || !model)
            return;

        // `moved` also holds the new page, which has no row yet and is appended below.
        for (const auto& p : moved) {
            if (p.id == id)
                continue;
            const int r = find_row(model, core::ui_id(p.id));
            if (r < 0)
                continue;
            // The whole row is read and written back, so fields other than the position and width
            // keep their values.
            QVariantMap row = model->row(r);
            row[QStringLiteral("x")] = static_cast<double>(p.x);
            row[QStringLiteral("y")] = static_cast<double>(p.y);
            row[QStringLiteral("w")] = static_cast<double>(p.w);
            model->set_row(r, row);
        }
        model->append_row(page_row(*added, thumbnail_of(ui, page), 1, 0));
        if (cur < static_cast<std::size_t>(bridge.slide_page_counts()->count()))
            bridge.slide_page_counts()->set_row(static_cast<int>(cur),
                                                QVariantMap{{QStringLiteral("value"), model->count()}});
        publish_current_slide_pages(ui);
        request_page_render(ui, ed, cur, *added, render_width(ui, ed));
        preset_background_image(ui, ed, -1);
        mark_used_source_pages(ui, ed);
    });
}

// Held gestures end before the slide is looked up and the step is filed, so that nothing they
// change comes after the snapshot.
void handle_bring_page_to_front(const UiTarget& ui, Editor& ed, int id)
{
    end_held_gestures(ui, ed);
    const std::size_t s = nav_slide(ui);
    edit_slide(s, [&](core::Slide& slide) {
        if (core::PlacedPage* p = first_with_id(slide, id))
            restack(slide, *p, true);
    });
    rebuild_slide_view(ui, ed, s);
}

void handle_send_page_to_back(const UiTarget& ui, Editor& ed, int id)
{
    end_held_gestures(ui, ed);
    const std::size_t s = nav_slide(ui);
    edit_slide(s, [&](core::Slide& slide) {
        if (core::PlacedPage* p = first_with_id(slide, id))
            restack(slide, *p, false);
    });
    rebuild_slide_view(ui, ed, s);
}

void handle_duplicate_placed_page(const UiTarget& ui, Editor& ed, int id)
{
    end_held_gestures(ui, ed);
    const std::size_t s = nav_slide(ui);
    // Taken before the rebuild below, which may replace the row it is read from.
    std::optional<std::pair<QImage, int>> source;  // picture and ready of the copied page's row
    if (ui::RowModel* model = page_model(s)) {
        const int r = find_row(model, id);
        if (r >= 0)
            source = std::pair{model->value(r, QStringLiteral("image")).value<QImage>(),
                               model->value(r, QStringLiteral("ready")).toInt()};
    }
    auto& state = shell::editor_state();
    // The limit matters only if there is a page to copy; an unknown id raises no message.
    if (find_page(s, id) && slide_refuses_page(ui, s))
        return;
    core::push_undo_snapshot(state.project, state.history);
    const auto copy = core::duplicate_placed_page(state.project, s, core::widen_ui_id(id));
    if (!copy)
        return;
    rebuild_slide_view(ui, ed, s);
    if (source) {
        // Looked up again, since the rebuild may have changed the model and its rows.
        ui::RowModel* model = page_model(s);
        const int r = find_row(model, core::ui_id(*copy));
        if (r >= 0) {
            QVariantMap row = model->row(r);
            // A row the rebuild already marked ready keeps its own picture.
            if (row.value(QStringLiteral("ready")).toInt() == 0) {
                // A copy of a page still waiting for its picture waits too, so
                // that its own request fills it.
                row[QStringLiteral("image")] = source->first;
                row[QStringLiteral("ready")] = source->second != 0 ? 1 : 0;
            }
            model->set_row(r, row);
        }
    }
    ui.bridge->set_selected_page(core::ui_id(*copy));
    // The lookup goes by the narrower UI id, so the full id is compared before a picture is
    // requested for the page.
    if (const core::PlacedPage* p = find_page(s, core::ui_id(*copy)); p && p->id == *copy)
        request_page_render(ui, ed, s, *p, render_width(ui, ed));
}

void handle_remove_placed_page(const UiTarget& ui, Editor& ed, int id)
{
    end_held_gestures(ui, ed);
    const std::size_t s = nav_slide(ui);
    edit_slide(s, [&](core::Slide& slide) {
        // Removes every page with this id, while restacking acts on the first match only.
        std::erase_if(slide.items, [&](const core::PlacedPage& p) { return p.id == core::widen_ui_id(id); });
    });
    ui.bridge->set_selected_page(-1);
    rebuild_slide_view(ui, ed, s);
}

QImage thumbnail_of(const UiTarget& ui, std::int64_t page)
{
    const ui::RowModel* rows = ui.bridge->pdf_page_rows();
    // The range is checked at 64 bits, before the narrowing to int. Outside it the result is a
    // null image.
    if (page < 0 || page >= rows->count())
        return {};
    return rows->value(static_cast<int>(page), QStringLiteral("image")).value<QImage>();
}

} // namespace qm::editor
