#include "qm/results/thumb_memory.hpp"
#include "qm/results/page_rows.hpp"

#include "qm/platform/config.hpp"
#include "qm/render/policy.hpp"
#include "qm/render/service.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace qm::results {

namespace {

// The empty slide's card shows a fan of the first pages.
constexpr std::uint32_t fan_pages = 3;

int made_rows(const UiTarget& ui, const ResultsState& state)
{
    const auto& fill = state.page_row_fill;
    return fill ? static_cast<int>(fill->next) : ui.bridge->pdf_page_rows()->count();
}

// The slides on the canvas: the shown one and the one left, and while
// presenting the next, which the slide change shows without a selection.
std::vector<ui::RowModel*> slides_on_canvas(const UiTarget& ui, const ResultsState& state)
{
    const ui::AppBridge& b = *ui.bridge;
    std::vector<ui::RowModel*> shown{b.page_rows_a(), b.page_rows_b()};
    if (b.presenting() && state.editing.canvas_row_models) {
        const auto models = state.editing.canvas_row_models();
        const auto next = static_cast<std::size_t>(std::max(ui.nav->current_slide(), 0)) + 1;
        if (next < models.size())
            shown.push_back(models[next]);
    }
    return shown;
}

ThumbKeepDecision decide(const UiTarget& ui, const ResultsState& state)
{
    const ThumbMemory& m = state.thumbs;
    std::vector<PageRun> views;
    if (m.strip_now)
        views.push_back(*m.strip_now);
    if (m.strip_before)
        views.push_back(*m.strip_before);
    std::vector<HeldPicture> held;
    held.reserve(m.held.size());
    for (const auto& [page, bytes] : m.held)
        held.push_back({page, bytes});
    const std::vector<std::uint32_t> pinned = pinned_thumbnail_pages(ui, state);
    ThumbKeepInput in;
    in.page_count = static_cast<std::uint32_t>(std::max(ui.bridge->page_count(), 0));
    in.views = views;
    in.lookahead = m.strip_now ? (m.strip_now->end - m.strip_now->first) * thumbnail_lookahead_runs : 0;
    in.pinned = pinned;
    in.held = held;
    in.budget_bytes = m.budget_bytes;
    return decide_thumbnail_keep(in);
}

void let_go(const UiTarget& ui, ResultsState& state, std::uint32_t page)
{
    ThumbMemory& m = state.thumbs;
    const auto it = m.held.find(page);
    if (it == m.held.end())
        return;
    m.held_bytes -= it->second;
    m.held.erase(it);
    ui::RowModel* rows = ui.bridge->pdf_page_rows();
    QImage picture;
    if (page < static_cast<std::uint32_t>(made_rows(ui, state))) {
        QVariantMap row = rows->row(static_cast<int>(page));
        picture = row.value(QStringLiteral("image")).value<QImage>();
        row[QStringLiteral("image")] = QImage();
        row[QStringLiteral("thumbnail")] = QImage();
        rows->set_row(static_cast<int>(page), row);
    } else if (const auto& fill = state.page_row_fill) {
        if (const auto early = fill->early.find(page); early != fill->early.end())
            picture = std::exchange(early->second.first, QImage());
    }
    const qint64 strip_key = picture.cacheKey();
    // The slides off screen that show it as a placeholder let it go too, or
    // their rows would keep it in memory (a page of a shown slide is pinned,
    // never let go).
    each_placed_waiting_row(state, page, [&](ui::RowModel& model, int r) {
        // Only the strip's own picture: a copied page's row may hold its render.
        const QImage image = model.at(r, model.field_index("image")).value<QImage>();
        if (image.isNull() || image.cacheKey() != strip_key)
            return;
        QVariantMap row = model.row(r);
        row[QStringLiteral("image")] = QImage();
        model.set_row(r, row);
    });
    release_off_ui(std::move(picture));
}

struct Releaser {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QImage> images;
};

Releaser& releaser()
{
    // Never destroyed: the thread waits on it until the process ends.
    static Releaser* r = [] {
        auto* made = new Releaser;
        std::thread([made] {
            for (;;) {
                std::deque<QImage> batch;
                {
                    std::unique_lock lock(made->mutex);
                    made->wake.wait(lock, [made] { return !made->images.empty(); });
                    batch.swap(made->images);
                }
                batch.clear();
            }
        }).detach();
        return made;
    }();
    return *r;
}

// Near pages whose picture was let go: asked for again, nearest first.
void ask_again(const UiTarget& ui, ResultsState& state, const std::vector<std::uint32_t>& wanted)
{
    const auto& service = shell::editor_state().render;
    if (!service)
        return;
    ThumbMemory& m = state.thumbs;
    const ui::RowModel* rows = ui.bridge->pdf_page_rows();
    const ui::RowModel& aspects = *ui.bridge->page_aspects();
    const int made = made_rows(ui, state);
    const auto now = state.clock->now();
    // An ask unanswered for long is taken as lost.
    std::erase_if(m.asked, [&](const auto& a) { return now - a.second >= thumbnail_ask_again_after; });
    // A few asks at a time: a strip swept across thousands of pages would
    // otherwise queue draws of pages long out of view before those in it.
    const std::size_t limit = std::max<std::size_t>(
        thumbnail_asks_at_least, 2 * (m.strip_now ? m.strip_now->end - m.strip_now->first : 0));
    for (const std::uint32_t page : wanted) {
        if (m.asked.size() >= limit)
            break;
        if (page >= static_cast<std::uint32_t>(made) || m.held.contains(page))
            continue;
        // A page never shown yet is on its way from the pool or its first request.
        if (rows->value(static_cast<int>(page), QStringLiteral("version")).toInt() < 1)
            continue;
        if (m.asked.contains(page))
            continue;
        m.asked.insert_or_assign(page, now);
        const QVariant aspect =
            page < static_cast<std::uint32_t>(aspects.count()) ? aspects.get(static_cast<int>(page)) : QVariant();
        const render::request::PageImage r = render::thumbnail_request(
            page, aspect.isValid() ? aspect.toFloat() : render::page_aspect({}, page), render::current_generation(*service));
        // A direct request: the thumbnail request of a page already delivered
        // is dropped, this one is served from the caches (or drawn).
        render::send_render_request(*service,
                                    render::request::DirectPageImage{r.page, r.width, r.height, r.key, r.generation});
    }
}

} // namespace

void release_off_ui(QImage image)
{
    if (image.isNull())
        return;
    Releaser& r = releaser();
    {
        std::lock_guard lock(r.mutex);
        r.images.push_back(std::move(image));
    }
    r.wake.notify_one();
}

std::uint64_t thumbnail_budget_from_config()
{
    const std::int64_t mb = platform::config().get_int("QM_THUMB_MEMORY_MB", -1);
    return mb >= 0 ? static_cast<std::uint64_t>(mb) << 20 : ThumbMemory::default_budget_bytes;
}

std::vector<std::uint32_t> pinned_thumbnail_pages(const UiTarget& ui, const ResultsState& state)
{
    std::vector<std::uint32_t> pages;
    for (std::uint32_t p = 0; p < fan_pages; ++p)
        pages.push_back(p);
    const ui::AppBridge& b = *ui.bridge;
    if (b.page_preview_open() && b.preview_page() >= 0)
        pages.push_back(static_cast<std::uint32_t>(b.preview_page()));
    if (b.hover_page() >= 0)
        pages.push_back(static_cast<std::uint32_t>(b.hover_page()));
    // A slide off screen holds no picture of its own once the budget is
    // full (let_go empties its placeholders).
    for (const ui::RowModel* model : slides_on_canvas(ui, state)) {
        if (!model)
            continue;
        const int page_field = model->field_index("page");
        for (int r = 0; r < model->count(); ++r) {
            const qlonglong page = model->at(r, page_field).toLongLong();
            if (page >= 0 && page <= std::numeric_limits<std::uint32_t>::max())
                pages.push_back(static_cast<std::uint32_t>(page));
        }
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

void note_strip_cards(const UiTarget& ui, ResultsState& state, int first, int count)
{
    ThumbMemory& m = state.thumbs;
    const PageRun run = strip_run(first, count, static_cast<std::uint32_t>(std::max(ui.bridge->page_count(), 0)));
    if (m.strip_now && m.strip_now->first == run.first && m.strip_now->end == run.end)
        return;
    m.strip_before = m.strip_now;
    m.strip_now = run;
    keep_thumbnails(ui, state);
}

void keep_thumbnails(const UiTarget& ui, ResultsState& state)
{
    if (!state.has_page_rows)
        return;
    const ThumbKeepDecision d = decide(ui, state);
    for (const std::uint32_t page : d.drop)
        let_go(ui, state, page);
    ask_again(ui, state, d.wanted);
}

bool admit_thumbnail(const UiTarget& ui, ResultsState& state, std::uint32_t page, std::uint64_t bytes)
{
    ThumbMemory& m = state.thumbs;
    if (const auto it = m.held.find(page); it != m.held.end()) {
        m.held_bytes -= it->second;
        m.held.erase(it);
    }
    m.held.emplace(page, bytes);
    m.held_bytes += bytes;
    // Within the budget nothing needs to go.
    if (m.held_bytes <= m.budget_bytes)
        return true;
    const ThumbKeepDecision d = decide(ui, state);
    bool kept = true;
    for (const std::uint32_t p : d.drop) {
        if (p == page) {
            // Not written yet: only forgotten.
            m.held_bytes -= bytes;
            m.held.erase(page);
            kept = false;
        } else {
            let_go(ui, state, p);
        }
    }
    return kept;
}

void fill_shown_placeholders(const UiTarget& ui, ResultsState& state)
{
    const ui::RowModel* thumbs = ui.bridge->pdf_page_rows();
    const int made = made_rows(ui, state);
    bool missing = false;
    for (ui::RowModel* model : slides_on_canvas(ui, state)) {
        if (!model)
            continue;
        each_waiting_row(*model, [&](int r, qlonglong page, const QImage& image) {
            if (!image.isNull())
                return;
            const QImage picture = page >= 0 && page < made
                                       ? thumbs->value(static_cast<int>(page), QStringLiteral("image")).value<QImage>()
                                       : QImage();
            if (picture.isNull()) {
                missing = true;
                return;
            }
            QVariantMap row = model->row(r);
            row[QStringLiteral("image")] = picture;
            model->set_row(r, row);
        });
    }
    // Let go while the slide was off screen: asked for again, now pinned.
    if (missing)
        keep_thumbnails(ui, state);
}

bool answers_ask_again(ResultsState& state, std::uint32_t page) { return state.thumbs.asked.erase(page) > 0; }

void reset_thumb_memory(ResultsState& state)
{
    ThumbMemory& m = state.thumbs;
    m.held.clear();
    m.held_bytes = 0;
    m.asked.clear();
}

} // namespace qm::results
