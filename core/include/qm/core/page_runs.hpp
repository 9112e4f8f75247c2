#pragma once
// Placed pages against runs of working-PDF pages: a PDF source covers one run
// of pages, and taking the source out shifts every later page down.
#include "qm/core/model.hpp"

#include <cstdint>
#include <vector>

namespace qm::core {

// Whether any placed page of any slide shows a page in [first, first + count).
bool shows_page_in_run(const std::vector<Slide>& slides, std::uint32_t first, std::uint32_t count);

// Takes the run [first, first + count) out of the page numbering: placed pages
// inside it go (the others keep their order), pages after it move down by
// `count`, pages before it stay. Marks are untouched.
void drop_page_run(std::vector<Slide>& slides, std::uint32_t first, std::uint32_t count);

// Nothing placed remains; marks stay.
void drop_all_placed_pages(std::vector<Slide>& slides);

} // namespace qm::core
