/*
 * Builds the content stream of one A3 drawing sheet, chosen by index from a fixed list of seven.
 * drawing_sheet creates a Canvas, draws the border and title block, places one or two views at
 * 1:75, adds captions and, on the plan sheets, numbered notes, then returns the canvas's
 * operators. The index ties the parts together: it picks the list entry, the switch case and the
 * printed page number. Colours and line widths set by one helper stay in force for the next.
 */
#include "sample.hpp"

#include <fmt/format.h>

namespace qm::sample {
namespace {
constexpr double sheet_w = 1191, sheet_h = 842;
constexpr double tb_x = 781, tb_y = 30, tb_w = 380, tb_h = 132;
} // namespace

const std::vector<SheetInfo>& sheet_list() {
    // Order matters: the position of an entry selects its case in drawing_sheet and its page
    // number. The list is built on the first call and lives until exit, so references to it stay
    // valid.
    static const std::vector<SheetInfo> list = {
        {"KT-01", "MẶT BẰNG TẦNG TRỆT", "1:75"},   {"KT-02", "MẶT BẰNG TẦNG 2", "1:75"},
        {"KT-03", "MẶT BẰNG TẦNG 3", "1:75"},      {"KT-04", "MẶT BẰNG MÁI", "1:75"},
        {"KT-05", "MẶT ĐỨNG TRƯỚC VÀ SAU", "1:75"}, {"KT-06", "MẶT CẮT A-A", "1:75"},
        {"KT-07", "MẶT BẰNG MÓNG VÀ ĐỊNH VỊ CỘT", "1:75"},
    };
    return list;
}

void sheet_frame(Canvas& c, int index) {
    // at() throws std::out_of_range outside 0 to 6; a negative index also throws, since the cast
    // makes it huge. drawing_sheet calls this first, so its switch needs no default.
    const auto& info = sheet_list().at(static_cast<size_t>(index));
    c.gray_stroke(0);
    c.width(0.4);
    c.rect(12, 12, sheet_w - 24, sheet_h - 24);
    c.width(1.4);
    c.rect(30, 30, sheet_w - 42, sheet_h - 42);

    // Title block.
    c.width(1.0);
    c.rect(tb_x, tb_y, tb_w, tb_h);
    c.width(0.4);
    double rows[] = {tb_y + 106, tb_y + 80, tb_y + 44, tb_y + 22};
    for (double y : rows) c.line(tb_x, y, tb_x + tb_w, y);
    c.line(tb_x + 270, tb_y, tb_x + 270, tb_y + 44);
    c.line(tb_x + 130, tb_y, tb_x + 130, tb_y + 22);
    c.line(tb_x + 130, tb_y + 22, tb_x + 130, tb_y + 44);

    c.rgb_fill(0.05, 0.28, 0.45);
    c.text(tb_x + 8, tb_y + 115, 10, "XƯỞNG KIẾN TRÚC QUILLMERE", true);
    c.gray_fill(0);
    c.text(tb_x + 8, tb_y + 95, 7.5, "Công trình: Nhà phố 3 tầng · Lô B12, đường số 7, Quận 7");
    c.text(tb_x + 8, tb_y + 85, 7.5, "Chủ đầu tư: Ông Trần Minh Quang");
    c.text(tb_x + 8, tb_y + 68, 6.5, "TÊN BẢN VẼ");
    c.text(tb_x + 8, tb_y + 52, 12, info.title, true);
    c.text(tb_x + 8, tb_y + 34, 6.5, "THIẾT KẾ");
    c.text(tb_x + 8, tb_y + 26, 7.5, "KTS. Nguyễn Thu Hà");
    c.text(tb_x + 138, tb_y + 34, 6.5, "KIỂM TRA");
    c.text(tb_x + 138, tb_y + 26, 7.5, "KTS. Lê Văn Bình");
    c.text(tb_x + 8, tb_y + 12, 6.5, "TỶ LỆ");
    c.text(tb_x + 40, tb_y + 8, 9, info.scale, true);
    c.text(tb_x + 138, tb_y + 12, 6.5, "NGÀY");
    c.text(tb_x + 170, tb_y + 8, 9, "15/12/2026");
    c.text(tb_x + 278, tb_y + 34, 6.5, "SỐ HIỆU");
    // 325 is the middle of the number cell, which runs from the divider at 270 to the right edge
    // at 380.
    c.text(tb_x + 325, tb_y + 12, 20, info.number, true, Align::centre);
    c.gray_fill(0.35);
    // Sheets are numbered after the text pages: index 0 prints 6/12 and index 6 prints 12/12.
    c.text(tb_x + tb_w, tb_y - 12, 7, fmt::format("Trang {}/{}", text_page_count + index + 1, total_pages), false,
           Align::right);
    c.gray_fill(0);
}

namespace {

void drawing_title(Canvas& c, double x, double y, std::string_view title, std::string_view scale) {
    c.text(x, y, 13, title, true);
    // Measured with the size and bold flag used to draw the title, so both rules end exactly where
    // the text does.
    double w = c.text_width(title, 13, true);
    c.width(1.2);
    c.line(x, y - 5, x + w, y - 5);
    c.width(0.4);
    c.line(x, y - 8, x + w, y - 8);
    c.text(x + w + 10, y, 10, fmt::format("TL {}", scale));
}

void notes(Canvas& c, double x, double y, std::initializer_list<std::string_view> lines) {
    c.text(x, y, 9, "GHI CHÚ:", true);
    y -= 13;
    int i = 0;
    for (auto line : lines) {
        // A note is one unwrapped line, so it has to fit the space beside it.
        c.text(x, y, 7.5, fmt::format("{}. {}", ++i, line));
        y -= 11;
    }
}

void north_arrow(Canvas& c, double cx, double cy) {
    c.width(0.6);
    c.circle(cx, cy, 16);
    c.gray_fill(0);
    c.polyline({{cx, cy + 14}, {cx - 6, cy - 10}, {cx, cy - 5}, {cx + 6, cy - 10}}, true);
    c.raw("f\n");
    c.polyline({{cx, cy + 14}, {cx - 6, cy - 10}, {cx, cy - 5}}, true);
    c.text(cx, cy + 20, 9, "B", true, Align::centre);
}

} // namespace

std::string drawing_sheet(Fonts& fonts, int index) {
    Canvas c(fonts);
    sheet_frame(c, index);
    const auto& info = sheet_list().at(static_cast<size_t>(index));
    // The 75 here is separate from the "1:75" text in sheet_list; change both together.
    const View plan_view{215, 440, 75};
    switch (index) {
    case 0:
    case 1:
    case 2:
        floor_plan(c, plan_view, index + 1);
        north_arrow(c, 1110, 760);
        break;
    case 3:
        roof_plan(c, plan_view);
        north_arrow(c, 1110, 760);
        break;
    case 4:
        front_elevation(c, View{230, 215, 75}, true);
        rear_elevation(c, View{640, 215, 75});
        break;
    case 5:
        section_aa(c, View{215, 275, 75});
        break;
    case 6:
        foundation_plan(c, plan_view);
        break;
    }
    if (index <= 3 || index == 6) {
        drawing_title(c, 60, 250, info.title, info.scale);
        notes(c, 60, 215,
              {"Kích thước tính bằng mm, cao độ tính bằng m.", "Tường bao dày 200 mm, tường ngăn dày 100 mm.",
               "Đối chiếu với bản vẽ kết cấu trước khi thi công.",
               index == 6 ? "Cọc bê tông ly tâm D300, sức chịu tải dự kiến 35 tấn/cọc."
                          : "Cửa nhôm hệ kính hộp, xem bảng thống kê cửa."});
    } else if (index == 4) {
        drawing_title(c, 200, 92, "MẶT ĐỨNG TRƯỚC", info.scale);
        drawing_title(c, 600, 92, "MẶT ĐỨNG SAU", info.scale);
    } else {
        drawing_title(c, 60, 120, info.title, info.scale);
    }
    return c.ops();
}

} // namespace qm::sample
