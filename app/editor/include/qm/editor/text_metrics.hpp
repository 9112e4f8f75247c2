#pragma once
// Widths and line counts of text in the program's own face, for sizing text
// and note marks. Qt-free.
#include <cstddef>
#include <string_view>

namespace qm::editor {

// Sum of the characters' design advances at `px` (no shaping, no kerning);
// 0.55 × px per character when the face cannot be read.
float measure_text_width(std::string_view utf8, float px, bool bold);

// Lines of a greedy word wrap at `max_width` (at least 1). Words are split at
// single spaces and never broken; every line feed starts a paragraph.
std::size_t wrap_text_lines(std::string_view utf8, float px, bool bold, float max_width);

} // namespace qm::editor
