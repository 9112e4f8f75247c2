#include "qm/results/page_rows.hpp"

#include "qm/render/thumb_pool.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/results/thumb_memory.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slow_turns.hpp"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <iterator>
#include <fmt/format.h>
#include <limits>
#include <unordered_map>

namespace qm::results {

namespace {

constexpr double card_pitch = 168.0;  // page cards stand this far apart in the strip

std::vector<ui::RowModel*> canvas_models(const ResultsState& state)
{
    return state.editing.canvas_row_models ? state.editing.canvas_row_models() : std::vector<ui::RowModel*>{};
}

} // namespace

PageRowLabelWalk::PageRowLabelWalk(const pdf::PdfSourceList& sources,
                                   std::span<const render::PageLabel> document_labels, std::uint32_t page_count)
    : m_sources(sources), m_own(document_labels), m_page_count(page_count)
{
    std::uint64_t total = 0;
    if (sources)
        for (const auto& s : *sources)
            total += s.page_count;
    m_from_sources = sources && total == page_count;
}

const std::string& PageRowLabelWalk::next(std::size_t i, std::string& code)
{
    if (!m_from_sources || i >= m_page_count) {
        code = m_own[i].code;
        return m_own[i].title;
    }
    while (m_in_source >= (*m_sources)[m_source].page_count) {
        ++m_source;
        m_in_source = 0;
    }
    ++m_in_source;
    // "P{:02}"
    char text[16] = {'P', '0'};
    const auto end = std::to_chars(m_in_source < 10 ? text + 2 : text + 1, text + sizeof text, m_in_source).ptr;
    code.assign(text, end);
    return (*m_sources)[m_source].text;
}

std::vector<render::PageLabel> page_row_labels(const pdf::PdfSourceList& sources,
                                               std::span<const render::PageLabel> document_labels,
                                               std::uint32_t page_count)
{
    PageRowLabelWalk walk(sources, document_labels, page_count);
    std::vector<render::PageLabel> out(walk.rows());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].title = walk.next(i, out[i].code);
    return out;
}

std::uint64_t visible_thumbnail_count(double strip_width, std::int64_t page_count)
{
    const double c = std::ceil(strip_width / card_pitch);
    std::uint64_t v = 0;
    if (c > 0)  // NaN and negatives give 0
        v = c >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
                ? std::numeric_limits<std::uint32_t>::max()
                : static_cast<std::uint64_t>(c);
    v += 1;
    const std::uint64_t count = page_count > 0 ? static_cast<std::uint64_t>(page_count) : 0;
    return std::min(v, count);
}

PageRowFill::PageRowFill(pdf::PdfSourceList sources_, std::vector<render::PageLabel> labels_,
                         std::uint32_t page_count, std::uint64_t generation_)
    : sources(std::move(sources_)), labels(std::move(labels_)), walk(sources, labels, page_count),
      generation(generation_)
{
}

namespace {

enum class Cell : std::uint8_t { empty, image, code, title, page, version };

std::vector<Cell> cell_kinds(const ui::RowModel& model)
{
    std::vector<Cell> kinds;
    for (const QByteArray& field : model.fields()) {
        if (field == "image" || field == "thumbnail")
            kinds.push_back(Cell::image);
        else if (field == "code" || field == "label")
            kinds.push_back(Cell::code);  // the page card's name for the code
        else if (field == "title")
            kinds.push_back(Cell::title);
        else if (field == "page")
            kinds.push_back(Cell::page);
        else if (field == "version")
            kinds.push_back(Cell::version);
        else
            kinds.push_back(Cell::empty);
    }
    return kinds;
}

// Rows [fill.next, end) as cells in the model's field order, each handed to
// `out`: no map and no allocation per row but its code.
template <class Out>
void make_rows(PageRowFill& fill, const std::vector<Cell>& kinds, std::size_t end, Out&& out)
{
    static const QVariant no_image = QVariant::fromValue(QImage());
    std::string code_text;
    for (std::size_t i = fill.next; i < end; ++i) {
        const std::string& row_title = fill.walk.next(i, code_text);
        const QVariant code = QString::fromStdString(code_text);
        if (!fill.last_title || *fill.last_title != row_title) {
            fill.title = QString::fromStdString(row_title);
            fill.last_title = &row_title;
        }
        const auto early = fill.early.find(static_cast<std::uint32_t>(i));
        const bool has_early = early != fill.early.end();
        for (const Cell kind : kinds) {
            switch (kind) {
            case Cell::image: out(has_early ? QVariant(early->second.first) : no_image); break;
            case Cell::code: out(code); break;
            case Cell::title: out(fill.title); break;
            case Cell::page: out(QVariant(static_cast<int>(i))); break;
            case Cell::version: out(QVariant(has_early ? early->second.second : 0)); break;
            case Cell::empty: out(QVariant()); break;
            }
        }
        if (has_early)
            fill.early.erase(early);
    }
    fill.next = end;
}

// The viewport's and the first screen's lines once the first `made` rows
// (this document's) hold every picture either needs.
void note_first_screens(const UiTarget& ui, ResultsState& state, int made)
{
    const ui::RowModel* rows = ui.bridge->pdf_page_rows();
    const std::int64_t page_count = ui.bridge->page_count();
    const std::uint64_t v = visible_thumbnail_count(state.page_strip_width ? state.page_strip_width(ui) : 0.0,
                                                    page_count);
    if (!state.viewport_logged && v <= static_cast<std::uint64_t>(made)) {
        bool all = true;
        for (std::uint64_t i = 0; i < v && all; ++i)
            all = rows->value(static_cast<int>(i), QStringLiteral("version")).toInt() >= 1;
        if (all) {
            state.viewport_logged = true;
            state.write(fmt::format("[perf] t+{}ms viewport thumbnails rendered ({} of {})", state.ms_since_start(),
                                    v, page_count));
        }
    }
    // The first screen, whatever this window's width: start-up benches compare it,
    // and the thumbnail pool's workers wait for it.
    const int ten = static_cast<int>(std::min<std::int64_t>(first_screen_thumbnails, page_count));
    if (!state.first_ten_logged && ten > 0 && ten <= made) {
        bool all = true;
        for (int i = 0; i < ten && all; ++i)
            all = rows->value(i, QStringLiteral("version")).toInt() >= 1;
        if (all) {
            state.first_ten_logged = true;
            state.write(fmt::format("[perf] t+{}ms first {} thumbnails rendered", state.ms_since_start(), ten));
            render::thumb_first_screen_gate().open();
        }
    }
}

void schedule_fill_turn(const std::shared_ptr<PageRowFill>& fill, ResultsState& state)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [weak = std::weak_ptr<PageRowFill>(fill), &state] {
        const auto alive = weak.lock();
        if (!alive || state.page_row_fill != alive)
            return;  // a newer open took over
        const auto ui = ui_target(alive->window);
        if (!ui) {
            state.page_row_fill.reset();
            return;
        }
        const ui::TurnStopwatch turn;
        const bool more = fill_page_rows_turn(*ui, state);
        ui::report_turn("page rows", turn.elapsed());
        if (more)
            schedule_fill_turn(alive, state);
    });
}

} // namespace

void build_pdf_page_rows(const UiTarget& ui, ResultsState& state, render::event::OpenedDocument opened)
{
    auto fill = std::make_shared<PageRowFill>(pdf::sources_get(), std::move(opened.page_labels), opened.page_count,
                                              opened.generation);
    fill->window = ui.window;
    fill->started = state.clock->now();
    state.page_row_fill = fill;
    state.has_page_rows = true;
    reset_thumb_memory(state);
    // The slides' placeholders are pictures of the document before (of other
    // pages, after a source went): each takes this one's as it comes.
    for (ui::RowModel* model : canvas_models(state)) {
        if (!model)
            continue;
        const int ready_field = model->field_index("ready");
        each_waiting_row(*model, [&](int r, qlonglong, const QImage& image) {
            if (image.isNull() || model->at(r, ready_field).toInt() != 0)
                return;
            QVariantMap row = model->row(r);
            row[QStringLiteral("image")] = QImage();
            model->set_row(r, row);
        });
    }
    state.thumbnails_done = 0;
    state.viewport_logged = false;
    state.first_ten_logged = false;
    ui.bridge->set_document_complete(false);
    // A document of up to one batch is complete in the open's turn; a larger
    // one makes even its first rows in a turn of their own (the views that
    // wake up for a first row cost as much as the rest of the open).
    if (fill->rows() > page_row_batch || fill_page_rows_turn(ui, state))
        schedule_fill_turn(fill, state);
}

bool fill_page_rows_turn(const UiTarget& ui, ResultsState& state)
{
    const std::shared_ptr<PageRowFill> fill = state.page_row_fill;
    if (!fill)
        return false;
    ui::RowModel* model = ui.bridge->pdf_page_rows();
    const std::vector<Cell> kinds = cell_kinds(*model);
    const auto start = state.clock->now();
    const bool first = fill->turns++ == 0;
    // The first turn makes one batch and replaces the previous document's
    // rows with it (in place where both have one, so the cards in view keep
    // their delegates); later turns make their rows straight in the model's
    // storage and add them at once.
    std::vector<QVariant> cells;
    if (first)
        cells.reserve(std::min(fill->rows(), page_row_batch) * kinds.size());
    const auto into_cells = [&cells](QVariant v) { cells.push_back(std::move(v)); };
    const auto into_model = [model](QVariant v) { model->stage_cell(std::move(v)); };
    std::size_t batches = 0;
    do {
        const std::size_t end = std::min(fill->rows(), fill->next + page_row_batch);
        if (first)
            make_rows(*fill, kinds, end, into_cells);
        else
            make_rows(*fill, kinds, end, into_model);
    } while (!first && fill->next < fill->rows() && ++batches < page_row_turn_batches &&
             state.clock->now() - start < page_row_turn_budget);
    if (first) {
        model->set_cells(std::move(cells));
        // Room for the whole document: later turns never move the rows made before.
        model->reserve_rows(fill->rows());
    } else {
        model->add_staged_rows();
    }
    // Pictures that came before their rows may complete a first screen.
    note_first_screens(ui, state, static_cast<int>(fill->next));
    if (fill->next < fill->rows())
        return true;
    state.page_row_fill.reset();
    state.write(fmt::format("[perf] t+{}ms page rows complete: {} rows in {} turn{} ({:.1f} ms)",
                            state.ms_since_start(), fill->rows(), fill->turns, fill->turns == 1 ? "" : "s",
                            state.ms_between(fill->started)));
    ui.bridge->set_document_complete(true);
    return false;
}

void apply_thumbnail(const UiTarget& ui, ResultsState& state, std::uint32_t page, const QImage& image)
{
    if (!state.has_page_rows)
        return;
    ui::RowModel* rows = ui.bridge->pdf_page_rows();
    // A picture that comes before the document's first rows makes them now:
    // the turn waiting for them would come after the frame the open asked for.
    if (state.page_row_fill && state.page_row_fill->turns == 0)
        (void)fill_page_rows_turn(ui, state);
    // Rows of this document made so far (until its first turn, the rows shown
    // are still the previous document's).
    const auto& fill = state.page_row_fill;
    const int made = fill ? static_cast<int>(fill->next) : rows->count();
    // A picture asked for again is the same thumbnail back, not a new one.
    const bool again = answers_ask_again(state, page);
    const bool row_exists = page < static_cast<std::uint32_t>(made) || (fill && page < fill->rows());
    // Far from what the window shows, and the budget full: the row only counts it.
    const bool keep = row_exists && admit_thumbnail(ui, state, page, static_cast<std::uint64_t>(image.sizeInBytes()));
    if (page < static_cast<std::uint32_t>(made)) {
        QVariantMap row = rows->row(static_cast<int>(page));
        row[QStringLiteral("image")] = keep ? image : QImage();
        row[QStringLiteral("thumbnail")] = keep ? image : QImage();
        row[QStringLiteral("version")] = row.value(QStringLiteral("version")).toInt() + 1;
        rows->set_row(static_cast<int>(page), row);
    } else if (fill && page < fill->rows()) {
        auto& [kept, count] = fill->early[page];
        kept = keep ? image : QImage();
        ++count;
    }
    // A picture the strip does not keep is shown by no slide on the canvas
    // (their pages are pinned), and slides off screen would hold it in
    // memory: their placeholders of the page are emptied instead (one may
    // still be an earlier document's picture of another page).
    apply_thumbnail_to_placed_pages(state, page, keep ? image : QImage());
    if (again) {
        // Room for the next ask of a page near the strip.
        keep_thumbnails(ui, state);
        return;
    }

    const std::int64_t done = ++state.thumbnails_done;
    const std::int64_t page_count = ui.bridge->page_count();
    note_first_screens(ui, state, made);
    if (done == 1)
        state.write(fmt::format("[perf] t+{}ms first thumbnail rendered", state.ms_since_start()));
    if (done == page_count)
        state.write(fmt::format("[perf] t+{}ms all thumbnails rendered (done={} of {})", state.ms_since_start(), done,
                                page_count));
}

namespace {

// Gives `image` to the rows `rows` of `model` (each marked ready and a
// version on when `ready`) in one change of the model: a change notice per
// row made the views of a slide of many thousand copies walk all their
// items for each of them.
void show_in_rows(ui::RowModel& model, const std::vector<int>& rows, const QImage& image, bool ready)
{
    if (rows.empty())
        return;
    if (rows.size() == 1) {
        QVariantMap row = model.row(rows.front());
        row[QStringLiteral("image")] = image;
        if (ready) {
            row[QStringLiteral("ready")] = 1;
            row[QStringLiteral("version")] = row.value(QStringLiteral("version")).toInt() + 1;
        }
        model.set_row(rows.front(), row);
        return;
    }
    const std::size_t fields = model.fields().size();
    const int image_field = model.field_index("image");
    const int ready_field = model.field_index("ready");
    const int version_field = model.field_index("version");
    std::vector<QVariant> cells = model.cells();
    const auto cell = [&](int r, int f) -> QVariant& {
        return cells[static_cast<std::size_t>(r) * fields + static_cast<std::size_t>(f)];
    };
    for (const int r : rows) {
        if (r < 0 || r >= model.count())
            continue;
        if (image_field >= 0)
            cell(r, image_field) = image;
        if (ready && ready_field >= 0)
            cell(r, ready_field) = 1;
        if (ready && version_field >= 0)
            cell(r, version_field) = cell(r, version_field).toInt() + 1;
    }
    model.set_cells(std::move(cells));
}

} // namespace

const std::vector<std::pair<ui::RowModel*, int>>& placed_rows_of(ResultsState& state, std::uint32_t page)
{
    PlacedRows& index = state.placed_rows;
    const auto& epoch = state.editing.canvas_rows_epoch;
    const std::optional<std::uint64_t> now = epoch ? std::optional(epoch()) : std::nullopt;
    if (!now || index.epoch != now) {
        index.rows.clear();
        for (ui::RowModel* model : canvas_models(state)) {
            if (!model)
                continue;
            const int page_field = model->field_index("page");
            for (int r = 0; r < model->count(); ++r) {
                const qlonglong p = whole_cell(model->at(r, page_field));
                if (p >= 0 && p <= std::numeric_limits<std::uint32_t>::max())
                    index.rows[static_cast<std::uint32_t>(p)].emplace_back(model, r);
            }
        }
        index.epoch = now;
    }
    static const std::vector<std::pair<ui::RowModel*, int>> none;
    const auto it = index.rows.find(page);
    return it == index.rows.end() ? none : it->second;
}

void apply_thumbnail_to_placed_pages(ResultsState& state, std::uint32_t page, const QImage& image)
{
    std::vector<std::pair<ui::RowModel*, std::vector<int>>> by_model;
    each_placed_waiting_row(state, page, [&](ui::RowModel& model, int r) {
        if (by_model.empty() || by_model.back().first != &model)
            by_model.emplace_back(&model, std::vector<int>{});
        by_model.back().second.push_back(r);
    });
    for (auto& [model, rows] : by_model)
        show_in_rows(*model, rows, image, false);
}

void apply_slide_item_image(ResultsState& state, render::RenderKey key, std::uint32_t page, QImage image)
{
    const auto models = canvas_models(state);
    // The counts of the pages the cache holds and of this one: a walk over
    // every slide's rows for each render grew with the project.
    UiPageImageCache::ShownCounts shown;
    for (const std::uint32_t p : state.image_cache.pages())
        shown[p] = static_cast<std::uint32_t>(placed_rows_of(state, p).size());
    shown[page] = static_cast<std::uint32_t>(placed_rows_of(state, page).size());
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    image = state.image_cache.cached_page_image(shown, page, width, height, std::move(image));

    const std::uint32_t slide = render::key_high(key);
    if (slide >= models.size() || !models[slide])
        return;
    ui::RowModel* model = models[slide];
    const auto show = [&](int r) { show_in_rows(*model, {r}, image, true); };
    const int id_field = model->field_index("id");
    const auto id_of = [&](int r) { return static_cast<std::uint32_t>(model->at(r, id_field).toLongLong()); };
    // The rows that asked for the same picture with this one's request take it too.
    const std::vector<render::RenderKey> followers = shell::editor_state().shared_requests.followers(key);
    if (followers.empty()) {
        const std::uint32_t id = render::key_low(key);
        for (int r = 0; r < model->count(); ++r)
            if (id_of(r) == id) {
                show(r);
                return;
            }
        return;
    }
    std::unordered_map<std::uint32_t, int> row_of;
    row_of.reserve(static_cast<std::size_t>(model->count()));
    for (int r = 0; r < model->count(); ++r)
        row_of.try_emplace(id_of(r), r);
    std::vector<int> rows;
    rows.reserve(followers.size() + 1);
    const auto add_key = [&](render::RenderKey k) {
        if (render::key_high(k) != slide)
            return;
        if (const auto it = row_of.find(render::key_low(k)); it != row_of.end())
            rows.push_back(it->second);
    };
    add_key(key);
    for (const render::RenderKey k : followers)
        add_key(k);
    show_in_rows(*model, rows, image, true);
}

} // namespace qm::results
