/*
 * Loads two font faces from memory through FreeType, measures and rasterises single characters
 * with the selected one, and turns UTF-8 into code points. Loading builds both faces and selects
 * the regular one without giving it a size, so set_face must run before advance or render, which
 * read that selection. A rendered image borrows its pixels from the face, so it has to be used
 * before the next glyph is loaded.
 */
#include "qm/export/text_fonts.hpp"

#include "qm/export/embedded_fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <fmt/format.h>

namespace qm::exporter {
namespace {

// FT_Error_String returns null when FreeType was built without its message table, hence the
// numeric form.
std::string ft_error_text(FT_Error err) {
    if (const char* s = FT_Error_String(err)) return s;
    return fmt::format("FreeType error {}", err);
}

} // namespace

struct TextFonts::Impl {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;
    FT_Face face = nullptr;  // the selected one

    // Faces go before the library, because FT_Done_FreeType destroys faces still open and would
    // leave these handles dangling. The null checks let a half-built Impl from a failed load clean
    // up too.
    ~Impl() {
        if (regular) FT_Done_Face(regular);
        if (bold) FT_Done_Face(bold);
        if (library) FT_Done_FreeType(library);
    }
};

TextFonts::TextFonts(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
TextFonts::TextFonts(TextFonts&&) noexcept = default;
TextFonts& TextFonts::operator=(TextFonts&&) noexcept = default;
TextFonts::~TextFonts() = default;

std::expected<TextFonts, std::string> TextFonts::load(std::span<const std::uint8_t> regular,
                                                      std::span<const std::uint8_t> bold) {
    auto impl = std::make_unique<Impl>();
    if (FT_Error err = FT_Init_FreeType(&impl->library))
        return std::unexpected(fmt::format("font regular: {}", ft_error_text(err)));
    // FreeType reads the faces in place: the bytes outlive every TextFonts.
    if (FT_Error err = FT_New_Memory_Face(impl->library, regular.data(), static_cast<FT_Long>(regular.size()), 0,
                                          &impl->regular))
        return std::unexpected(fmt::format("font regular: {}", ft_error_text(err)));
    if (FT_Error err =
            FT_New_Memory_Face(impl->library, bold.data(), static_cast<FT_Long>(bold.size()), 0, &impl->bold))
        return std::unexpected(fmt::format("font bold: {}", ft_error_text(err)));
    impl->face = impl->regular;
    return TextFonts(std::move(impl));
}

// Each FT_Face keeps its own size, so the size is set on the face just chosen. On failure the new
// selection stays in place.
bool TextFonts::set_face(bool bold, int pixel_size) {
    d->face = bold ? d->bold : d->regular;
    return FT_Set_Pixel_Sizes(d->face, 0, static_cast<FT_UInt>(pixel_size)) == 0;
}

// A character the font lacks maps to glyph 0 and is measured as the missing-glyph shape; only a
// FreeType error gives 0. Advances come as 16.16 fixed point: 557056 / 65536 = 8.5 pixels.
float TextFonts::advance(char32_t ch) {
    const FT_UInt glyph = FT_Get_Char_Index(d->face, ch);
    FT_Fixed adv = 0;
    if (FT_Get_Advance(d->face, glyph, FT_LOAD_NO_HINTING, &adv) != 0) return 0;
    return static_cast<float>(adv) / 65536.0f;
}

std::optional<GlyphImage> TextFonts::render(char32_t ch) {
    const FT_UInt glyph = FT_Get_Char_Index(d->face, ch);
    if (FT_Load_Glyph(d->face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return std::nullopt;
    const FT_GlyphSlot slot = d->face->glyph;
    GlyphImage g;
    g.coverage = slot->bitmap.buffer;
    g.pitch = slot->bitmap.pitch;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<float>(slot->linearHoriAdvance) / 65536.0f;
    // Coverage is read as one grey byte per pixel. Another format, or a size without a buffer,
    // becomes an empty image that still carries its advance.
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || (!g.coverage && g.width * g.height > 0)) {
        g.width = g.height = 0;
    }
    return g;
}

std::expected<TextFonts, std::string> load_export_fonts() {
    return TextFonts::load(fonts::be_vietnam_pro_regular(), fonts::be_vietnam_pro_bold());
}

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a stray continuation byte or an
        // impossible lead.
        int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E1 BA A1 gives 1, then 0x7A, then 0x1EA1.
            cp = (cp << 6) | (b & 0x3F);
        }
        const char32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (C0 80 decodes to 0, under the 0x80 minimum), surrogates and
        // values past Unicode's end. Only one byte is skipped, so decoding resumes at the next
        // possible lead.
        if (!ok || cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

} // namespace qm::exporter
