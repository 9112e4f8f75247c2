#pragma once
// The two faces text and note marks are drawn with, parsed by FreeType from
// the built-in font bytes. One FreeType library per value; a value is used by
// one thread at a time (glyph loading changes the faces' state).
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::exporter {

// One glyph at a pixel size: 8-bit coverage, rows top to bottom.
struct GlyphImage {
    const std::uint8_t* coverage = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int left = 0;   // from the pen position to the first column
    int top = 0;    // from the baseline up to the first row
    float advance = 0;
};

class TextFonts {
public:
    // Parses both faces (regular first). Errors: "font regular: {}" or "font bold: {}".
    static std::expected<TextFonts, std::string> load(std::span<const std::uint8_t> regular,
                                                      std::span<const std::uint8_t> bold);
    TextFonts(TextFonts&&) noexcept;
    TextFonts& operator=(TextFonts&&) noexcept;
    ~TextFonts();

    // Selects the face and pixel size for the calls below.
    bool set_face(bool bold, int pixel_size);
    // Advance width of a character at the selected size (glyph 0 when unmapped).
    float advance(char32_t ch);
    // Renders a character unhinted; the image stays valid until the next call.
    std::optional<GlyphImage> render(char32_t ch);

private:
    struct Impl;
    explicit TextFonts(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// The built-in Be Vietnam Pro faces.
std::expected<TextFonts, std::string> load_export_fonts();

// UTF-8 to code points; invalid bytes become U+FFFD.
std::u32string decode_utf8(std::string_view text);

} // namespace qm::exporter
