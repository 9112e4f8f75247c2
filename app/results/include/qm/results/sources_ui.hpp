#pragma once
// The UI side of the PDF sources: the source rows, the flags of the pages
// placed on the current slide, and the label of the page the preview shows.
#include "qm/results/state.hpp"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace qm::core {
struct Project;
}

namespace qm::results {

// source_rows: one row per source, its name; empty when the list is absent.
void build_source_rows(const UiTarget& ui);

// One flag per page: 1 when a placed page of slide `current` shows it.
// Pages at or past the count and slides outside the list flag nothing.
std::vector<int> used_page_flags(std::int64_t page_count, const core::Project* project, std::int64_t current);
// page_use_counts from the bridge's page count, the project and the current slide.
void mark_used_source_pages(const UiTarget& ui, const ResultsState& state);

// "Trang PDF {}" without a row, "Trang {} · {}" with an empty title, else
// "Trang {} · {} {}" (n = page + 1), translated.
std::string preview_page_title(std::int64_t page, const std::string* code, const std::string* title);

// load_page_preview: the preview's aspect and title for `page`, a new page
// sequence (earlier requests' images are dropped), the previous page's images
// cleared, and a render request for the new page.
void handle_page_labels(const UiTarget& ui, ResultsState& state, int page);

// request_preview_render: the preview's whole-page picture when its page or
// width changed, and a sharp picture of the visible region when the page is
// shown larger than that picture serves (else the region picture is emptied).
void handle_request_preview_render(const UiTarget& ui, ResultsState& state);

} // namespace qm::results
