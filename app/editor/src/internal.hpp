#pragma once
// Steps shared by the editor's handler files.
#include "qm/editor/editor.hpp"

#include <QImage>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm::editor {

// Deletes retired per-slide models no bridge property shows any more.
void sweep_retired_models(ui::AppBridge& bridge);
// current_slide_pages: the PDF page of every row of the current slide.
void publish_current_slide_pages(const UiTarget& ui);
// Page-image requests for every row of the slide still waiting for its picture.
void request_missing_row_images(const UiTarget& ui, Editor& ed, std::size_t slide, float render_width);

// One page-image request for a placed page's frame: width from the render
// width, the placed width and the visible share; height from `aspect`. In a
// batch, a request for the same picture as an earlier one of it is not sent:
// its row follows that one's answers.
void send_page_request(Editor& ed, std::size_t slide, std::int32_t id, std::uint32_t page, float width_percent,
                       float crop_left, float crop_right, float aspect, float render_width,
                       render::SharedRequests::Batch* batch = nullptr);

// The pictures of placed pages that have their own render, by UI id.
struct CarriedImage {
    QImage image;
    int version = 0;
};
using CarriedImages = std::unordered_map<std::int32_t, CarriedImage>;
// Those held by the rows of the slides at `slides`, taken before they are
// built again: a slide that changed place keeps its pictures in its new one.
CarriedImages rendered_page_images(const std::vector<std::size_t>& slides);
// rebuild_slide_view, where a page that its slide's rows do not hold takes
// its picture from `carried` before it is asked for again; with `ask` false
// the pages still waiting are not asked for (whoever shows the slide does).
// The page strip's used pages are left to the caller (mark_used_source_pages),
// once however many slides it builds.
void rebuild_slide_view(const UiTarget& ui, Editor& ed, std::size_t s, const CarriedImages& carried, bool ask = true);
// The page strip's picture of PDF page `page` (none without a row).
QImage thumbnail_of(const UiTarget& ui, std::int64_t page);

// Builds again the page rows of the slides at `changed` (ascending) and of the
// shown slide; every other slide keeps its rows and models. Nothing is asked
// for: the caller asks for the pictures of the slide it shows once it is set.
void rebuild_changed_slide_views(const UiTarget& ui, Editor& ed, const std::vector<std::size_t>& changed);
// The pictures the shown slide `slide` still lacks, then those of the next
// one while presenting.
void ask_for_shown_pictures(const UiTarget& ui, Editor& ed, std::size_t slide);

// Whether slide `s` is too full for one more mark of `points` points (or one
// more placed page): then the add is not made and the status line says why.
bool slide_refuses_mark(const UiTarget& ui, std::size_t s, std::size_t points);
bool slide_refuses_page(const UiTarget& ui, std::size_t s);
// Whether the project is too full for a copy of `slide`; the status line then says so.
bool project_refuses_copy(const UiTarget& ui, const core::Slide& slide);

// The current slide as SlideNav holds it (0 when negative).
std::size_t nav_slide(const UiTarget& ui);
// The first placed page with the UI id on slide s, or null.
core::PlacedPage* find_page(std::size_t s, std::int32_t id);
// The first row of a model with the UI id, or -1.
int find_row(const ui::RowModel* model, std::int32_t id);
// The page aspect of a PDF page (1.414 without a row).
float page_aspect_of(const UiTarget& ui, std::int64_t page);
// Output width ÷ height, each at least 1.
float slide_aspect(const UiTarget& ui);

} // namespace qm::editor
