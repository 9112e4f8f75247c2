/*
 * Loads a TrueType font with FreeType, encodes and measures text with it, and embeds it in a PDF.
 * show turns text into glyph ids and records which ones were used; make_font then writes widths
 * and a Unicode map for just those glyphs. Call make_font after the last show, or later glyphs are
 * missing from both. The whole font file is embedded, not a subset.
 */
#include "qm/fixtures/truetype_font.hpp"

#include "qm/fixtures/pdf_builder.hpp"
#include "qm/platform/atomic_file.hpp"

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

namespace qm::fixtures {

// Decodes UTF-8 without ever failing: a byte that doesn't start a complete, well-formed sequence
// becomes U+FFFD, and decoding resumes at the next byte.
std::u32string utf8_to_utf32(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The leading bits give the length: 110 means two bytes, 1110 three and 11110 four. A
        // stray continuation byte matches none of these and gets 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the first byte. For C3 A9 the length is 2, C3 & 1F is
        // 3, and (3 << 6) | 29 gives E9, which is é.
        char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        out += ok ? cp : U'\uFFFD';
        // Skips one byte after a bad sequence so a valid character behind it isn't lost: C3 41
        // gives U+FFFD and then "A".
        i += ok ? len : 1;
    }
    return out;
}

struct TrueTypeFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType reads the font from this buffer without copying it, so it must stay unchanged and
    // in place while face is open. Impl sits behind a unique_ptr, so moving a TrueTypeFont doesn't
    // move it.
    std::string bytes;
    std::string name;
    std::map<unsigned, char32_t> used; // glyph id -> first code point shown with it

    // The face belongs to the library and has to be released first. Both can be null when load
    // fails halfway.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // Converts font units to thousandths of an em, the unit PDF uses for glyph widths: with 2048
    // units per em, 1024 becomes 500.
    double units(long v) const { return v * 1000.0 / face->units_per_EM; }
    unsigned glyph(char32_t cp) const { return FT_Get_Char_Index(face, cp); }
    long advance(unsigned gid) const {
        FT_Fixed adv = 0;
        FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE, &adv);
        return adv;
    }
};

TrueTypeFont::TrueTypeFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TrueTypeFont::TrueTypeFont(TrueTypeFont&&) noexcept = default;
TrueTypeFont& TrueTypeFont::operator=(TrueTypeFont&&) noexcept = default;
// Defaulted here rather than in the header, because destroying the unique_ptr needs the complete
// Impl.
TrueTypeFont::~TrueTypeFont() = default;

// Returns an error text if reading or opening fails. Whatever FreeType has opened by then is
// released by Impl's destructor.
std::expected<TrueTypeFont, std::string> TrueTypeFont::load(const std::filesystem::path& ttf) {
    auto bytes = platform::read_file(ttf);
    if (!bytes) return std::unexpected(bytes.error());
    auto impl = std::make_unique<Impl>();
    // The bytes must reach their final place before the face is opened on them.
    impl->bytes = std::move(*bytes);
    if (FT_Init_FreeType(&impl->library) != 0) return std::unexpected(std::string("FreeType did not start"));
    if (FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(impl->bytes.data()),
                           static_cast<FT_Long>(impl->bytes.size()), 0, &impl->face) != 0 ||
        !FT_IS_SFNT(impl->face) || !FT_IS_SCALABLE(impl->face))
        return std::unexpected(fmt::format("font {}: not a TrueType font", ttf.string()));
    const char* ps = FT_Get_Postscript_Name(impl->face);
    impl->name = ps ? ps : "EmbeddedFont";
    return TrueTypeFont(std::move(impl));
}

const std::string& TrueTypeFont::name() const { return impl_->name; }

// Writes four hex digits per glyph, matching the two-byte codes of /Identity-H: glyph 36 alone
// gives "<0024>". A character the font lacks is written as glyph 0 but not recorded, so it gets no
// Unicode entry.
std::string TrueTypeFont::show(std::string_view utf8) {
    std::string hex = "<";
    for (char32_t cp : utf8_to_utf32(utf8)) {
        unsigned gid = impl_->glyph(cp);
        if (gid != 0) impl_->used.emplace(gid, cp);
        hex += fmt::format("{:04X}", gid);
    }
    hex += '>';
    return hex;
}

// Adds up plain advances without kerning. A total of 3072 units at 2048 per em is 1500, which at
// size 12 gives 18 points.
double TrueTypeFont::width(std::string_view utf8, double size) const {
    long total = 0;
    for (char32_t cp : utf8_to_utf32(utf8)) total += impl_->advance(impl_->glyph(cp));
    return impl_->units(total) * size / 1000.0;
}

double TrueTypeFont::ascent(double size) const { return impl_->units(impl_->face->ascender) * size / 1000.0; }
// Keeps the sign of the font's descender, which is normally negative.
double TrueTypeFont::descent(double size) const { return impl_->units(impl_->face->descender) * size / 1000.0; }

namespace {
// Code points above FFFF need a surrogate pair: 1F600 minus 10000 is F600, whose upper bits give
// D83D and lower ten bits DE00.
std::string utf16_hex(char32_t cp) {
    if (cp < 0x10000) return fmt::format("{:04X}", static_cast<unsigned>(cp));
    cp -= 0x10000;
    return fmt::format("{:04X}{:04X}", 0xD800 + static_cast<unsigned>(cp >> 10),
                       0xDC00 + static_cast<unsigned>(cp & 0x3FF));
}

// A bfchar block may hold at most 100 entries, so 250 glyphs are written as blocks of 100, 100 and
// 50. With no glyphs used, no block is written.
std::string to_unicode_cmap(const std::map<unsigned, char32_t>& used) {
    std::string s =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = used.begin();
    while (it != used.end()) {
        size_t n = std::min<size_t>(100, static_cast<size_t>(std::distance(it, used.end())));
        s += fmt::format("{} beginbfchar\n", n);
        for (size_t k = 0; k < n; ++k, ++it) s += fmt::format("<{:04X}> <{}>\n", it->first, utf16_hex(it->second));
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s;
}
} // namespace

// Links the Type 0 font to a CID font, that to a descriptor, and that to the font file. It doesn't
// change the recorded glyphs, so it reflects the show calls made so far.
QPDFObjectHandle TrueTypeFont::make_font(QPDF& pdf) const {
    const Impl& f = *impl_;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF; the ascender then stands in for the
    // capital height.
    double cap = os2 && os2->version != 0xFFFF ? f.units(os2->sCapHeight) : f.units(f.face->ascender);

    auto file = QPDFObjectHandle::newStream(&pdf, f.bytes);
    file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(f.bytes.size())));

    auto descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse(fmt::format(
        "<< /Type /FontDescriptor /FontName /{} /Flags 32 /FontBBox [{} {} {} {}] /ItalicAngle 0 "
        "/Ascent {} /Descent {} /CapHeight {} /StemV 80 >>",
        f.name, pdf_number(f.units(f.face->bbox.xMin)), pdf_number(f.units(f.face->bbox.yMin)),
        pdf_number(f.units(f.face->bbox.xMax)), pdf_number(f.units(f.face->bbox.yMax)),
        pdf_number(f.units(f.face->ascender)), pdf_number(f.units(f.face->descender)), pdf_number(cap))));
    descriptor.replaceKey("/FontFile2", file);

    std::string widths = "[";
    // Each used glyph gets its own entry, such as " 36 [667]".
    for (const auto& [gid, cp] : f.used) widths += fmt::format(" {} [{}]", gid, pdf_number(f.units(f.advance(gid))));
    widths += " ]";

    // /DW, the advance of glyph 0, covers glyphs without a /W entry. The identity map is right
    // because show writes glyph ids as the character codes.
    auto cid = pdf.makeIndirectObject(QPDFObjectHandle::parse(fmt::format(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /{} "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
        "/DW {} /W {} /CIDToGIDMap /Identity >>",
        f.name, pdf_number(f.units(f.advance(0))), widths)));
    cid.replaceKey("/FontDescriptor", descriptor);

    auto font = QPDFObjectHandle::parse(
        fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H >>", f.name));
    auto descendants = QPDFObjectHandle::newArray();
    descendants.appendItem(cid);
    font.replaceKey("/DescendantFonts", descendants);
    font.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&pdf, to_unicode_cmap(f.used)));
    return pdf.makeIndirectObject(font);
}

} // namespace qm::fixtures
