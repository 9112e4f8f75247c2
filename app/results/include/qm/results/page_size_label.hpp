#pragma once
// The paper size of a document as one short text: "A4 · 210 × 297 mm",
// "100 × 150 mm", or a note that the pages have several sizes.
#include "qm/render/messages.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::results {

// The first paper of A0, A1, A2, A3, A4, Letter whose short and long sides
// are both within 3 mm of the page's (millimetres, either orientation).
std::optional<std::string_view> paper_name(float width_mm, float height_mm);

// Empty for no pages. Otherwise the first page's paper name and " · " when it
// has one, then its size "W × H mm" (whole millimetres, the first page's
// orientation) when every page is within 3 mm of it on both axes, else the
// translated "nhiều khổ".
std::string page_size_label(std::span<const render::PageSize> sizes);

} // namespace qm::results
