#pragma once
// The page rows of the current document (pdf_page_rows) and the pictures of
// placed pages in the per-slide canvas models. Rows are written in place, so a
// thumbnail is a row change to the views, never a reset. UI thread only.
#include "qm/pdf/sources.hpp"
#include "qm/render/messages.hpp"
#include "qm/results/state.hpp"
#include "qm/ui/row_model.hpp"

#include <QImage>
#include <QPointer>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm::results {

// code and title of each page row: per source in list order "P01", "P02", …
// with the source's name, when the sources' pages add up to the document's;
// otherwise the document's own labels.
std::vector<render::PageLabel> page_row_labels(const pdf::PdfSourceList& sources,
                                               std::span<const render::PageLabel> document_labels,
                                               std::uint32_t page_count);

// The same rule one row at a time, rows in order, without building the list
// (a document of many thousand pages builds its rows in one turn). Keeps
// references to its inputs: they must outlive it.
class PageRowLabelWalk {
public:
    PageRowLabelWalk(const pdf::PdfSourceList& sources, std::span<const render::PageLabel> document_labels,
                     std::uint32_t page_count);
    std::size_t rows() const { return m_own.size(); }
    // Row `i`'s code into `code`; its title (alive as long as the walk's inputs).
    const std::string& next(std::size_t i, std::string& code);

private:
    const pdf::PdfSourceList& m_sources;
    std::span<const render::PageLabel> m_own;
    std::uint32_t m_page_count;
    bool m_from_sources = false;
    std::size_t m_source = 0;
    std::uint32_t m_in_source = 0;  // pages of m_source already walked
};

// Rows are made in batches of this many: a document of up to one batch is
// complete in the turn that opened it; a larger one's first turn (the next)
// makes one batch, and each later turn of the event loop makes batches until
// it has spent its budget, at least one and at most page_row_turn_batches, so
// the views hear of new rows a few times, not once per batch.
inline constexpr std::size_t page_row_batch = 256;
inline constexpr std::size_t page_row_turn_batches = 4;
inline constexpr std::chrono::microseconds page_row_turn_budget{4000};

// The rows of an opened document still to be made (UI thread).
struct PageRowFill {
    PageRowFill(pdf::PdfSourceList sources, std::vector<render::PageLabel> labels, std::uint32_t page_count,
                std::uint64_t generation);
    PageRowFill(const PageRowFill&) = delete;
    PageRowFill& operator=(const PageRowFill&) = delete;

    std::size_t rows() const { return walk.rows(); }

    pdf::PdfSourceList sources;  // the walk reads these two
    std::vector<render::PageLabel> labels;
    PageRowLabelWalk walk;
    std::uint64_t generation;
    std::size_t next = 0;  // first row not made yet
    int turns = 0;
    // Thumbnails of rows not made yet: the picture and how many arrived.
    std::map<std::uint32_t, std::pair<QImage, int>> early;
    QPointer<QQuickWindow> window;
    std::chrono::steady_clock::time_point started;
    // One shared text per run of rows with the same title.
    const std::string* last_title = nullptr;
    QVariant title;
};

// The first screen of a freshly opened document, whatever the window's width:
// the render thread draws these pages itself and the thumbnail pool waits until
// they show ("[perf] ... first 10 thumbnails rendered").
inline constexpr std::uint32_t first_screen_thumbnails = 10;

// ceil(strip width / 168) + 1 thumbnails, at most the page count.
std::uint64_t visible_thumbnail_count(double strip_width, std::int64_t page_count);

// After a successful open: one row per page (empty image, version 0), the
// thumbnail counter at 0, the viewport line armed again. A document of up to
// page_row_batch pages has its rows at once, a larger one in later turns of
// the event loop (page_row_batch,
// page_row_turn_budget); the bridge's document_complete() is false until the
// last one is in, then document_completed() is emitted and a
// "[perf] ... page rows complete" line written. A newer open drops the rest.
void build_pdf_page_rows(const UiTarget& ui, ResultsState& state, render::event::OpenedDocument opened);
// One turn of the fill: makes rows within the budget; whether rows remain.
bool fill_page_rows_turn(const UiTarget& ui, ResultsState& state);

// A thumbnail of page `page`: into its row (version + 1; a row not made yet
// gets it when it is made), into placed pages still without a render, and
// into the progress lines.
void apply_thumbnail(const UiTarget& ui, ResultsState& state, std::uint32_t page, const QImage& image);
void apply_thumbnail_to_placed_pages(ResultsState& state, std::uint32_t page, const QImage& image);

// A whole-number cell ("page", "version") read as stored, without QVariant's
// conversion through the meta-type system: the walks below read two of them
// from every slide's rows for each thumbnail.
inline qlonglong whole_cell(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
        return *static_cast<const int*>(v.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(v.constData());
    default:
        return v.toLongLong();
    }
}

// Calls fn(row, page, image) for each row of a slide's page model that waits
// for its render (version 0): its image, if any, is its placeholder.
template <class Fn>
void each_waiting_row(const ui::RowModel& model, Fn&& fn)
{
    const int page_field = model.field_index("page");
    const int version_field = model.field_index("version");
    const int image_field = model.field_index("image");
    for (int r = 0; r < model.count(); ++r)
        if (whole_cell(model.at(r, version_field)) == 0)
            fn(r, whole_cell(model.at(r, page_field)), model.at(r, image_field).value<QImage>());
}

// The rows of the slides' page models that show `page`, as (model, row):
// from an index of every slide's rows, made again only once the models'
// epoch has moved (made for each call where there is none).
const std::vector<std::pair<ui::RowModel*, int>>& placed_rows_of(ResultsState& state, std::uint32_t page);

// Calls fn(model, row) for each row of the slides' page models that shows
// `page` and waits for its render (version 0), through placed_rows_of: a
// thumbnail's arrival touches its page's rows only, not a thousand slides'.
template <class Fn>
void each_placed_waiting_row(ResultsState& state, std::uint32_t page, Fn&& fn)
{
    // A copy: fn's row change may be heard by code that reads the index again.
    const auto rows = placed_rows_of(state, page);
    for (const auto& [model, r] : rows)
        if (whole_cell(model->at(r, model->field_index("version"))) == 0)
            fn(*model, r);
}

// A render of a placed page: key's high part = slide index, low part = the
// placed page's id. Through the image cache into that one row, which then
// holds its picture (ready 1, version + 1).
void apply_slide_item_image(ResultsState& state, render::RenderKey key, std::uint32_t page, QImage image);

} // namespace qm::results
