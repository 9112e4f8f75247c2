#pragma once
// The page rows of the current document (pdf_page_rows) and the pictures of
// placed pages in the per-slide canvas models. Rows are written in place, so a
// thumbnail is a row change to the views, never a reset. UI thread only.
#include "qm/pdf/sources.hpp"
#include "qm/render/messages.hpp"
#include "qm/results/state.hpp"

#include <QImage>

#include <cstdint>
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

// ceil(strip width / 168) + 1 thumbnails, at most the page count.
std::uint64_t visible_thumbnail_count(double strip_width, std::int64_t page_count);

// After a successful open: one row per page (empty image, version 0), the
// thumbnail counter at 0, the viewport line armed again.
void build_pdf_page_rows(const UiTarget& ui, ResultsState& state, const render::event::OpenedDocument& opened);

// A thumbnail of page `page`: into its row (version + 1), into placed pages
// still without a render, and into the progress lines.
void apply_thumbnail(const UiTarget& ui, ResultsState& state, std::uint32_t page, const QImage& image);
void apply_thumbnail_to_placed_pages(ResultsState& state, std::uint32_t page, const QImage& image);

// A render of a placed page: key's high part = slide index, low part = the
// placed page's id. Through the image cache into that one row, which then
// holds its picture (ready 1, version + 1).
void apply_slide_item_image(ResultsState& state, render::RenderKey key, std::uint32_t page, QImage image);

} // namespace qm::results
