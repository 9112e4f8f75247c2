// Pages with the box and rotation oddities real files carry.
#include "qm/fixtures/pdf_builder.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace qm::fixtures {
namespace {

using QOH = QPDFObjectHandle;

// Boxes may name any two opposite corners; this returns lower-left then upper-right, so {612, 792,
// 0, 0} becomes {0, 0, 612, 792}.
std::array<double, 4> normalised(const std::array<double, 4>& b) {
    return {std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]), std::max(b[1], b[3])};
}

// Corners are written in the order given, not normalised, so a reversed box reaches the file
// reversed.
std::string rect_array(const std::array<double, 4>& b) {
    return fmt::format("[{} {} {} {}]", pdf_number(b[0]), pdf_number(b[1]), pdf_number(b[2]), pdf_number(b[3]));
}

std::string fill(Rgb c, double x0, double y0, double x1, double y1) {
    return fmt::format("{} {} {} rg {} {} {} {} re f\n", pdf_number(c.r / 255.0), pdf_number(c.g / 255.0),
                       pdf_number(c.b / 255.0), pdf_number(x0), pdf_number(y0), pdf_number(x1 - x0),
                       pdf_number(y1 - y0));
}

// The whole media box goes black first, then four colours cover the visible box. Black in a
// rendered page therefore means that something outside the crop was shown.
std::string quadrant_content(const OddPage& page) {
    const auto m = normalised(page.media);
    const auto v = visible_box(page);
    // The split is at the middle of the visible box, not of the media box: a crop of {150, 260,
    // 550, 900} is split at 350, 580.
    const double cx = (v[0] + v[2]) / 2, cy = (v[1] + v[3]) / 2;
    std::string s = fill({0, 0, 0}, m[0], m[1], m[2], m[3]);
    s += fill(quadrant_top_left, v[0], cy, cx, v[3]);
    s += fill(quadrant_top_right, cx, cy, v[2], v[3]);
    s += fill(quadrant_bottom_left, v[0], v[1], cx, cy);
    s += fill(quadrant_bottom_right, cx, v[1], v[2], cy);
    return s;
}

} // namespace

// Intersects the two boxes in unturned user space, without applying UserUnit. Media {0, 0, 300,
// 500} with crop {-50, -50, 400, 400} gives {0, 0, 300, 400}. The boxes are expected to overlap.
std::array<double, 4> visible_box(const OddPage& page) {
    auto v = normalised(page.media);
    if (page.crop) {
        const auto c = normalised(*page.crop);
        v = {std::max(v[0], c[0]), std::max(v[1], c[1]), std::min(v[2], c[2]), std::min(v[3], c[3])};
    }
    return v;
}

// Brings the angle into 0 to 359, then rounds to the nearest quarter turn, halves upwards. -90
// gives 270, 450 gives 90, 45 gives 90, and 315 wraps round to 0.
int shown_turn(int rotate) { return (((rotate % 360) + 360) % 360 + 45) / 90 % 4 * 90; }

// Colours come back as seen, in the order top left, top right, bottom left, bottom right. A
// quarter turn clockwise brings the bottom left corner to the top left, hence bl first for 90.
std::array<Rgb, 4> shown_quadrants(int rotate) {
    const Rgb tl = quadrant_top_left, tr = quadrant_top_right, bl = quadrant_bottom_left,
              br = quadrant_bottom_right;
    switch (shown_turn(rotate)) {
    case 90: return {bl, tl, br, tr};
    case 180: return {br, bl, tr, tl};
    case 270: return {tr, br, tl, bl};
    default: return {tl, tr, bl, br};
    }
}

std::string odd_geometry(std::span<const OddPage> pages) {
    PdfBuilder doc;
    QPDF& q = doc.qpdf();
    std::vector<QOH> added;
    for (const auto& p : pages) {
        // The 1 by 1 size is a placeholder that the MediaBox below replaces.
        QOH page = doc.add_page({{1, 1}, 0, quadrant_content(p)});
        page.replaceKey("/MediaBox", QOH::parse(rect_array(p.media)));
        if (p.crop) page.replaceKey("/CropBox", QOH::parse(rect_array(*p.crop)));
        // Rotation is written here as the raw value, such as -90 or 450; rotate_real turns 180
        // into 180.0.
        if (p.rotate != 0)
            page.replaceKey("/Rotate", p.rotate_real ? QOH::newReal(fmt::format("{}.0", p.rotate))
                                                     : QOH::newInteger(p.rotate));
        if (p.user_unit) page.replaceKey("/UserUnit", QOH::newReal(*p.user_unit, 4));
        added.push_back(page);
    }
    // Pages that inherit hang below a Pages node of their own that holds the
    // inherited entries.
    QOH root = q.getRoot().getKey("/Pages");
    std::vector<QOH> kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        QOH page = added[i];
        // Pages that inherit nothing stay directly under the root.
        if (!pages[i].rotate_inherited && !pages[i].media_inherited) {
            kids.push_back(page);
            continue;
        }
        QOH node = q.makeIndirectObject(QOH::parse("<< /Type /Pages /Count 1 >>"));
        for (const char* key : {"/Rotate", "/MediaBox"}) {
            // The second character tells the keys apart: R for /Rotate, otherwise /MediaBox.
            const bool inherit = key[1] == 'R' ? pages[i].rotate_inherited : pages[i].media_inherited;
            if (!inherit) continue;
            // The entry moves to the node and leaves the page, so a reader finds it only by going
            // up through /Parent. A page without the entry gives the node none.
            if (page.hasKey(key)) node.replaceKey(key, page.getKey(key));
            page.removeKey(key);
        }
        node.replaceKey("/Parent", root);
        node.replaceKey("/Kids", QOH::newArray({page}));
        // The page must point to its new node; with the root still as parent, the lookup would
        // miss the inherited entries.
        page.replaceKey("/Parent", node);
        kids.push_back(node);
    }
    root.replaceKey("/Kids", QOH::newArray(kids));
    // /Count is the number of leaf pages, which equals the number of kids here because an added
    // node holds exactly one page.
    root.replaceKey("/Count", QOH::newInteger(static_cast<long long>(pages.size())));
    return doc.write();
}

std::vector<OddPage> odd_geometry_list() {
    std::vector<OddPage> list;
    auto add = [&](std::array<double, 4> media, std::optional<std::array<double, 4>> crop, int rotate,
                   bool rotate_inherited = false, bool media_inherited = false, std::optional<double> user_unit = {},
                   bool rotate_real = false) {
        // The lambda's parameters are in the order of OddPage's fields, which this initialiser
        // relies on.
        list.push_back({media, crop, rotate, rotate_inherited, media_inherited, user_unit, rotate_real});
    };
    add({0, 0, 612, 792}, std::nullopt, 90);
    add({0, 0, 595, 842}, std::nullopt, 180, true);
    add({0, 0, 842, 595}, std::nullopt, 270);
    add({0, 0, 612, 792}, std::nullopt, -90, true, true);
    add({0, 0, 400, 300}, std::nullopt, 450);
    add({100, 200, 712, 992}, std::array<double, 4>{150, 260, 550, 900}, 0);
    add({100, 200, 712, 992}, std::array<double, 4>{150, 260, 550, 900}, 90);
    add({612, 792, 0, 0}, std::nullopt, 0);
    // Reversed crop corners: the visible box is {100, 100, 500, 700}.
    add({0, 0, 612, 792}, std::array<double, 4>{500, 700, 100, 100}, 270);
    // A UserUnit of 2 makes this 300 by 200 page 600 by 400 pt in real size.
    add({0, 0, 300, 200}, std::nullopt, 0, false, false, 2);
    add({0, 0, 10, 20}, std::nullopt, 0);
    add({0, 0, 14400, 7200}, std::nullopt, 90);
    add({0, 0, 300, 500}, std::array<double, 4>{-50, -50, 400, 400}, 0);
    add({0, 0, 400, 300}, std::nullopt, 45);
    add({0, 0, 300, 500}, std::nullopt, 180, true, false, std::nullopt, true);
    return list;
}

std::string odd_geometry() {
    const auto list = odd_geometry_list();
    return odd_geometry(list);
}

} // namespace qm::fixtures
