#pragma once
// The content stream of one page of the vector PDF: placed source pages as
// clipped form objects, then the marks as path, colour and text operators.
// Pure: the opacity states reach the output document through a callback.
#include "qm/core/model.hpp"
#include "qm/export/truetype.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm::exporter {

struct Operand {
    enum class Kind { integer, real, name, literal, hex, array };
    Kind kind = Kind::integer;
    std::int64_t integer = 0;
    float real = 0;
    std::string bytes;  // name, literal or hexadecimal string bytes
    std::vector<Operand> elements;

    static Operand i(std::int64_t v) { return {Kind::integer, v, 0, {}, {}}; }
    static Operand r(float v) { return {Kind::real, 0, v, {}, {}}; }
    static Operand n(std::string v) { return {Kind::name, 0, 0, std::move(v), {}}; }
    static Operand lit(std::string v) { return {Kind::literal, 0, 0, std::move(v), {}}; }
    static Operand hex(std::string v) { return {Kind::hex, 0, 0, std::move(v), {}}; }
    static Operand arr(std::vector<Operand> v) { return {Kind::array, 0, 0, {}, std::move(v)}; }
};

struct ContentOp {
    std::vector<Operand> operands;
    std::string op;
};
using ContentOps = std::vector<ContentOp>;

// Operands each followed by a space, then the operator; one line per
// operation. Reals in their shortest fixed form that reads back as the same
// float ("12", "0.33333334", "-0").
std::string encode_content(const ContentOps& ops);
std::string encode_real(float v);

// One embedded face while pages are written: the glyphs the pages use.
struct PdfTextFace {
    const TrueTypeFont* font = nullptr;
    std::set<std::uint16_t>* used_glyphs = nullptr;
};

// What the mark writer shares with the document for the whole export.
struct MarkWriterState {
    // opacity percent → (resource name, object number)
    std::map<std::uint32_t, std::pair<std::string, int>> opacity_states;
    std::uint32_t next_state_number = 1;
    // Adds an ExtGState with ca and CA = percent / 100; gives its object number.
    std::function<int(std::uint32_t percent)> add_opacity_state;
    // regular, bold; nothing: the standard Helvetica fonts.
    std::optional<std::array<PdfTextFace, 2>> embedded_fonts;
};

// The part of a source page a viewer shows, as x0 y0 x1 y1 with x0 <= x1 and
// y0 <= y1: the crop box cut to the media box, both read in either corner
// order. As the engine takes them, an empty media box counts as Letter and an
// empty crop box as none. Nothing when neither box is given.
std::optional<std::array<float, 4>> shown_page_box(std::optional<std::array<float, 4>> media,
                                                   std::optional<std::array<float, 4>> crop);

// The quarter turn (0, 90, 180 or 270 degrees clockwise) a page's /Rotate
// gives it as the engine draws it: taken modulo 360, then to the nearest
// quarter (45 turns as 90, 44 as 0).
int shown_rotation(long long rotate);

// The opening of a placed page: save the state, clip to its frame and map
// the form's 0…bw × 0…bh space onto it (q re W n cm). Nothing when a number
// of the frame is not finite.
std::optional<ContentOps> placed_page_frame(const core::PlacedPage& page, float bw, float bh, float W, float H);
// The frame, then the form named `form_name` drawn in it, then Q.
void append_placed_page(ContentOps& ops, const core::PlacedPage& page, const std::string& form_name, float bw,
                        float bh, float W, float H);
// White under a placed page's frame (q rg re f Q): a source page seldom paints
// its own paper, and a page stacked on another hides it, as on the canvas.
// Nothing when a number of the frame is not finite.
void append_page_backing(ContentOps& ops, const core::PlacedPage& page, float W, float H);
void append_ellipse_path(ContentOps& ops, float cx, float cy, float rx, float ry);
// Opacity percent of a mark: 10..100.
std::uint32_t opacity_percent(float opacity);
// The byte of a character in a standard-font string: itself below 256, else "?".
std::string encode_fallback_char(char32_t c);

// Appends one mark's operations (none for a mark with a non-finite number)
// and its opacity state's name to `state_names`.
void write_mark_operators(ContentOps& ops, const core::Mark& mark, float W, float H, float s, MarkWriterState& state,
                          std::vector<std::string>& state_names);

} // namespace qm::exporter
