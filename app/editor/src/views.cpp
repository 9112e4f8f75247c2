// The per-slide rows: models kept as long as the slide list, the page rows
// rebuilt from the project with their pictures kept, page-image requests, the
// used-page flags and the backdrop.
#include "qm/editor/arithmetic.hpp"
#include "qm/editor/editor.hpp"
#include "qm/editor/mark_rows.hpp"
#include "internal.hpp"

#include "qm/render/policy.hpp"
#include "qm/results/sources_ui.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QColor>
#include <QQuickWindow>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace qm::editor {

namespace {

// Keys used both by page_row, which writes the rows, and by the readers below; the two sides must
// spell them alike.
const QString f_image = QStringLiteral("image");
const QString f_id = QStringLiteral("id");
const QString f_page = QStringLiteral("page");
const QString f_ready = QStringLiteral("ready");
const QString f_version = QStringLiteral("version");

// Null has two causes: the index is past the list, or the model was deleted and its QPointer
// cleared. Callers have to check for it.
ui::RowModel* model_at(const std::vector<QPointer<ui::RowModel>>& list, std::size_t slide)
{
    return slide < list.size() ? list[slide].data() : nullptr;
}

// Cuts or extends one list of per-slide models to n; cut models are retired.
// With an epoch, the models count the changes of their "page" values in it,
// and so does any change of the list.
void size_models(std::vector<QPointer<ui::RowModel>>& list, std::size_t n, ui::AppBridge& bridge,
                 const QList<QByteArray>& fields, const std::shared_ptr<std::uint64_t>& epoch = {})
{
    auto& retired = shell::editor_state().retired_row_models;
    const auto make = [&] {
        auto* m = new ui::RowModel(fields, &bridge);
        if (epoch)
            m->count_changes_of("page", epoch);
        return m;
    };
    // Set before the list changes, because cutting or adding whole models alters what the slides
    // show without any single "page" value changing.
    if (epoch && list.size() != n)
        *epoch = ui::RowModel::fresh_epoch();
    // Cut models are only moved to the retired list, since a canvas layer may still be showing
    // one; sweep_retired_models deletes them later.
    while (list.size() > n) {
        if (list.back())
            retired.push_back(list.back());
        list.pop_back();
    }
    while (list.size() < n)
        list.emplace_back(make());
    // A model the bridge no longer shows is deleted; a missing one is made again.
    for (auto& m : list)
        if (!m)
            m = make();
}

// Counts already there keep their place: {3, 1} grown to four slides becomes {3, 1, 0, 0}, and cut
// to one it becomes {3}.
void sync_count_rows(ui::RowModel& counts, std::size_t n)
{
    // In one step: row by row, a project of thousands of slides copied the
    // whole list once per slide.
    if (static_cast<std::size_t>(counts.count()) == n)
        return;
    QVariantList values = counts.values();
    if (static_cast<std::size_t>(values.size()) > n)
        values.resize(static_cast<qsizetype>(n));
    while (static_cast<std::size_t>(values.size()) < n)
        values.append(0);
    counts.set_values(values);
}

// A negative page, or one whose aspect is not known yet, gets the default aspect, so a request can
// still be sized.
float aspect_of_page(const ui::AppBridge& bridge, std::int64_t page)
{
    const QVariant v = page >= 0 ? bridge.page_aspects()->get(static_cast<int>(page)) : QVariant();
    return v.isValid() ? v.toFloat() : render::kDefaultPageAspect;
}

QList<QByteArray> page_fields() { return {QM_CANVAS_PAGE_ROW_FIELDS}; }
QList<QByteArray> mark_fields() { return {QM_CANVAS_MARK_ROW_FIELDS}; }

} // namespace

// `ready` steers the later steps: a row with 0 is put forward by request_missing_row_images, while
// a non-zero row has its picture and version carried over a rebuild by rendered_page_images. `z`
// is unsigned in the project and is capped so that it cannot turn negative as an int.
QVariantMap page_row(const core::PlacedPage& p, const QImage& image, int ready, int version)
{
    return QVariantMap{
        {f_image, image},
        {QStringLiteral("aspect"), static_cast<double>(p.aspect)},
        {QStringLiteral("crop_bottom"), static_cast<double>(p.crop.bottom)},
        {QStringLiteral("crop_left"), static_cast<double>(p.crop.left)},
        {QStringLiteral("crop_right"), static_cast<double>(p.crop.right)},
        {QStringLiteral("crop_top"), static_cast<double>(p.crop.top)},
        {f_id, core::ui_id(p.id)},
        {f_page, static_cast<int>(p.page)},
        {f_ready, ready},
        {f_version, version},
        {QStringLiteral("w"), static_cast<double>(p.w)},
        {QStringLiteral("x"), static_cast<double>(p.x)},
        {QStringLiteral("y"), static_cast<double>(p.y)},
        {QStringLiteral("z"), static_cast<int>(std::min<std::uint32_t>(p.z, INT32_MAX))},
    };
}

ui::RowModel* page_model(std::size_t slide) { return model_at(shell::editor_state().page_row_models, slide); }
ui::RowModel* mark_model(std::size_t slide) { return model_at(shell::editor_state().mark_row_models, slide); }

// Goes through the retired models and keeps those a layer still shows, which wait for a later
// sweep. Entries whose model is already deleted are simply dropped.
void sweep_retired_models(ui::AppBridge& bridge)
{
    auto& retired = shell::editor_state().retired_row_models;
    std::erase_if(retired, [&](const QPointer<ui::RowModel>& m) {
        if (!m)
            return true;
        // Its slide is gone, and with it the next slide the backdrop drew.
        if (m == bridge.next_slide_page_rows())
            bridge.set_next_slide_page_rows(nullptr);
        // The layers show no other models once a slide change is applied, and
        // deleteLater waits for the event loop, after it.
        if (m == bridge.page_rows_a() || m == bridge.page_rows_b() || m == bridge.mark_rows_a() ||
            m == bridge.mark_rows_b())
            return false;
        m->deleteLater();
        return true;
    });
}

// Brings models, count rows and the navigator in line with the number of slides in the project. An
// empty project counts as one slide, so index 0 has a model. The lists are sized before the bridge
// is told the new count, so whoever follows that count finds a model for each index.
void sync_slide_count(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    const std::size_t slides = state.project.slides.size();
    const std::size_t n = std::max<std::size_t>(slides, 1);
    auto& bridge = *ui.bridge;
    size_models(state.page_row_models, n, bridge, page_fields(), state.page_rows_epoch);
    size_models(state.mark_row_models, n, bridge, mark_fields());
    sync_count_rows(*bridge.slide_page_counts(), n);
    sync_count_rows(*bridge.slide_mark_counts(), n);
    bridge.set_slide_count(static_cast<int>(std::min<std::size_t>(n, INT32_MAX)));
    sweep_retired_models(bridge);

    auto& nav = *ui.nav;
    const int last = static_cast<int>(std::min<std::size_t>(n - 1, INT32_MAX));
    const int current = nav.current_slide();
    // Runs when the current slide no longer exists. With three slides left and slide 5 current,
    // `last` is 2 and both the previous and the current slide become 2; with -1 current, the
    // previous slide stays -1.
    if (current < 0 || current > last) {
        // Lives to the end of the block, so the hold covers the navigator's changes and the
        // selection that follows them.
        const ui::CanvasLayersHold hold(&bridge);
        const int previous = std::min(last, current);
        nav.set_previous_slide(previous);
        nav.set_current_slide(last);
        const int count = nav.slide_change_count();
        // Stops at INT32_MAX, as one more step would overflow a signed int.
        nav.set_slide_change_count(count == INT32_MAX ? count : count + 1);
        handle_select_slide(ui, ed, last, previous);
    }
}

// Reads the page numbers back from the row model, in row order, so it has to run after the model
// has its new rows. A negative current slide is read as slide 0, and a missing model publishes an
// empty list.
void publish_current_slide_pages(const UiTarget& ui)
{
    QVariantList pages;
    if (ui::RowModel* model = page_model(static_cast<std::size_t>(std::max(ui.nav->current_slide(), 0))))
        for (int r = 0; r < model->count(); ++r)
            pages.append(model->value(r, f_page));
    ui.bridge->current_slide_pages()->set_values(pages);
}

// Collects finished pictures by row id so that a rebuild can reuse them. Rows with `ready` 0 are
// left out because their picture is only a thumbnail. If two of the given slides hold the same id,
// the later one in `slides` wins.
CarriedImages rendered_page_images(const std::vector<std::size_t>& slides)
{
    CarriedImages out;
    for (const std::size_t s : slides) {
        const ui::RowModel* model = page_model(s);
        if (!model)
            continue;
        for (int r = 0; r < model->count(); ++r)
            if (model->value(r, f_ready).toInt() != 0)
                out[model->value(r, f_id).toInt()] = {model->value(r, f_image).value<QImage>(),
                                                      model->value(r, f_version).toInt()};
    }
    return out;
}

void rebuild_slide_view(const UiTarget& ui, Editor& ed, std::size_t s)
{
    rebuild_slide_view(ui, ed, s, {});
    mark_used_source_pages(ui, ed);
}

void rebuild_every_slide_view(const UiTarget& ui, Editor& ed)
{
    const int c = ui.bridge->slide_count();
    // With `ask` false no renders are requested here: pages without a kept picture stay at `ready`
    // 0 until something such as ask_for_shown_pictures puts them forward.
    for (int i = 0; i < c; ++i)
        rebuild_slide_view(ui, ed, static_cast<std::size_t>(i), {}, false);
    // Once for all: the used pages follow the whole project, and each pass
    // over a long document's pages costs about a millisecond.
    mark_used_source_pages(ui, ed);
}

// Rebuilds one slide's rows from the project. A page whose rendered picture is found by id keeps
// it with its version; the others get a thumbnail and, if `ask` is set, a render request. The
// used-page flags are not refreshed here, which leaves callers free to do that once after several
// slides.
void rebuild_slide_view(const UiTarget& ui, Editor& ed, std::size_t s, const CarriedImages& carried, bool ask)
{
    auto& state = shell::editor_state();
    auto& bridge = *ui.bridge;
    // The live row is dropped: the rows below take the gesture's result from the project.
    if (bridge.live_page_id() >= 0 && state.live_row_slide == s)
        bridge.set_live_page_id(-1);

    ui::RowModel* model = page_model(s);
    std::vector<const core::PlacedPage*> requests;
    // Declared out here because `requests` points into it: the copy has to live, without being
    // resized or reordered, until the request loop below is done.
    std::vector<core::PlacedPage> sorted;
    if (model && s < state.project.slides.size()) {
        // The slide's own rows win over what was carried from elsewhere.
        CarriedImages kept = carried;
        for (auto& [id, own] : rendered_page_images({s}))
            kept[id] = std::move(own);
        sorted = state.project.slides[s].items;
        // Rows go from bottom to top, so the last row is the topmost page, which
        // preset_background_image relies on. The stable sort leaves pages of equal z in project
        // order instead of letting them swap between rebuilds.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const core::PlacedPage& a, const core::PlacedPage& b) { return a.z < b.z; });
        QList<QVariantMap> rows;
        rows.reserve(static_cast<qsizetype>(sorted.size()));
        for (const auto& p : sorted) {
            auto it = kept.find(core::ui_id(p.id));
            // Only a key that widens back to the page's own id is the same page.
            if (it != kept.end() && core::widen_ui_id(it->first) == p.id) {
                rows.append(page_row(p, it->second.image, 1, it->second.version));
            } else {
                // Until its render comes the page shows the strip's picture of
                // it, as a page just placed does, not an empty frame.
                rows.append(page_row(p, thumbnail_of(ui, p.page), 0, 0));
                requests.push_back(&p);
            }
        }
        // In place, like the mark rows: the canvas keeps the items of unchanged pages.
        model->set_rows(rows);
        // A count list too short for this slide is left alone, as sync_slide_count is what sizes
        // it.
        if (s < static_cast<std::size_t>(bridge.slide_page_counts()->count()))
            bridge.slide_page_counts()->set_row(static_cast<int>(s),
                                                QVariantMap{{QStringLiteral("value"), static_cast<int>(rows.size())}});
    }
    const bool current = static_cast<std::int64_t>(s) == ui.nav->current_slide();
    // Comes after set_rows, because the page numbers are read back from the model.
    if (current)
        publish_current_slide_pages(ui);
    if (ask && !requests.empty()) {
        const float w = render_width(ui, ed);
        render::SharedRequests::Batch batch;
        for (const core::PlacedPage* p : requests)
            request_page_render(ui, ed, s, *p, w, &batch);
    }
    // The topmost page may have changed with the rows, and -1 makes the backdrop follow it.
    if (current)
        preset_background_image(ui, ed, -1);
}

QVariantMap mark_row(const CanvasMarkRow& r)
{
    auto colour = [](Rgba8 c) { return QColor(c.r, c.g, c.b, c.a); };
    // The box goes under both names the markup knows it by.
    return {
        {QStringLiteral("kind"), QString::fromStdString(r.kind)},
        {QStringLiteral("path"), QString::fromStdString(r.path)},
        {QStringLiteral("text"), QString::fromStdString(r.text)},
        {QStringLiteral("arrows"), r.arrows},
        {QStringLiteral("color"), colour(r.color)},
        {QStringLiteral("dash"), r.dash},
        {QStringLiteral("fill_color"), colour(r.fill_color)},
        {QStringLiteral("font_size"), static_cast<double>(r.font_size)},
        {QStringLiteral("h"), static_cast<double>(r.h)},
        {QStringLiteral("box_h"), static_cast<double>(r.h)},
        {QStringLiteral("id"), r.id},
        {QStringLiteral("opacity"), static_cast<double>(r.opacity)},
        {QStringLiteral("radius"), static_cast<double>(r.radius)},
        {QStringLiteral("stroke_width"), static_cast<double>(r.stroke_width)},
        {QStringLiteral("view_h"), static_cast<double>(r.view_h)},
        {QStringLiteral("box_h_px"), static_cast<double>(r.view_h)},
        {QStringLiteral("view_w"), static_cast<double>(r.view_w)},
        {QStringLiteral("box_w_px"), static_cast<double>(r.view_w)},
        {QStringLiteral("w"), static_cast<double>(r.w)},
        {QStringLiteral("box_w"), static_cast<double>(r.w)},
        {QStringLiteral("x"), static_cast<double>(r.x)},
        {QStringLiteral("box_x"), static_cast<double>(r.x)},
        {QStringLiteral("y"), static_cast<double>(r.y)},
        {QStringLiteral("box_y"), static_cast<double>(r.y)},
        {QStringLiteral("bold"), r.bold},
        {QStringLiteral("fill"), r.fill},
        {QStringLiteral("selected"), r.selected},
    };
}

// Rebuilds the mark rows of one slide and the mark counts of them all. A slide index past the
// project gives no rows, which empties its model.
void rebuild_canvas_items(const UiTarget& ui, Editor& ed, std::size_t slide)
{
    // When this hook is set it replaces the whole rebuild, the counts included.
    if (ed.rebuild_canvas_items) {
        ed.rebuild_canvas_items(ui, slide);
        return;
    }
    auto& state = shell::editor_state();
    auto& bridge = *ui.bridge;
    const std::int32_t selected = bridge.selected_mark();
    const auto [cw, ch] = ed.canvas_size(ui);
    QList<QVariantMap> rows;
    if (slide < state.project.slides.size()) {
        const auto& marks = state.project.slides[slide].marks;
        rows.reserve(static_cast<qsizetype>(marks.size()));
        // Positions and sizes are worked out for the canvas size and selected mark read above, so
        // the rows describe that moment only.
        for (const core::Mark& m : marks)
            rows.push_back(mark_row(slide_item_geometry(m, selected, static_cast<float>(cw), static_cast<float>(ch))));
    }
    // The model of an index, once made, stays: the markup keeps following it.
    auto& models = state.mark_row_models;
    // Fills gaps as well: with two models and slide 4 asked for, it adds indices 2, 3 and 4. An
    // index whose model was deleted is filled again below.
    while (models.size() <= slide)
        models.emplace_back(new ui::RowModel(mark_fields(), &bridge));
    if (!models[slide])
        models[slide] = new ui::RowModel(mark_fields(), &bridge);
    // Only the rows that differ are announced: a reset would make the canvas
    // and the marks list build every row's item again after each edit.
    models[slide]->set_rows(rows);
    // Layer A follows the slide passed in, not the navigator's current slide.
    bridge.set_mark_rows_a(models[slide].data());

    // Counts of every slide, written in place.
    ui::RowModel& counts = *bridge.slide_mark_counts();
    QVariantList values;
    for (const core::Slide& s : state.project.slides)
        values.push_back(static_cast<int>(std::min<std::size_t>(s.marks.size(), INT32_MAX)));
    // The whole list is replaced only when its length differs. Otherwise each row is set on its
    // own, so the list is never reset for a changed number.
    if (counts.count() != values.size()) {
        counts.set_values(values);
    } else {
        for (int i = 0; i < values.size(); ++i)
            counts.set_row(i, QVariantMap{{QStringLiteral("value"), values[i]}});
    }
}

// Gathers output width, stage width, scale factor and presenting state for the shared width rule.
// Without a scale hook the factor is 1.
float render_width(const UiTarget& ui, const Editor& ed)
{
    render::RenderWidthInputs in;
    in.output_width = ui.bridge->output_width();
    in.stage_width = static_cast<float>(ed.canvas_size(ui).first);
    in.scale_factor = static_cast<float>(ed.scale_factor ? ed.scale_factor(ui) : 1.0);
    in.presenting = ui.bridge->presenting();
    return render::render_width(in);
}

// Every page render asked for in this code goes out through here, whether its data comes from the
// project or from a row. The pixel size is derived from the render width, the page's share of the
// slide, its side crops and its aspect.
void send_page_request(Editor& ed, std::size_t slide, std::int32_t id, std::uint32_t page, float width_percent,
                       float crop_left, float crop_right, float aspect, float rw, render::SharedRequests::Batch* batch)
{
    // Leaves before the shared requests are touched, so nothing is recorded as sent when there is
    // no sender.
    if (!ed.send)
        return;
    const render::PlacedPageGeometry geometry{page, width_percent, crop_left, crop_right};
    const auto size = render::placed_page_request_size(rw, geometry, aspect);
    const render::request::PageImage request{
        .page = page,
        .width = size.width,
        .height = size.height,
        .key = render::placed_page_key(static_cast<std::uint32_t>(slide), static_cast<std::uint32_t>(id)),
        .generation = ed.generation ? ed.generation() : 0,
    };
    auto& shared = shell::editor_state().shared_requests;
    // Within a batch, `admit` decides, and a refused request is not sent. A request without a
    // batch always goes out, but its key is recorded first.
    if (batch) {
        if (!shared.admit(request, *batch))
            return;
    } else {
        shared.sent_alone(request.key);
    }
    ed.send(request);
}

namespace {

// Takes the geometry from the row instead of the project, so it works from the model alone. The
// aspect is that of the source page, not the row's own "aspect" field.
void send_row_request(const UiTarget& ui, Editor& ed, std::size_t slide, const ui::RowModel& model, int r, float rw,
                      render::SharedRequests::Batch& batch)
{
    // Raised to 0 before the cast, as -1 would become page 4294967295.
    const auto page = static_cast<std::uint32_t>(std::max(model.value(r, f_page).toInt(), 0));
    send_page_request(ed, slide, model.value(r, f_id).toInt(), page, model.value(r, QStringLiteral("w")).toFloat(),
                      model.value(r, QStringLiteral("crop_left")).toFloat(),
                      model.value(r, QStringLiteral("crop_right")).toFloat(), aspect_of_page(*ui.bridge, page), rw,
                      &batch);
}

} // namespace

void request_page_render(const UiTarget& ui, Editor& ed, std::size_t slide, const core::PlacedPage& page, float width,
                         render::SharedRequests::Batch* batch)
{
    send_page_request(ed, slide, core::ui_id(page.id), page.page, page.w, page.crop.left, page.crop.right,
                      aspect_of_page(*ui.bridge, page.page), width, batch);
}

void request_missing_row_images(const UiTarget& ui, Editor& ed, std::size_t slide, float rw)
{
    ui::RowModel* model = page_model(slide);
    if (!model)
        return;
    render::SharedRequests::Batch batch;
    for (int r = 0; r < model->count(); ++r)
        if (model->value(r, f_ready).toInt() == 0)
            send_row_request(ui, ed, slide, *model, r, rw, batch);
}

void refresh_page_renders_for_width(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    const float rw = render_width(ui, ed);
    const float last = state.last_render_width;
    // Growth always asks again, while shrinking does so only past a fifth. From 1000, a width of
    // 800 gives 800 × 1.25 = 1000 and is ignored, but 790 gives 987.5 and goes on. This keeps
    // small steps of a window resize from rendering every page again.
    if (rw == last || (rw < last && rw * 1.25f >= last))
        return;
    state.last_render_width = rw;
    const auto s = static_cast<std::size_t>(std::max(ui.nav->current_slide(), 0));
    if (s >= state.project.slides.size())
        return;
    render::SharedRequests::Batch batch;
    // Pages that already have a picture are included, since it was made for another width. The
    // rows are not changed here, so they keep that picture meanwhile.
    for (const auto& p : state.project.slides[s].items)
        request_page_render(ui, ed, s, p, rw, &batch);
}

// The shown slide is asked for first, ahead of the pages merely prefetched for the next one.
void ask_for_shown_pictures(const UiTarget& ui, Editor& ed, std::size_t slide)
{
    request_missing_row_images(ui, ed, slide, render_width(ui, ed));
    prefetch_next_slide_renders(ui, ed, slide);
}

void prefetch_next_slide_renders(const UiTarget& ui, Editor& ed, std::size_t slide)
{
    auto& bridge = *ui.bridge;
    // The guard keeps SIZE_MAX + 1 from wrapping to 0, which would take the first slide for the
    // next one.
    ui::RowModel* next = slide < SIZE_MAX ? page_model(slide + 1) : nullptr;
    // Outside a presentation, or on the last slide, there is nothing to prepare, and rows left
    // from an earlier slide must not stay behind the canvas.
    if (!bridge.presenting() || !next) {
        // The bridge's own model, kept empty: nothing of a slide shows there.
        if (bridge.own_next_slide_page_rows()->count() > 0)
            bridge.own_next_slide_page_rows()->clear();
        bridge.set_next_slide_page_rows(nullptr);
        return;
    }
    request_missing_row_images(ui, ed, slide + 1, render_width(ui, ed));
    // The backdrop draws the very rows the next slide will show, so their
    // pictures are on the renderer before the change reaches them.
    bridge.set_next_slide_page_rows(next);
}

// The flags depend on the current slide as well as on the project and the page count, so a change
// in any of them calls for another run. The whole list is replaced each time.
void mark_used_source_pages(const UiTarget& ui, Editor&)
{
    const auto& state = shell::editor_state();
    const auto flags = results::used_page_flags(ui.bridge->page_count(), &state.project,
                                                ui.nav->current_slide());
    QVariantList values;
    values.reserve(static_cast<qsizetype>(flags.size()));
    for (int f : flags)
        values.append(f);
    ui.bridge->page_use_counts()->set_values(values);
}

namespace {

// The pixels of a preset are computed on first use and kept in the editor state; showing the same
// preset again only looks up the image.
void show_backdrop(const UiTarget& ui, std::uint8_t preset)
{
    auto& cache = shell::editor_state().backdrop_cache;
    auto it = cache.find(preset);
    if (it == cache.end()) {
        auto pixels = backdrop_pixels(preset);
        QImage image(backdrop_width, backdrop_height, QImage::Format_RGBA8888);
        // Copied line by line because the image sets its own line stride, whereas the source is
        // packed. At 288 pixels wide, row 2 starts at byte 2 × 288 × 4 = 2304.
        for (int row = 0; row < backdrop_height; ++row)
            std::memcpy(image.scanLine(row), pixels.data() + static_cast<std::size_t>(row) * backdrop_width * 4,
                        static_cast<std::size_t>(backdrop_width) * 4);
        it = cache.emplace(preset, std::move(image)).first;
    }
    ui.bridge->set_backdrop_image(it->second);
}

} // namespace

// A negative preset means the backdrop follows the topmost page, read from the last row of layer
// A; any other value ignores the rows. Page 11 on top resolves to preset 3, and a slide without
// pages to preset 0.
void preset_background_image(const UiTarget& ui, Editor& ed, int preset)
{
    std::optional<std::int64_t> top;
    if (preset < 0) {
        const ui::RowModel* rows = ui.bridge->page_rows_a();
        if (rows && rows->count() > 0) {
            const QVariant page = rows->value(rows->count() - 1, f_page);
            top = page.isValid() ? page.toLongLong() : 0;
        }
    }
    const std::uint8_t p = resolve_backdrop_preset(preset, top);
    // While the backdrop is held only the latest preset is remembered, so several changes during a
    // hold end in a single update.
    if (ed.hold_backdrop) {
        ed.held_backdrop = p;
        return;
    }
    show_backdrop(ui, p);
}

void release_backdrop(const UiTarget& ui, Editor& ed)
{
    ed.hold_backdrop = false;
    // The exchange empties the held preset as it reads it, so a second release, or one with
    // nothing held, leaves the shown backdrop alone.
    if (const auto held = std::exchange(ed.held_backdrop, std::nullopt))
        show_backdrop(ui, *held);
}

} // namespace qm::editor
