/*
 * Measures UTF-8 text in pixels with FreeType faces made from embedded font bytes, and counts the
 * lines it fills when wrapped. A string is decoded scalar by scalar, each scalar becomes a glyph
 * index, and the glyph advances, read in font units, are scaled to the pixel size and summed. The
 * regular and bold faces are parsed on first use and kept for the rest of the run; without a face,
 * the width is an estimate per scalar. Wrapping measures through the same path.
 */
#include "qm/editor/text_metrics.hpp"

#include "qm/export/embedded_fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <mutex>
#include <string>
#include <vector>

namespace qm::editor {

namespace {

// Decodes the scalar value at `i` and steps past it; a malformed or cut-short
// sequence gives U+FFFD and steps one byte, so every stray byte counts once.
char32_t next_scalar(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A lone
    // continuation byte such as 0x80 matches no pattern and gives 0.
    const std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // Smallest value allowed for each length, indexed by length. C0 80 decodes to 0, below 0x80,
    // so this overlong form is refused like a surrogate.
    constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

std::size_t scalar_count(std::string_view s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n)
        next_scalar(s, i);
    return n;
}

// Empty pieces are kept: "a  b" gives "a", "" and "b", and an empty string gives one empty piece.
// The views point into `s`.
std::vector<std::string_view> split(std::string_view s, char sep)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

struct FaceMetrics::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float units_per_em = 0;
    // A FreeType face keeps a read position in its stream while it loads
    // metrics, so lookups on one face take turns.
    mutable std::mutex lookups;

    // The face belongs to the library and goes first; either is null when parse gave up early.
    ~Impl()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

FaceMetrics::FaceMetrics(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
FaceMetrics::~FaceMetrics() = default;

std::unique_ptr<FaceMetrics> FaceMetrics::parse(std::span<const std::uint8_t> bytes)
{
    auto impl = std::make_unique<Impl>();
    if (bytes.empty() || FT_Init_FreeType(&impl->library) != 0)
        return nullptr;
    // FreeType reads from `bytes` without copying them, so they must outlive the returned object.
    if (FT_New_Memory_Face(impl->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &impl->face) != 0)
        return nullptr;
    // width divides by the units per em, so a face without them is refused.
    if (!FT_IS_SCALABLE(impl->face) || impl->face->units_per_EM == 0)
        return nullptr;
    impl->units_per_em = static_cast<float>(impl->face->units_per_EM);
    return std::unique_ptr<FaceMetrics>(new FaceMetrics(std::move(impl)));
}

std::uint16_t FaceMetrics::units_per_em() const { return static_cast<std::uint16_t>(d->units_per_em); }

float FaceMetrics::width(std::string_view utf8, float px) const
{
    const std::scoped_lock lock(d->lookups);
    float sum = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const FT_UInt glyph = FT_Get_Char_Index(d->face, next_scalar(utf8, i));
        FT_Fixed advance = 0;
        // The advance comes in font units: 600 at 20 px with 1000 units per em adds 12 px. A
        // failed lookup adds nothing.
        if (FT_Get_Advance(d->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0)
            advance = 0;
        sum += static_cast<float>(advance) * px / d->units_per_em;
    }
    return sum;
}

float text_width_in(const FaceMetrics* face, std::string_view utf8, float px)
{
    if (!face)
        return 0.55f * px * static_cast<float>(scalar_count(utf8));
    return face->width(utf8, px);
}

const FaceMetrics* text_face(bool bold)
{
    // Each face on its own: one that fails leaves the other in use.
    static std::once_flag regular_once, bold_once;
    static std::unique_ptr<FaceMetrics> regular, bold_face;
    if (bold) {
        std::call_once(bold_once, [] { bold_face = FaceMetrics::parse(fonts::be_vietnam_pro_bold()); });
        return bold_face.get();
    }
    std::call_once(regular_once, [] { regular = FaceMetrics::parse(fonts::be_vietnam_pro_regular()); });
    return regular.get();
}

float measure_text_width(std::string_view utf8, float px, bool bold)
{
    return text_width_in(text_face(bold), utf8, px);
}

// Greedy wrapping, one paragraph per '\n', so empty text counts as one line. A word wider than
// `max_width` is never broken: it takes a line of its own.
std::size_t wrap_text_lines(std::string_view utf8, float px, bool bold, float max_width)
{
    std::size_t lines = 0;
    for (const std::string_view para : split(utf8, '\n')) {
        ++lines;
        std::string line;
        for (const std::string_view word : split(para, ' ')) {
            std::string candidate = line.empty() ? std::string(word) : line + ' ' + std::string(word);
            if (!line.empty() && measure_text_width(candidate, px, bold) > max_width) {
                ++lines;
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
        }
    }
    return lines;
}

} // namespace qm::editor
