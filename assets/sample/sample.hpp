#pragma once
// The development tree's sample document: a townhouse design set of five A4 pages
// of description and seven A3 landscape drawing sheets.
#include "canvas.hpp"

#include <string>
#include <vector>

namespace qm::sample {

inline constexpr int text_page_count = 5;
inline constexpr int total_pages = 12;

struct SheetInfo {
    const char* number; // "KT-01"
    const char* title;  // "MẶT BẰNG TẦNG 1"
    const char* scale;  // "1:75"
};

const std::vector<SheetInfo>& sheet_list();

// Content streams of the A4 pages (595 x 842 pt), in order.
std::vector<std::string> text_pages(Fonts& fonts);
// Content stream of drawing sheet `index` (0-based) on an A3 landscape page (1191 x 842 pt).
std::string drawing_sheet(Fonts& fonts, int index);

// Pieces shared between pages.
void front_elevation(Canvas& c, const View& v, bool annotate);
void rear_elevation(Canvas& c, const View& v);
void section_aa(Canvas& c, const View& v);
void floor_plan(Canvas& c, const View& v, int floor); // floor 1..3
void roof_plan(Canvas& c, const View& v);
void foundation_plan(Canvas& c, const View& v);
void sheet_frame(Canvas& c, int index);

} // namespace qm::sample
