/*
 * Builds small PDFs in memory as byte strings, from content-stream operators formatted by hand. A
 * typical maker creates its own builder, adds pages in reading order and calls write() last, so no
 * state passes between makers. Content names fonts and images by resource key, such as /F1 and
 * /Im1, and the page's resources must carry the same key. Coordinates are points from the
 * bottom-left corner, so text near the top is placed by subtracting from the page height. Random
 * data comes from seeded generators, so a failing test can be repeated.
 */
#include "qm/fixtures/pdf_builder.hpp"

#include "qm/platform/atomic_file.hpp"

#include <fmt/format.h>
#include <random>

namespace qm::fixtures {
namespace {
using Doc = PdfBuilder;
std::string num(double v) { return pdf_number(v); }
std::string literal(std::string_view t) { return pdf_literal(t); }
} // namespace

std::vector<PageSize> mixed_size_list() { return {a4, letter, a4_landscape, tiny, huge}; }

std::string build_pdf(std::span<const PageSpec> specs) {
    Doc doc;
    for (const auto& spec : specs) doc.add_page(spec);
    return doc.write();
}

namespace {

// The baseline starts 36 pt from the left and 36 pt below the top: a page 792 high gets y = 756.
// On a page less than 36 high y turns negative and the text lies outside it.
std::string page_number_content(int n, PageSize size) {
    return fmt::format("BT /F1 12 Tf 36 {} Td {} Tj ET\n", num(size.height - 36), literal(fmt::format("Page {}", n)));
}

std::string numbered_pages_doc(int count, PageSize size, const std::optional<Encryption>& enc) {
    Doc doc;
    for (int i = 1; i <= count; ++i) doc.add_page({size, 0, page_number_content(i, size)});
    return doc.write(enc);
}

} // namespace

std::string pages(int count, PageSize size, bool numbered) {
    Doc doc;
    for (int i = 1; i <= count; ++i) doc.add_page({size, 0, numbered ? page_number_content(i, size) : ""});
    return doc.write();
}

// Numbers follow the position in the span, starting at 1, so pages of equal size can still be told
// apart.
std::string pages(std::span<const PageSize> sizes, bool numbered) {
    Doc doc;
    int i = 0;
    for (auto size : sizes) {
        ++i;
        doc.add_page({size, 0, numbered ? page_number_content(i, size) : ""});
    }
    return doc.write();
}

std::string mixed_sizes() {
    auto sizes = mixed_size_list();
    return pages(std::span<const PageSize>(sizes));
}

// The text is placed for the unturned page, so it turns along with the page when shown.
std::string rotated(int rotate, PageSize size) {
    Doc doc;
    doc.add_page({size, rotate, page_number_content(1, size)});
    return doc.write();
}

// White goes down first because later fills cover earlier ones. The rectangle's position is in
// unturned page space.
std::string coloured_rect(const ColouredRect& r, int rotate) {
    std::string content = fmt::format("1 1 1 rg 0 0 {} {} re f\n", num(r.page.width), num(r.page.height));
    content += fmt::format("{} {} {} rg {} {} {} {} re f\n", num(r.colour.r / 255.0), num(r.colour.g / 255.0),
                           num(r.colour.b / 255.0), num(r.x), num(r.y), num(r.width), num(r.height));
    Doc doc;
    doc.add_page({r.page, rotate, content});
    return doc.write();
}

std::string flat_colour_pages(std::span<const Rgb> colours, PageSize size) {
    Doc doc;
    for (const Rgb& c : colours)
        doc.add_page({size, 0,
                      fmt::format("{} {} {} rg 0 0 {} {} re f\n", num(c.r / 255.0), num(c.g / 255.0),
                                  num(c.b / 255.0), num(size.width), num(size.height))});
    return doc.write();
}

// The square spans 50 to 350 on both axes whatever the page size, so a page smaller than 350 pt
// clips it.
std::string blue_square_pages(int count, PageSize size) {
    Doc doc;
    for (int i = 0; i < count; ++i)
        doc.add_page({size, 0, "0 0 1 rg 50 50 300 300 re f"});
    return doc.write();
}

std::string thin_paths(int count, PageSize size, double line_width) {
    // Width and colour stay in force once set, so the loop needs to emit path operators only.
    std::string content = fmt::format("{} w 0 G\n", num(line_width));
    // A grid with a 4 pt pitch inside a 20 pt margin; rows wrap when a page fills
    // (the same cell is reused, which keeps every object on the page).
    int cols = std::max(1, static_cast<int>((size.width - 40) / 4));
    // The minimum of one keeps the modulo and division below from hitting zero on pages under 44
    // pt. A 612 by 792 page gives 143 columns and 188 rows, so path 26884 lands on the first cell
    // again.
    int rows = std::max(1, static_cast<int>((size.height - 40) / 4));
    for (int i = 0; i < count; ++i) {
        int cell = i % (cols * rows);
        double x = 20 + (cell % cols) * 4.0;
        double y = size.height - 20 - (cell / cols) * 4.0;
        // A separate S per stroke makes these individual painted paths instead of one path with
        // many segments.
        content += fmt::format("{} {} m {} {} l S\n", num(x), num(y), num(x + 2), num(y - 1));
    }
    Doc doc;
    doc.add_page({size, 0, content});
    return doc.write();
}

namespace {
// Each line has its own BT and ET, which resets the text position, so Td takes absolute
// coordinates. Nothing wraps or breaks pages: with top = 72 on a page 792 high the baselines run
// 720, 706 and so on, and the 53rd line falls at -8, below the page.
std::string text_lines_content(std::span<const std::string> lines, PageSize size, double top) {
    std::string content = "0 g\n";
    double y = size.height - top;
    for (const auto& line : lines) {
        content += fmt::format("BT /F1 12 Tf 72 {} Td {} Tj ET\n", num(y), literal(line));
        y -= 14;
    }
    return content;
}

std::vector<std::string> sample_lines() {
    return {"Quillmere test page", "The quick brown fox jumps over the lazy dog.",
            "0123456789 (parentheses) and \\backslash", "Last line."};
}

// Rows run from the top down with three bytes per pixel. Red rises from left to right and green
// from top to bottom, so a flipped or mirrored image shows in its colours. A width of 5 gives reds
// 0, 63, 127, 191, 255; a width or height of 1 takes 0 to avoid dividing by zero.
std::string gradient_pixels(int w, int h) {
    std::string px(static_cast<size_t>(w) * h * 3, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t o = (static_cast<size_t>(y) * w + x) * 3;
            px[o] = static_cast<char>(w > 1 ? x * 255 / (w - 1) : 0);
            px[o + 1] = static_cast<char>(h > 1 ? y * 255 / (h - 1) : 0);
            px[o + 2] = static_cast<char>(128);
        }
    return px;
}

// An image fills the unit square, so the matrix scales it to width by height and moves its
// lower-left corner to x, y. The q and Q pair keeps that matrix from affecting later content.
std::string image_content(const ImagePlacement& p) {
    return fmt::format("q {} 0 0 {} {} {} cm /Im1 Do Q\n", num(p.width), num(p.height), num(p.x), num(p.y));
}

QPDFObjectHandle xobject_resources(QPDFObjectHandle image) {
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im1", image);
    auto res = QPDFObjectHandle::newDictionary();
    res.replaceKey("/XObject", xobjects);
    return res;
}
} // namespace

std::string text_page(std::span<const std::string> lines, PageSize size) {
    Doc doc;
    doc.add_page({size, 0, text_lines_content(lines, size, 72)});
    return doc.write();
}

std::string text_page() {
    auto lines = sample_lines();
    return text_page(std::span<const std::string>(lines));
}

// The image object belongs to this builder's QPDF, so it must come from the same builder as the
// page that uses it.
std::string image_page(const ImagePlacement& p) {
    Doc doc;
    auto image = doc.rgb_image(p.pixels_wide, p.pixels_high, gradient_pixels(p.pixels_wide, p.pixels_high));
    doc.add_page({p.page, 0, image_content(p)}, xobject_resources(image));
    return doc.write();
}

// The image is drawn after the text and covers it wherever the two overlap.
std::string text_and_image_page() {
    Doc doc;
    ImagePlacement p = default_image;
    auto image = doc.rgb_image(p.pixels_wide, p.pixels_high, gradient_pixels(p.pixels_wide, p.pixels_high));
    auto lines = sample_lines();
    doc.add_page({p.page, 0, text_lines_content(lines, p.page, 72) + image_content(p)}, xobject_resources(image));
    return doc.write();
}

std::string noise_page(uint32_t seed, int w, int h) {
    std::mt19937 rng(seed);
    std::string px(static_cast<size_t>(w) * h * 3, '\0');
    // One draw per byte keeps the pixels fixed for a seed. Noise hardly compresses, so the file
    // size grows with w * h * 3.
    for (auto& c : px) c = static_cast<char>(rng() & 0xff);
    Doc doc;
    auto image = doc.rgb_image(w, h, std::move(px));
    doc.add_page({a4, 0, fmt::format("q {} 0 0 {} 0 0 cm /Im1 Do Q\n", num(a4.width), num(a4.height))},
                 xobject_resources(image));
    return doc.write();
}

std::string annotated_page() {
    Doc doc;
    auto page = doc.add_page({a4, 0, ""});
    double w = annot_x1 - annot_x0, h = annot_y1 - annot_y0;
    // The appearance draws from its own origin, and its BBox of w by h is mapped onto the
    // annotation's Rect. The page content is blank, so any colour seen comes from the annotation.
    auto ap = QPDFObjectHandle::newStream(
        &doc.qpdf(), fmt::format("{} {} {} rg 0 0 {} {} re f\n", num(annot_colour.r / 255.0), num(annot_colour.g / 255.0),
                                 num(annot_colour.b / 255.0), num(w), num(h)));
    ap.replaceDict(QPDFObjectHandle::parse(
        fmt::format("<< /Type /XObject /Subtype /Form /BBox [0 0 {} {}] >>", num(w), num(h))));
    auto annot = QPDFObjectHandle::parse(
        fmt::format("<< /Type /Annot /Subtype /Square /Rect [{} {} {} {}] /F 4 /C [0 0 1] /IC [0 0 1] "
                    "/Border [0 0 0] >>",
                    num(annot_x0), num(annot_y0), num(annot_x1), num(annot_y1)));
    auto appearance = QPDFObjectHandle::newDictionary();
    appearance.replaceKey("/N", ap);
    annot.replaceKey("/AP", appearance);
    annot.replaceKey("/P", page);
    auto annots = QPDFObjectHandle::newArray();
    annots.appendItem(doc.qpdf().makeIndirectObject(annot));
    page.replaceKey("/Annots", annots);
    return doc.write();
}

std::string user_password_encrypted(int page_count, Cipher cipher) {
    return numbered_pages_doc(page_count, a4,
                              Encryption{std::string(user_password), std::string(owner_password), cipher});
}

// Sets restricted, which user_password_encrypted() leaves at its default of false.
std::string owner_password_only(int page_count, Cipher cipher) {
    return numbered_pages_doc(page_count, a4, Encryption{"", std::string(owner_password), cipher, true});
}

std::string empty_file() { return {}; }

std::string five_bytes() { return "%PDF-"; }

std::string garbage(uint32_t seed, size_t size) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    // The first byte is overwritten only after the loop, so the other bytes depend on the seed
    // alone.
    for (auto& c : out) c = static_cast<char>(rng() & 0xff);
    // Never start like a PDF by chance.
    if (!out.empty()) out[0] = 'G';
    return out;
}

// Half the bytes keep the header but lose the end of the file, where a reader looks for startxref.
std::string truncated() {
    auto good = pages(3);
    return good.substr(0, good.size() / 2);
}

std::expected<void, std::string> write_pdf(const std::filesystem::path& path, std::string_view bytes) {
    return qm::platform::write_file_atomic(path, bytes);
}

} // namespace qm::fixtures
