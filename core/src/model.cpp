/*
 * Implements the editing rules of a project: placing and stacking pages, adding, deleting and
 * reordering marks, cleaning up aspects and crops, and comparing slides. Pages are stacked by a z
 * number, while marks are stacked by their position in the vector, with the back at the beginning.
 * The limit checks are separate queries that the adding functions do not call, so callers ask them
 * first. Text trimming serves to find text marks that hold nothing visible.
 */
#include "qm/core/model.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qm::core {
namespace {

// Indexed by the value of ToolKind in both directions, so the order here must follow the enum.
constexpr std::array<std::string_view, tool_kind_count> kind_names{
    "Select", "Pen", "Highlighter", "Line", "Arrow", "Rect", "Ellipse", "Cloud", "Text", "Note", "Eraser"};

// Raise to lo, then lower to hi; NaN passes through, as the placing rules say.
float clamp_keep_nan(float v, float lo, float hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

Slide& target_slide(Project& project, size_t slide) {
    // A document read from a file may hold no slide; the page then gets one to live on.
    if (project.slides.empty()) project.slides.emplace_back();
    // An index past the end falls back to the last slide instead of failing.
    return slide < project.slides.size() ? project.slides[slide] : project.slides.back();
}

// Gives 0 for a slide without pages.
uint32_t top_z(const Slide& s) {
    uint32_t z = 0;
    for (const auto& p : s.items) z = std::max(z, p.z);
    return z;
}

// One above the top, but never wrapping round to the bottom of the stack.
uint32_t above(uint32_t z) { return z == UINT32_MAX ? z : z + 1; }

} // namespace

// A value outside the table gives an empty view.
std::string_view tool_kind_name(ToolKind kind) {
    auto i = static_cast<size_t>(kind);
    return i < kind_names.size() ? kind_names[i] : std::string_view{};
}

std::optional<ToolKind> tool_kind_from_name(std::string_view name) {
    for (size_t i = 0; i < kind_names.size(); ++i)
        if (kind_names[i] == name) return static_cast<ToolKind>(i);
    return std::nullopt;
}

// Select and Eraser have no entry, so no id leads to them.
std::optional<ToolKind> tool_kind_from_id(std::string_view id) {
    static constexpr std::array<std::pair<std::string_view, ToolKind>, 9> ids{{
        {"pen", ToolKind::Pen},
        {"hi", ToolKind::Highlighter},
        {"line", ToolKind::Line},
        {"arrow", ToolKind::Arrow},
        {"rect", ToolKind::Rect},
        {"ellipse", ToolKind::Ellipse},
        {"cloud", ToolKind::Cloud},
        {"text", ToolKind::Text},
        {"note", ToolKind::Note},
    }};
    for (const auto& [name, kind] : ids)
        if (name == id) return kind;
    return std::nullopt;
}

Project new_project() {
    Project p;
    p.slides.emplace_back();
    return p;
}

float divisor_aspect(float aspect) {
    // Tested first because std::max would hand a NaN straight through: a comparison with NaN is
    // false.
    if (!std::isfinite(aspect)) return fallback_aspect;
    return std::max(aspect, min_divisor_aspect);
}

float clamp_aspect(float aspect) {
    // An infinite aspect takes the fallback too, and does not become 1000.
    if (!std::isfinite(aspect)) return fallback_aspect;
    return std::min(std::max(aspect, 0.05f), 1000.0f);
}

// Each side is made finite and limited first, then opposite sides are scaled down together if
// their sum passes 0.95. Left 0.9 and right 0.6 add up to 1.5, so both shrink by 0.95 / 1.5 to
// about 0.57 and 0.38, which keeps their proportion.
Crop sane_crop(Crop c) {
    static constexpr float max_pair = 0.95f;
    auto side = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, max_pair) : 0.0f; };
    auto pair = [](float& a, float& b) {
        float sum = a + b;
        if (sum > max_pair) {
            float scale = max_pair / sum;
            a *= scale;
            b *= scale;
            // Rounding may leave the sum a hair above the limit.
            if (a + b > max_pair) b = std::max(0.0f, max_pair - a);
        }
    };
    c.left = side(c.left);
    c.right = side(c.right);
    c.top = side(c.top);
    c.bottom = side(c.bottom);
    // Must follow the per-side step: a NaN sum would fail the test in pair and slip through.
    pair(c.left, c.right);
    pair(c.top, c.bottom);
    return c;
}

size_t slide_points(const Slide& slide) {
    size_t n = 0;
    for (const Mark& m : slide.marks) n += m.pts.size();
    return n;
}

// The order of the tests matters. points is compared with the limit before it is subtracted,
// otherwise the unsigned difference would wrap to a huge number and accept the mark. Reaching the
// point limit exactly is allowed.
bool slide_takes_mark(const Slide& slide, size_t points) {
    return slide.marks.size() < max_slide_marks && points <= max_slide_points &&
           slide_points(slide) <= max_slide_points - points;
}

bool slide_takes_page(const Slide& slide) { return slide.items.size() < max_slide_pages; }

size_t project_marks(const Project& project) {
    size_t n = 0;
    for (const Slide& s : project.slides) n += s.marks.size();
    return n;
}

size_t project_pages(const Project& project) {
    size_t n = 0;
    for (const Slide& s : project.slides) n += s.items.size();
    return n;
}

// Counts over all slides; a total equal to the limit still fits.
bool project_takes(const Project& project, size_t marks, size_t pages) {
    return project_marks(project) + marks <= max_project_marks && project_pages(project) + pages <= max_project_pages;
}

uint64_t add_placed_page(Project& project, size_t slide, uint32_t page, float x, float y, float w,
                         float aspect) {
    const bool valid = slide < project.slides.size();
    // This can append a slide, so references into project.slides taken before the call may go
    // stale.
    Slide& s = target_slide(project, slide);
    uint64_t id = project.next_id++;
    // The first page on a slide gets 1 and later ones go above the highest. A page redirected from
    // an index out of range gets 1 as well.
    uint32_t z = (valid && !s.items.empty()) ? above(top_z(s)) : 1;
    PlacedPage p;
    p.id = id;
    p.page = page;
    p.x = clamp_keep_nan(x, 0, page_position_max);
    p.y = clamp_keep_nan(y, 0, page_position_max);
    p.w = clamp_keep_nan(w, page_width_min, page_width_max);
    p.aspect = clamp_aspect(aspect);
    p.crop = Crop{};
    p.z = z;
    s.items.push_back(p);
    return id;
}

std::optional<uint64_t> duplicate_placed_page(Project& project, size_t slide, uint64_t id) {
    if (slide >= project.slides.size()) return std::nullopt;
    Slide& s = project.slides[slide];
    auto it = std::find_if(s.items.begin(), s.items.end(), [&](const PlacedPage& p) { return p.id == id; });
    if (it == s.items.end()) return std::nullopt;
    // Copied by value because push_back may reallocate the items and invalidate the iterator.
    // Crop, width and aspect carry over unchanged.
    PlacedPage copy = *it;
    copy.id = project.next_id++;
    // The small shift keeps the copy from hiding the original, except at the far limit, where the
    // clamp holds it in place.
    copy.x = clamp_keep_nan(copy.x + 2, 0, page_position_max);
    copy.y = clamp_keep_nan(copy.y + 2, 0, page_position_max);
    copy.z = above(top_z(s));
    s.items.push_back(copy);
    return copy.id;
}

uint64_t add_mark(Project& project, size_t slide, Mark mark) {
    uint64_t id = ++project.next_id;
    mark.id = id;
    // Unlike a placed page, a mark for a slide out of range is dropped and not moved to the last
    // slide; an id is returned either way.
    if (slide < project.slides.size()) project.slides[slide].marks.push_back(std::move(mark));
    return id;
}

bool delete_mark(Project& project, size_t slide, uint64_t id) {
    if (slide >= project.slides.size()) return false;
    auto& marks = project.slides[slide].marks;
    auto n = std::erase_if(marks, [&](const Mark& m) { return m.id == id; });
    return n > 0;
}

bool send_mark_to_back(Project& project, size_t slide, uint64_t id) {
    if (slide >= project.slides.size()) return false;
    auto& marks = project.slides[slide].marks;
    auto it = std::find_if(marks.begin(), marks.end(), [&](const Mark& m) { return m.id == id; });
    if (it == marks.end()) return false;
    // Moves one mark to the beginning and shifts those before it up by one, keeping their order:
    // sending C back in A B C D gives C A B D. A mark already at the back also returns true.
    std::rotate(marks.begin(), it, it + 1);
    return true;
}

bool bring_mark_to_front(Project& project, size_t slide, uint64_t id) {
    if (slide >= project.slides.size()) return false;
    auto& marks = project.slides[slide].marks;
    auto it = std::find_if(marks.begin(), marks.end(), [&](const Mark& m) { return m.id == id; });
    if (it == marks.end()) return false;
    // The mirror case: bringing B forward in A B C D gives A C D B.
    std::rotate(it, it + 1, marks.end());
    return true;
}

bool remove_empty_text_marks(Project& project, size_t slide) {
    if (slide >= project.slides.size()) return false;
    return std::erase_if(project.slides[slide].marks, text_mark_is_empty) > 0;
}

namespace {

// The zero-width space U+200B is not in the set, so text made of it alone does not count as empty.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes one UTF-8 character starting at i; malformed bytes count as one non-space unit.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
    len = 1;
    if (b < 0x80) return b;
    // Number of continuation bytes after the lead byte; -1 marks a stray continuation byte or a
    // lead of F8 and above.
    int extra = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return 0xFFFD;
    // The mask keeps the payload bits of the lead byte. For E3 80 80, extra is 2 and the mask
    // 0x0F, leaving 3; two shifts by 6 then give U+3000.
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (cb & 0x3F);
    }
    // Set only on success, so malformed input moves the caller on by a single byte.
    len = static_cast<size_t>(extra) + 1;
    return c;
}

// Start offset of the UTF-8 character that ends just before `end`.
size_t prev_char_start(std::string_view s, size_t end) {
    size_t i = end - 1;
    size_t steps = 0;
    while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
        ++steps;
    }
    return i;
}

} // namespace

// Returns a view into the caller's text, valid only as long as that text lives.
std::string_view trim_unicode_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t len = 1;
        if (!is_white_space(decode_at(text, begin, len))) break;
        begin += len;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = prev_char_start(text, end);
        // With a space followed by a stray 0x80, stepping back from the end would land on the
        // space already trimmed in front.
        if (start < begin) start = begin;
        size_t len = 1;
        char32_t c = decode_at(text, start, len);
        // The character must end exactly at end. In "a", space, 0x80 the step back finds the
        // space, but it ends one byte short, so trimming stops and the stray byte stays.
        if (start + len != end || !is_white_space(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Other kinds never count as empty, whatever their text holds.
bool text_mark_is_empty(const Mark& mark) {
    return is_text_kind(mark.kind) && trim_unicode_space(mark.text).empty();
}

std::vector<Slide> clone_slides(const Project& project) { return project.slides; }

std::vector<Mark> clone_marks(const std::vector<Mark>& marks) { return marks; }

namespace {

bool rgb_equal(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

} // namespace

// Floats are compared exactly. A NaN position, which placing lets through, makes a page differ
// even from its own copy.
bool placed_page_equal(const PlacedPage& a, const PlacedPage& b) {
    return a.id == b.id && a.page == b.page && a.x == b.x && a.y == b.y && a.w == b.w &&
           a.aspect == b.aspect && a.crop.left == b.crop.left && a.crop.right == b.crop.right &&
           a.crop.top == b.crop.top && a.crop.bottom == b.crop.bottom && a.z == b.z;
}

// Sizes are compared first because the loop indexes b.pts by the length of a.pts. A field added to
// Mark needs a test here, or marks that differ only in it will count as equal.
bool mark_equal(const Mark& a, const Mark& b) {
    if (a.id != b.id || a.kind != b.kind || a.pts.size() != b.pts.size()) return false;
    for (size_t i = 0; i < a.pts.size(); ++i)
        if (!(a.pts[i].x == b.pts[i].x && a.pts[i].y == b.pts[i].y)) return false;
    return rgb_equal(a.color, b.color) && a.width == b.width && a.opacity == b.opacity && a.fill == b.fill &&
           rgb_equal(a.fill_color, b.fill_color) && a.dash == b.dash && a.arrows == b.arrows &&
           a.radius == b.radius && a.font_size == b.font_size && a.bold == b.bold && a.text == b.text;
}

// Order counts: the same marks in another order are a different slide, since position sets their
// stacking. Pages are also compared by position, even though z sets theirs.
bool slide_equal(const Slide& a, const Slide& b) {
    if (a.items.size() != b.items.size() || a.marks.size() != b.marks.size()) return false;
    for (size_t i = 0; i < a.items.size(); ++i)
        if (!placed_page_equal(a.items[i], b.items[i])) return false;
    for (size_t i = 0; i < a.marks.size(); ++i)
        if (!mark_equal(a.marks[i], b.marks[i])) return false;
    return true;
}

bool slides_equal(const std::vector<Slide>& a, const std::vector<Slide>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!slide_equal(a[i], b[i])) return false;
    return true;
}

} // namespace qm::core
