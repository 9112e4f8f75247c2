/*
 * Lays out the five A4 description pages and returns their content streams in page order. Each
 * page function owns a Canvas and, apart from the cover, starts with the running header and
 * footer, then passes a cursor y down the page: a layout helper draws at y and returns the
 * position for the next block. PDF y grows upwards, so the cursor shrinks. Nothing compares it
 * with the footer rule at 48 or starts a new page, so added text must be checked to fit. Tables
 * draw their own grid, and the drawing list is generated from sheet_list.
 */
#include "sample.hpp"

#include <fmt/format.h>

namespace qm::sample {
namespace {

constexpr double page_w = 595, page_h = 842, margin = 64;
// 595 - 2 * 64 = 467 pt. The column widths of each table below add up to this same figure, so
// tables line up with the body text.
constexpr double body_w = page_w - 2 * margin;

// Draws the running lines in grey and then puts the fill back to black for the body. The stroke
// colour is left at 0.6 grey, so later code that draws lines has to set its own.
void header_footer(Canvas& c, int page) {
    c.gray_fill(0.35);
    c.text(margin, page_h - 40, 8, "Nhà phố 3 tầng · Lô B12, phường Tân Phong, Quận 7");
    c.text(page_w - margin, page_h - 40, 8, "Thuyết minh thiết kế cơ sở", false, Align::right);
    c.gray_stroke(0.6);
    c.width(0.5);
    c.line(margin, page_h - 46, page_w - margin, page_h - 46);
    c.line(margin, 48, page_w - margin, 48);
    c.text(margin, 36, 8, "Xưởng Kiến trúc Quillmere");
    c.text(page_w - margin, 36, 8, fmt::format("Trang {}/{}", page, total_pages), false, Align::right);
    c.gray_fill(0);
}

double heading(Canvas& c, double y, std::string_view text) {
    // Extra space above a heading. Starting at y = 752, the text sits at 744 and the next block
    // begins at 722.
    y -= 8;
    c.rgb_fill(0.05, 0.28, 0.45);
    c.text(margin, y, 14, text, true);
    c.gray_fill(0);
    return y - 22;
}

double subheading(Canvas& c, double y, std::string_view text) {
    c.text(margin, y, 11, text, true);
    return y - 16;
}

double body(Canvas& c, double y, std::string_view text) {
    // paragraph returns the y reached after wrapping, so the cursor follows the real number of
    // lines; the 6 pt is the gap between paragraphs.
    return c.paragraph(margin, y, body_w, 10, 14.5, text) - 6;
}

double bullets(Canvas& c, double y, std::initializer_list<std::string_view> items) {
    for (auto item : items) {
        c.text(margin + 6, y, 10, "•");
        // Hanging indent: wrapped lines align with the text, not the bullet. Taking the same 18 pt
        // off the width keeps the right edge at 531, as in body.
        y = c.paragraph(margin + 18, y, body_w - 18, 10, 14.5, item);
    }
    return y - 6;
}

// A table with a shaded header row; widths in points.
double table(Canvas& c, double y, const std::vector<double>& widths,
             const std::vector<std::vector<std::string>>& rows) {
    // Rows have a fixed height and cells are drawn as single lines without wrapping or clipping,
    // so a cell's text must fit its column width less the 5 pt inset.
    const double row_h = 19;
    double total = 0;
    for (double w : widths) total += w;
    c.width(0.5);
    c.gray_stroke(0.55);
    for (size_t r = 0; r < rows.size(); ++r) {
        double top = y - r * row_h;
        // The first row is always treated as the header. Its shading is painted before the text,
        // which would otherwise be covered, and the fill returns to black for the cells.
        if (r == 0) {
            c.rgb_fill(0.88, 0.92, 0.96);
            c.rect(margin, top - row_h, total, row_h, "f");
            c.gray_fill(0);
        }
        double x = margin;
        // Stops at the shorter of the two lists: a short row leaves its last cells blank, and
        // cells beyond the last column are dropped.
        for (size_t k = 0; k < widths.size() && k < rows[r].size(); ++k) {
            c.text(x + 5, top - 13, 9, rows[r][k], r == 0);
            x += widths[k];
        }
        c.line(margin, top - row_h, margin + total, top - row_h);
    }
    // Seven rows take 7 * 19 = 133 pt. The vertical rules need this value, so they are drawn after
    // the rows.
    double bottom = y - rows.size() * row_h;
    c.line(margin, y, margin + total, y);
    double x = margin;
    c.line(x, y, x, bottom);
    for (double w : widths) {
        x += w;
        c.line(x, y, x, bottom);
    }
    c.gray_stroke(0);
    // The 18 pt leaves room for the next block's first baseline, since text is drawn upwards from
    // y.
    return bottom - 18;
}

std::string cover(Fonts& fonts) {
    Canvas c(fonts);
    c.rgb_fill(0.05, 0.28, 0.45);
    // The banner goes down first, then the fill turns white for the titles on it and back to black
    // for the text below.
    c.rect(0, page_h - 150, page_w, 150, "f");
    c.gray_fill(1);
    c.text(margin, page_h - 60, 10, "XƯỞNG KIẾN TRÚC QUILLMERE", true);
    c.text(margin, page_h - 100, 28, "HỒ SƠ THIẾT KẾ", true);
    c.text(margin, page_h - 128, 16, "Nhà phố 3 tầng — mặt tiền 5 m");
    c.gray_fill(0);
    c.text(margin, page_h - 185, 11, "Lô B12, đường số 7, phường Tân Phong, Quận 7, TP. Hồ Chí Minh");
    c.text(margin, page_h - 202, 11, "Giai đoạn: thiết kế cơ sở · Phiên bản 1.0");

    // The street front at 1:100, centred.
    c.save();
    // The 5000 mm front at 1:100 is 50 mm on paper, or 141.7 pt, and half of that is 70.9. With
    // the ±0.000 level at y = 252, the 13000 mm top lands near 620, below the address line at 640.
    // Passing false leaves out the axis bubbles and callouts.
    front_elevation(c, View{page_w / 2 - 70.9, 252, 100}, false);
    c.restore();

    double y = 200;
    c.width(0.5);
    c.gray_stroke(0.6);
    c.line(margin, y + 18, page_w - margin, y + 18);
    // The braced list in the loop needs elements of one type, which this local struct supplies.
    struct Row { const char* label; const char* value; };
    for (auto row : {Row{"Chủ đầu tư", "Ông Trần Minh Quang"}, Row{"Chủ trì thiết kế", "KTS. Nguyễn Thu Hà"},
                     Row{"Ngày phát hành", "15 tháng 12 năm 2026"},
                     Row{"Nội dung", "5 trang thuyết minh A4 và 7 bản vẽ A3"}}) {
        c.gray_fill(0.35);
        c.text(margin, y, 10, row.label);
        c.gray_fill(0);
        c.text(margin + 130, y, 10, row.value, true);
        y -= 20;
    }
    c.gray_fill(0.35);
    // The cover has no running header, so it prints its own page number.
    c.text(page_w / 2, 40, 8, fmt::format("Trang 1/{}", total_pages), false, Align::centre);
    return c.ops();
}

std::string general(Fonts& fonts) {
    Canvas c(fonts);
    header_footer(c, 2);
    double y = page_h - 90;
    y = heading(c, y, "1. Thông tin chung");
    y = subheading(c, y, "1.1. Vị trí và hiện trạng khu đất");
    y = body(c, y,
             "Khu đất nằm trong dãy nhà phố liên kế của khu dân cư Tân Phong, mặt tiền hướng Đông Nam nhìn ra "
             "đường số 7 rộng 12 m, vỉa hè mỗi bên 3 m. Hai bên là nhà liền kề cao ba tầng, phía sau giáp "
             "hẻm kỹ thuật rộng 2 m. Khu đất bằng phẳng, cao độ nền hiện trạng thấp hơn mặt vỉa hè 0,15 m.");
    y = body(c, y,
             "Hạ tầng kỹ thuật của khu vực đã hoàn chỉnh: đường điện hạ thế, cấp nước máy và cống thoát nước "
             "chung chạy dọc vỉa hè trước nhà. Công trình đấu nối trực tiếp vào các tuyến này.");
    y = subheading(c, y, "1.2. Quy mô công trình");
    y = bullets(c, y,
                {"Diện tích khu đất: 100 m² (5 m × 20 m).", "Diện tích xây dựng tầng trệt: 95 m²; mật độ xây dựng 95 %.",
                 "Tổng diện tích sàn: 262 m², gồm ba tầng và tum thang.",
                 "Chiều cao công trình: 13,0 m tính từ cốt vỉa hè đến đỉnh tum thang.",
                 "Cốt ±0.000 đặt cao hơn mặt vỉa hè 0,45 m."});
    y = subheading(c, y, "1.3. Căn cứ thiết kế");
    y = bullets(c, y,
                {"Quy chuẩn kỹ thuật quốc gia về quy hoạch xây dựng và về an toàn cháy cho nhà và công trình.",
                 "Quy định quản lý kiến trúc của khu dân cư Tân Phong: chỉ giới xây dựng trùng chỉ giới đường đỏ, "
                 "ban công được vươn ra tối đa 1,2 m.",
                 "Nhiệm vụ thiết kế do chủ đầu tư phê duyệt ngày 02 tháng 11 năm 2026."});
    return c.ops();
}

std::string architecture(Fonts& fonts) {
    Canvas c(fonts);
    header_footer(c, 3);
    double y = page_h - 90;
    y = heading(c, y, "2. Giải pháp kiến trúc");
    y = body(c, y,
             "Mặt bằng được tổ chức theo chiều sâu của lô đất: không gian sinh hoạt chung ở tầng trệt, các phòng "
             "ngủ ở tầng hai và tầng ba. Cầu thang đặt giữa nhà, sát tường bên phải, kết hợp với giếng trời phía "
             "sau để lấy sáng và thông gió tự nhiên cho các phòng nằm sâu trong nhà.");
    y = body(c, y,
             "Mặt đứng chính dùng ban công sâu và lam gỗ để che nắng buổi sáng; tầng ba lùi vào tạo sân thượng "
             "trồng cây. Vật liệu mặt ngoài gồm sơn nước màu sáng, gạch thông gió và kính hộp cách nhiệt.");
    y = subheading(c, y, "Bảng 1. Công năng các tầng");
    // The last row is not computed: 95,0 + 86,5 + 62,0 + 18,5 = 262,0. A changed area must be
    // carried into this total and into the floor area quoted in general.
    y = table(c, y, {70, 290, 107},
              {{"Tầng", "Công năng", "Diện tích sàn"},
               {"Tầng trệt", "Gara, phòng khách, bếp và phòng ăn, WC, giếng trời", "95,0 m²"},
               {"Tầng 2", "Hai phòng ngủ, hai phòng tắm, ban công trước", "86,5 m²"},
               {"Tầng 3", "Phòng thờ, phòng ngủ, sân phơi, sân thượng trước", "62,0 m²"},
               {"Tum thang", "Lối lên mái, bồn nước, pin mặt trời", "18,5 m²"},
               {"Tổng cộng", "", "262,0 m²"}});
    y = subheading(c, y, "2.1. Tầng trệt");
    y = body(c, y,
             "Gara để một ô tô bốn chỗ và hai xe máy, cửa cuốn mở rộng 3,8 m. Phòng khách nối liền bếp và phòng "
             "ăn, ngăn bằng vách gỗ rỗng để giữ tầm nhìn xuyên suốt đến giếng trời.");
    y = subheading(c, y, "2.2. Tầng hai và tầng ba");
    y = body(c, y,
             "Phòng ngủ chính hướng ra đường, có ban công và phòng tắm riêng. Phòng ngủ thứ hai nhìn ra giếng "
             "trời. Tầng ba dành cho phòng thờ ở phía trước, phòng ngủ cho khách và khu giặt phơi phía sau.");
    return c.ops();
}

std::string engineering(Fonts& fonts) {
    Canvas c(fonts);
    header_footer(c, 4);
    double y = page_h - 90;
    y = heading(c, y, "3. Giải pháp kết cấu");
    // The slab, beam and column sizes given here are also drawn in section_aa as plain numbers:
    // 120 mm slabs, and beams 220 mm wide and 400 mm deep including the slab. Keep the two in
    // step.
    y = body(c, y,
             "Khung bê tông cốt thép toàn khối, cột tiết diện 220 × 220 mm đặt theo sáu trục ngang và hai trục "
             "dọc. Sàn bê tông dày 120 mm, dầm chính 220 × 400 mm. Móng đơn trên nền cọc bê tông ly tâm D300, "
             "chiều dài dự kiến 18 m, sẽ được điều chỉnh theo kết quả khảo sát địa chất.");
    y = bullets(c, y,
                {"Bê tông cấp độ bền B20 cho móng, cột, dầm và sàn.", "Cốt thép CB300-V cho thép dọc, CB240-T cho thép đai.",
                 "Tường bao xây gạch không nung dày 200 mm, tường ngăn dày 100 mm."});
    y = heading(c, y, "4. Hệ thống kỹ thuật");
    y = subheading(c, y, "4.1. Điện");
    y = body(c, y,
             "Nguồn điện một pha lấy từ lưới hạ thế khu vực qua công tơ đặt ở mặt tiền. Mỗi tầng có một tủ điện "
             "riêng với áp tô mát chống dòng rò. Hệ pin mặt trời 3 kWp trên mái hòa lưới qua bộ nghịch lưu.");
    y = subheading(c, y, "4.2. Cấp thoát nước");
    y = body(c, y,
             "Nước máy được bơm lên bồn inox 1.500 lít trên mái rồi cấp tự chảy xuống các tầng. Nước mưa thu "
             "qua hai phễu thu trên mái, ống đứng uPVC D90 đi trong hộp kỹ thuật. Nước thải sinh hoạt qua bể "
             "tự hoại ba ngăn trước khi ra cống chung.");
    y = subheading(c, y, "4.3. An toàn cháy");
    y = body(c, y,
             "Mỗi tầng bố trí đầu báo khói và bình chữa cháy xách tay. Ô cửa trên mái tum thang mở ra ngoài, "
             "dùng làm lối thoát nạn thứ hai lên mái.");
    return c.ops();
}

std::string schedules(Fonts& fonts) {
    Canvas c(fonts);
    header_footer(c, 5);
    double y = page_h - 90;
    y = heading(c, y, "5. Vật liệu hoàn thiện");
    y = table(c, y, {120, 347},
              {{"Bộ phận", "Vật liệu"},
               {"Sàn trong nhà", "Gạch granite 600 × 600 mm màu xám nhạt"},
               {"Sàn phòng tắm", "Gạch chống trơn 300 × 300 mm"},
               {"Tường trong", "Bả matit, sơn nước màu trắng ngà"},
               {"Tường ngoài", "Sơn chống thấm màu kem, gạch thông gió"},
               {"Cửa đi, cửa sổ", "Nhôm hệ, kính hộp 5 + 9 + 5 mm"},
               {"Lan can", "Thép sơn tĩnh điện, tay vịn gỗ"}});
    y = heading(c, y, "6. Danh mục bản vẽ");
    std::vector<std::vector<std::string>> rows{{"Số hiệu", "Tên bản vẽ", "Tỷ lệ", "Trang"}};
    // Incremented before use, so the first sheet gets page 6 and the seventh page 12, matching the
    // numbers sheet_frame prints.
    int page = text_page_count;
    for (const auto& s : sheet_list()) rows.push_back({s.number, s.title, s.scale, std::to_string(++page)});
    y = table(c, y, {70, 257, 70, 70}, rows);
    y = body(c, y,
             "Kích thước ghi trên bản vẽ tính bằng milimét, cao độ tính bằng mét. Khi kích thước đo trên bản vẽ "
             "khác kích thước ghi, lấy theo kích thước ghi.");
    return c.ops();
}

} // namespace

std::vector<std::string> text_pages(Fonts& fonts) {
    // A braced list is evaluated left to right, so the pages use the shared fonts in page order.
    // The number of entries must equal text_page_count, on which the sheet numbering depends.
    return {cover(fonts), general(fonts), architecture(fonts), engineering(fonts), schedules(fonts)};
}

} // namespace qm::sample
