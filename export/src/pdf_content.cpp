/*
 * Turns marks and placed pages into PDF content operators and writes such operators as text. The
 * append functions and write_mark_operators add ContentOp values to a list, which encode_content
 * then serialises. Mark points are percentages of the page measured from its top-left corner; they
 * are mapped here to page units with y growing upward. MarkWriterState passes from mark to mark,
 * so marks of equal opacity share one graphics state. Marks and page frames are built aside and
 * tested for NaN and infinity before they are added, so a broken one is dropped whole and leaves
 * no q without its Q.
 */
#include "qm/export/pdf_content.hpp"

#include "qm/core/geometry.hpp"
#include "qm/export/text_fonts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm::exporter {
namespace {

void write_operand(std::string& out, const Operand& o);

// A stack of open parentheses finds the pairs: a ')' closes the latest '(' still waiting. In
// "a)(b)" the first ')' meets an empty stack and gets a backslash, while "(b)" stays, giving
// "a\)(b)".
std::string escape_literal(const std::string& s) {
    // Parentheses with a partner stay as they are; the others get a backslash.
    std::vector<bool> paired(s.size(), false);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '(') open.push_back(i);
        else if (s[i] == ')' && !open.empty()) {
            paired[open.back()] = paired[i] = true;
            open.pop_back();
        }
    }
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') out += "\\\\";
        else if (c == '\r') out += "\\r";
        else if ((c == '(' || c == ')') && !paired[i]) out += std::string("\\") + c;
        else out += c;
    }
    return out;
}

// Arrays recurse, so they can be nested. Names are written byte for byte after the slash, so they
// must hold no spaces or delimiters.
void write_operand(std::string& out, const Operand& o) {
    switch (o.kind) {
    case Operand::Kind::integer: out += std::to_string(o.integer); break;
    case Operand::Kind::real: out += encode_real(o.real); break;
    case Operand::Kind::name: out += "/" + o.bytes; break;
    case Operand::Kind::literal: out += "(" + escape_literal(o.bytes) + ")"; break;
    case Operand::Kind::hex: {
        out += "<";
        // Read as unsigned, so byte 0xE9 gives "e9"; as a signed char it could be a negative
        // number.
        for (unsigned char c : o.bytes) out += fmt::format("{:02x}", c);
        out += ">";
        break;
    }
    case Operand::Kind::array: {
        out += "[";
        for (std::size_t i = 0; i < o.elements.size(); ++i) {
            if (i) out += " ";
            write_operand(out, o.elements[i]);
        }
        out += "]";
        break;
    }
    }
}

// Goes into arrays, so that a dash pattern is tested too. This has to run before serialising,
// because encode_real turns a bad value into 0 and would hide it.
bool finite_operands(const std::vector<Operand>& operands) {
    for (const auto& o : operands) {
        if (o.kind == Operand::Kind::real && !std::isfinite(o.real)) return false;
        if (o.kind == Operand::Kind::array && !finite_operands(o.elements)) return false;
    }
    return true;
}

ContentOp op(std::string name, std::vector<Operand> operands = {}) { return {std::move(operands), std::move(name)}; }

// Strokes end and turn round, as on the screen and in the image export, which
// stamp discs along them: PDF's default square ends and mitred corners put
// spikes on a pen's sharp turns.
void round_ends(ContentOps& ops) {
    // J sets the line cap and j the join, with 1 for round. Both belong to the graphics state, so
    // the Q at the end of the mark undoes them.
    ops.push_back(op("J", {Operand::i(1)}));
    ops.push_back(op("j", {Operand::i(1)}));
}
Operand R(float v) { return Operand::r(v); }
std::vector<Operand> rgb(const core::Rgb& c) { return {R(c.r), R(c.g), R(c.b)}; }

// Bounds in page units with y growing upward, so top is the larger y and bottom the smaller.
struct Box {
    float left, right, top, bottom, width, height;
};

// Takes the extremes of the points, so their order doesn't matter. On a 600 x 800 page, (10, 20)
// and (30, 50) give left 60, right 180, top 640, bottom 400, width 120 and height 240. With no
// points the box is empty and sits at the page's top-left corner.
Box page_box(const std::vector<core::Point>& pts, float W, float H) {
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!pts.empty()) {
        x0 = x1 = pts[0].x;
        y0 = y1 = pts[0].y;
        for (const auto& p : pts) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
    }
    return {x0 * W / 100, x1 * W / 100, H - y0 * H / 100, H - y1 * H / 100, (x1 - x0) * W / 100, (y1 - y0) * H / 100};
}

// Words split at every space; consecutive spaces give empty words.
std::vector<std::u32string> words_of(const std::u32string& text) {
    // Starts with one empty word so that back() is valid; empty text therefore gives a single
    // empty word.
    std::vector<std::u32string> words(1);
    for (char32_t c : text) {
        if (c == U' ') words.emplace_back();
        else words.back() += c;
    }
    return words;
}

// Fills each line greedily. A word wider than max_width is not split but gets a line to itself. An
// empty line counts as not begun, so empty words at its start vanish: leading spaces are dropped,
// while double spaces inside a line are kept.
std::vector<std::u32string> break_lines(const std::vector<std::u32string>& words, float max_width,
                                        const std::function<float(const std::u32string&)>& width) {
    std::vector<std::u32string> lines;
    std::u32string line;
    const float space = width(U" ");
    for (const auto& w : words) {
        if (line.empty()) {
            line = w;
        } else if (width(line) + space + width(w) > max_width) {
            lines.push_back(line);
            line = w;
        } else {
            line += U' ';
            line += w;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The same greedy filling, measured in characters. With max_chars 8, "one two three" gives "one
// two" (7 characters) and "three", since all three words would make 13.
std::vector<std::u32string> break_lines_by_count(const std::vector<std::u32string>& words, float max_chars) {
    std::vector<std::u32string> lines;
    std::u32string line;
    for (const auto& w : words) {
        std::u32string candidate = line.empty() ? w : line + U' ' + w;
        // The test for an empty line lets an overlong word through whole and keeps empty lines out
        // of the result.
        if (static_cast<float>(candidate.size()) > max_chars && !line.empty()) {
            lines.push_back(line);
            line = w;
        } else {
            line = std::move(candidate);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Wraps the text, encodes each line as one string operand, then draws the lines downward from the
// top of the box. With embedded fonts, wrapping uses the glyphs' own advances and the strings hold
// glyph ids; otherwise widths are estimated and the strings hold single bytes.
void append_text(ContentOps& ops, const core::Mark& mark, const Box& box, float s, const core::Rgb& colour,
                 float max_width, MarkWriterState& state) {
    const float fs = std::max(mark.font_size * s, 6.0f);
    const std::string font_name = mark.bold ? "F2" : "F1";
    const auto words = words_of(decode_utf8(mark.text));
    std::vector<Operand> strings;
    if (state.embedded_fonts) {
        const PdfTextFace& face = (*state.embedded_fonts)[mark.bold ? 1 : 0];
        // A font that states 0 units per em counts as 1, which avoids a division by zero.
        const float upem = face.font->units_per_em ? face.font->units_per_em : 1.0f;
        auto char_width = [&](char32_t c) {
            // Font units to page units: an advance of 500 in a 1000-unit font at size 12 is 6.
            return static_cast<float>(glyph_advance(*face.font, glyph_for_char(*face.font, c))) / upem * fs;
        };
        auto width = [&](const std::u32string& w) {
            float sum = 0;
            for (char32_t c : w) sum += char_width(c);
            return sum;
        };
        for (const auto& line : break_lines(words, max_width, width)) {
            std::string bytes;
            for (char32_t c : line) {
                std::uint16_t g = glyph_for_char(*face.font, c);
                // Glyph 0 means the font has no glyph for the character, so a question mark is
                // drawn instead.
                if (g == 0) g = glyph_for_char(*face.font, U'?');
                // Two bytes per glyph, high byte first: glyph 291 is 0x0123 and comes out as
                // <0123>.
                bytes += static_cast<char>(g >> 8);
                bytes += static_cast<char>(g & 0xFF);
                // Noted after the swap above, so the set holds the glyphs really written, the
                // question mark included.
                if (face.used_glyphs) face.used_glyphs->insert(g);
            }
            strings.push_back(Operand::hex(std::move(bytes)));
        }
    } else {
        // Takes a character as 0.55 of the font size wide, with at least 4 to a line. A width of
        // 120 at size 12 gives 120 / 6.6 = 18.18, cut to 18. An infinite width stays infinite and
        // means no wrapping.
        const float chars = std::isinf(max_width) ? max_width : std::max(max_width / (0.55f * fs), 4.0f);
        for (const auto& line : break_lines_by_count(words, std::isinf(chars) ? chars : std::trunc(chars))) {
            std::string bytes;
            for (char32_t c : line) bytes += encode_fallback_char(c);
            strings.push_back(Operand::lit(std::move(bytes)));
        }
    }
    // First baseline: one font size plus a margin of 4 * s below the top. With top 640, size 12
    // and s 1 it is 624, and the next line is 16.2 lower at 607.8.
    float y = box.top - fs - 4 * s;
    for (auto& str : strings) {
        // BT resets the text position, so with a block for each line Td takes page coordinates
        // rather than an offset from the line before.
        ops.push_back(op("BT"));
        ops.push_back(op("rg", rgb(colour)));
        ops.push_back(op("Tf", {Operand::n(font_name), R(fs)}));
        ops.push_back(op("Td", {R(box.left + 6 * s), R(y)}));
        ops.push_back(op("Tj", {std::move(str)}));
        ops.push_back(op("ET"));
        y = y - 1.35f * fs;
    }
}

// A filled head at `tip` along the shaft from `from`, in page units: the
// shaft as drawn decides the direction, whatever the page's aspect.
void append_head(ContentOps& ops, core::Point from, core::Point tip, float e, float W, float H) {
    // Here y still grows downward, as in the marks; it is flipped only as each corner is written.
    auto to_px = [&](core::Point p) { return core::Point{p.x * W / 100, p.y * H / 100}; };
    const auto head = core::arrow_head(to_px(from), to_px(tip), e);
    ops.push_back(op("m", {R(head.tip.x), R(H - head.tip.y)}));
    ops.push_back(op("l", {R(head.left.x), R(H - head.left.y)}));
    ops.push_back(op("l", {R(head.right.x), R(H - head.right.y)}));
    ops.push_back(op("h"));
    // Paints with the current fill colour, so the caller must set rg first.
    ops.push_back(op("f"));
}

} // namespace

// PDF numbers have no exponent form, hence the fixed format. Without a precision, to_chars gives
// the fewest digits that read back as the same float, and it ignores the locale: 0.1f becomes
// "0.1".
std::string encode_real(float v) {
    if (!std::isfinite(v)) return "0";  // never "nan" or "inf" in a stream
    // The largest floats need 39 digits and a sign, and the tiniest about 50 characters, so the
    // conversion fits.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// PDF puts operands before their operator, so "w" with 2.5 becomes "2.5 w". Operators are parted
// by newlines, with none after the last.
std::string encode_content(const ContentOps& ops) {
    std::string out;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (i) out += '\n';
        for (const auto& o : ops[i].operands) {
            write_operand(out, o);
            out += ' ';
        }
        out += ops[i].op;
    }
    return out;
}

// Gives left, bottom, right, top, whichever corners the boxes name. Media 0 0 600 800 with crop 50
// 50 700 700 gives 50 50 600 700. When the two lie apart the cut comes out reversed and is put in
// order: media 0 to 600 with crop 700 to 800 gives 600 to 700.
std::optional<std::array<float, 4>> shown_page_box(std::optional<std::array<float, 4>> media,
                                                   std::optional<std::array<float, 4>> crop) {
    if (!media && !crop) return std::nullopt;
    auto normalised = [](const std::array<float, 4>& b) {
        return std::array<float, 4>{std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]),
                                    std::max(b[1], b[3])};
    };
    // NaN compares false both ways, so a box holding one is empty too.
    auto empty = [](const std::array<float, 4>& b) { return !(b[0] < b[2]) || !(b[1] < b[3]); };
    // US Letter in points. It stands in for an empty media box, and a usable crop box is then cut
    // to it.
    std::array<float, 4> box{0, 0, 612, 792};
    if (media && !empty(normalised(*media))) box = normalised(*media);
    if (crop && !empty(normalised(*crop))) {
        const auto c = normalised(*crop);
        // A crop box off the media box leaves the strip between them, as the
        // engine takes it.
        if (media)
            box = normalised({std::max(box[0], c[0]), std::max(box[1], c[1]), std::min(box[2], c[2]),
                              std::min(box[3], c[3])});
        else
            box = c;  // no media box to cut it to
    }
    return box;
}

// Rounds to the nearest quarter turn from 0 to 270. The second remainder is for negative angles:
// -90 becomes 270. 45 rounds up to 90, and 350 gives 395 / 90 = 4, which wraps to 0.
int shown_rotation(long long rotate) {
    const long long r = ((rotate % 360) + 360) % 360;
    return static_cast<int>((r + 45) / 90 % 4 * 90);
}

namespace {

// A placed page's frame on a W x H page, as x, y (from the bottom), width and height.
struct FrameRect {
    float x, y, w, h;
};

// page.y is the top edge measured downward, so the height is taken off as well to reach the
// bottom. On a 600 x 800 page, x 10, y 25, w 50 and aspect 0.75 give 60, 200, 300, 400.
FrameRect frame_rect(const core::PlacedPage& page, float W, float H) {
    const float w = page.w * W / 100;
    // An aspect of 0 gives no finite height here, and the callers' finite check then drops the
    // page.
    const float h = std::max(w / page.aspect, 0.001f);
    return {page.x * W / 100, H - page.y * H / 100 - h, w, h};
}

} // namespace

// Clips to the frame and scales the uncropped bw x bh page so that its visible part fills it. The
// returned operators leave a q open, which the caller must close with Q after drawing.
std::optional<ContentOps> placed_page_frame(const core::PlacedPage& page, float bw, float bh, float W, float H) {
    const auto [px, py, dw, dh] = frame_rect(page, W, H);
    // Crop values are fractions of the page: 600 wide with 0.25 off both sides leaves 300. The
    // floor keeps a crop that takes everything from causing a division by zero.
    const float vw = std::max(bw * (1 - page.crop.left - page.crop.right), 0.001f);
    const float vh = std::max(bh * (1 - page.crop.top - page.crop.bottom), 0.001f);
    const float sx = dw / vw, sy = dh / vh;
    // Moves the origin so that the left crop edge lands on px. With bw 600, crop 0.25 and sx 0.5
    // the shift is 75 to the left, and the clip hides that strip.
    const float ex = px - page.crop.left * bw * sx;
    const float fy = py - page.crop.bottom * bh * sy;
    // The clip rectangle is in page units, so it must come before cm changes the coordinates. The
    // n ends the path without painting it.
    ContentOps frame{op("q"), op("re", {R(px), R(py), R(dw), R(dh)}), op("W"), op("n"),
                     op("cm", {R(sx), Operand::i(0), Operand::i(0), R(sy), R(ex), R(fy)})};
    for (const auto& o : frame)
        if (!finite_operands(o.operands)) return std::nullopt;  // a broken frame draws nothing
    return frame;
}

// A broken frame returns before Do and Q, so nothing is left unbalanced. The page's resources must
// list the form under form_name.
void append_placed_page(ContentOps& ops, const core::PlacedPage& page, const std::string& form_name, float bw,
                        float bh, float W, float H) {
    auto frame = placed_page_frame(page, bw, bh, W, H);
    if (!frame) return;
    ops.insert(ops.end(), frame->begin(), frame->end());
    ops.push_back(op("Do", {Operand::n(form_name)}));
    ops.push_back(op("Q"));
}

// Paints white over the frame that frame_rect also gives the placed page, so the edges agree. It
// has to be appended before the page, or it would cover it.
void append_page_backing(ContentOps& ops, const core::PlacedPage& page, float W, float H) {
    const auto [px, py, dw, dh] = frame_rect(page, W, H);
    const auto rect = std::vector<Operand>{R(px), R(py), R(dw), R(dh)};
    if (!finite_operands(rect)) return;
    ops.push_back(op("q"));
    ops.push_back(op("rg", {Operand::i(1), Operand::i(1), Operand::i(1)}));
    ops.push_back(op("re", rect));
    ops.push_back(op("f"));
    ops.push_back(op("Q"));
}

// Four curves, one for each quarter, from the rightmost point and back to it. Only the path is
// built, and painting uses it up, so a filled and outlined ellipse needs two calls.
void append_ellipse_path(ContentOps& ops, float cx, float cy, float rx, float ry) {
    // Handle length as a share of the radius, at which a cubic curve comes very close to a quarter
    // circle.
    const float k = 0.5523f;
    ops.push_back(op("m", {R(cx + rx), R(cy)}));
    ops.push_back(op("c", {R(cx + rx), R(cy + k * ry), R(cx + k * rx), R(cy + ry), R(cx), R(cy + ry)}));
    ops.push_back(op("c", {R(cx - k * rx), R(cy + ry), R(cx - rx), R(cy + k * ry), R(cx - rx), R(cy)}));
    ops.push_back(op("c", {R(cx - rx), R(cy - k * ry), R(cx - k * rx), R(cy - ry), R(cx), R(cy - ry)}));
    ops.push_back(op("c", {R(cx + k * rx), R(cy - ry), R(cx + rx), R(cy - k * ry), R(cx + rx), R(cy)}));
}

// Gives whole percents from 10 to 100, which serve as keys for shared states: 0.426 gives 43 and
// 0.02 gives 10. NaN counts as opaque and is caught first, since clamp would let it through to the
// integer cast.
std::uint32_t opacity_percent(float opacity) {
    const float clamped = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.1f, 1.0f);
    const float p = std::round(clamped * 100);
    return static_cast<std::uint32_t>(std::clamp(p, 10.0f, 100.0f));
}

// Characters below 256 become the byte of the same value, so U+00E9 is kept as 0xE9; the others
// turn into a question mark.
std::string encode_fallback_char(char32_t c) { return c < 256 ? std::string(1, static_cast<char>(c)) : "?"; }

// Builds the mark in its own list, then copies it to out if its numbers are finite. W and H are
// the page size, and s scales line widths, dashes and font sizes. Each call adds a name to
// state_names, even for a mark that draws nothing, so names repeat when marks share an opacity.
void write_mark_operators(ContentOps& out, const core::Mark& mark, float W, float H, float s, MarkWriterState& state,
                          std::vector<std::string>& state_names) {
    const std::uint32_t percent = opacity_percent(mark.opacity);
    auto found = state.opacity_states.find(percent);
    // The first mark of a percentage makes the state and later ones reuse it: 0.5 and 0.504 both
    // give 50. Without a callback the name is still handed out, with object number 0.
    if (found == state.opacity_states.end()) {
        const std::string name = fmt::format("GS{}", state.next_state_number++);
        const int object = state.add_opacity_state ? state.add_opacity_state(percent) : 0;
        found = state.opacity_states.emplace(percent, std::pair{name, object}).first;
    }
    const std::string& gs = found->second.first;
    state_names.push_back(gs);

    using core::ToolKind;
    ContentOps ops;
    const float line_width = std::max(mark.width * s, 0.4f);
    const auto& pts = mark.pts;
    auto X = [&](const core::Point& p) { return p.x * W / 100; };
    auto Y = [&](const core::Point& p) { return H - p.y * H / 100; };
    const Box box = page_box(pts, W, H);
    switch (mark.kind) {
    case ToolKind::Pen:
    case ToolKind::Highlighter:
    case ToolKind::Line:
    case ToolKind::Arrow: {
        // A path needs two points, so a single tap draws nothing.
        if (pts.size() < 2) break;
        ops.push_back(op("q"));
        ops.push_back(op("gs", {Operand::n(gs)}));
        ops.push_back(op("RG", rgb(mark.color)));
        ops.push_back(op("w", {R(line_width)}));
        round_ends(ops);
        // Highlighters are never dashed, as in the raster export.
        if (mark.kind != ToolKind::Highlighter) {
            // On and off lengths grow with s; other dash values leave the line solid. Round caps
            // lengthen each dash by half the line width at both ends, so the gaps look shorter
            // than the numbers say.
            if (mark.dash == 1) ops.push_back(op("d", {Operand::arr({R(7 * s), R(5 * s)}), Operand::i(0)}));
            else if (mark.dash == 2) ops.push_back(op("d", {Operand::arr({R(1.2f * s), R(4.5f * s)}), Operand::i(0)}));
        }
        ops.push_back(op("m", {R(X(pts[0])), R(Y(pts[0]))}));
        for (std::size_t i = 1; i < pts.size(); ++i) ops.push_back(op("l", {R(X(pts[i])), R(Y(pts[i]))}));
        ops.push_back(op("S"));
        if (mark.kind == ToolKind::Line || mark.kind == ToolKind::Arrow) {
            ops.push_back(op("rg", rgb(mark.color)));
            // Grows with the line but not below 8 * s: width 2 gives 5 and is raised to 8, width 4
            // gives 10.
            const float e = std::max(mark.width * 2.5f, 8.0f) * s;
            // 0 means no heads, 1 a head at the last point, and other values heads at both ends.
            // Each takes its direction from the neighbouring point.
            if (mark.arrows != 0) append_head(ops, pts[pts.size() - 2], pts.back(), e, W, H);
            if (mark.arrows != 0 && mark.arrows != 1) append_head(ops, pts[1], pts[0], e, W, H);
        }
        ops.push_back(op("Q"));
        break;
    }
    case ToolKind::Rect:
        ops.push_back(op("q"));
        ops.push_back(op("gs", {Operand::n(gs)}));
        // The fill goes first so that the outline lies over its edge. Painting uses up the path,
        // so the rectangle is given again for the stroke.
        if (mark.fill) {
            ops.push_back(op("rg", rgb(mark.fill_color)));
            ops.push_back(op("re", {R(box.left), R(box.bottom), R(box.width), R(box.height)}));
            ops.push_back(op("f"));
        }
        ops.push_back(op("RG", rgb(mark.color)));
        ops.push_back(op("w", {R(line_width)}));
        round_ends(ops);
        ops.push_back(op("re", {R(box.left), R(box.bottom), R(box.width), R(box.height)}));
        ops.push_back(op("S"));
        ops.push_back(op("Q"));
        break;
    case ToolKind::Ellipse: {
        const float cx = box.left + box.width / 2, cy = box.top - box.height / 2;
        // The smallest radius keeps an ellipse with no width or height from vanishing.
        const float rx = std::max(box.width / 2, 0.5f), ry = std::max(box.height / 2, 0.5f);
        ops.push_back(op("q"));
        ops.push_back(op("gs", {Operand::n(gs)}));
        if (mark.fill) {
            ops.push_back(op("rg", rgb(mark.fill_color)));
            append_ellipse_path(ops, cx, cy, rx, ry);
            ops.push_back(op("f"));
        }
        ops.push_back(op("RG", rgb(mark.color)));
        ops.push_back(op("w", {R(line_width)}));
        round_ends(ops);
        append_ellipse_path(ops, cx, cy, rx, ry);
        ops.push_back(op("S"));
        ops.push_back(op("Q"));
        break;
    }
    case ToolKind::Cloud: {
        ops.push_back(op("q"));
        ops.push_back(op("gs", {Operand::n(gs)}));
        ops.push_back(op("RG", rgb(mark.color)));
        ops.push_back(op("w", {R(line_width)}));
        round_ends(ops);
        const auto bumps = core::cloud_outline(box.width, box.height, mark.radius, W / 960);
        bool first = true;
        for (const auto& b : bumps) {
            // Cuts each curve into 8 straight pieces. The end point at t = 1 is left out, because
            // the line runs on to the next curve's start, or h closes it after the last.
            for (int j = 0; j < 8; ++j) {
                const float t = static_cast<float>(j) / 8, u = 1 - t;
                // Cubic Bézier weights, which add up to 1: at t = 0.5 they are 0.125, 0.375, 0.375
                // and 0.125.
                const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
                const float px = w0 * b.start.x + w1 * b.control1.x + w2 * b.control2.x + w3 * b.end.x;
                const float py = w0 * b.start.y + w1 * b.control1.y + w2 * b.control2.y + w3 * b.end.y;
                // The outline runs downward from the box's top-left corner.
                ops.push_back(op(first ? "m" : "l", {R(box.left + px), R(box.top - py)}));
                first = false;
            }
        }
        ops.push_back(op("h"));
        ops.push_back(op("S"));
        ops.push_back(op("Q"));
        break;
    }
    case ToolKind::Text:
    case ToolKind::Note: {
        ops.push_back(op("q"));
        ops.push_back(op("gs", {Operand::n(gs)}));
        core::Rgb colour = mark.color;
        // Plain text has no width limit and so is not wrapped; a note sets one below.
        float max_width = std::numeric_limits<float>::infinity();
        if (mark.kind == ToolKind::Note) {
            // A note has a smallest size, and it grows right and down from the top-left corner,
            // hence the rectangle's bottom at box.top - bh.
            const float bw = std::max(box.width, 60 * s), bh = std::max(box.height, 34 * s);
            ops.push_back(op("rg", rgb(mark.color)));
            ops.push_back(op("re", {R(box.left), R(box.top - bh), R(bw), R(bh)}));
            ops.push_back(op("f"));
            // The mark's colour has gone into the note's background, so the text takes a fixed
            // dark one.
            colour = {0.082f, 0.09f, 0.102f};
            // Takes off 6 * s on both sides, to match the left inset in append_text.
            max_width = bw - 12 * s;
        }
        append_text(ops, mark, box, s, colour, max_width, state);
        ops.push_back(op("Q"));
        break;
    }
    default:
        break;
    }
    for (const auto& o : ops)
        if (!finite_operands(o.operands)) return;  // a broken mark writes nothing
    out.insert(out.end(), ops.begin(), ops.end());
}

} // namespace qm::exporter
