#pragma once
// Shared by the export tests: source PDFs with known colours, slides, pixels.
#include "qm/core/model.hpp"
#include "qm/export/bitmap.hpp"
#include "qm/export/text_fonts.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/fixtures/read_file.hpp"
#include "qm/fixtures/temp_dir.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::exporter::testing_support {

// Runs fn with the files this process writes limited to `bytes`: past it a
// write fails with EFBIG, as a full disk fails with ENOSPC, so a limit one
// byte short of a file meets only its last bytes. The limit is lifted after.
template <class Fn>
auto with_file_size_limit(std::uintmax_t bytes, Fn&& fn)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = fn();
    setrlimit(RLIMIT_FSIZE, &old);
    return result;
}

using fixtures::slurp;
using Px = std::array<int, 3>;
inline constexpr Px white{255, 255, 255};
inline constexpr Px red{255, 0, 0};
inline constexpr Px blue{0, 0, 255};
inline constexpr Px green{0, 255, 0};

// Pages of 400 × 200 pt: 0 all red, 1 all blue, 2 a green stripe over the
// left 2 % (8 pt), white elsewhere, 3 text and shapes for pixel comparisons.
inline std::string colour_pages_pdf() {
    std::vector<fixtures::PageSpec> pages(4);
    for (auto& p : pages) p.size = {400, 200};
    pages[0].content = "1 0 0 rg 0 0 400 200 re f";
    pages[1].content = "0 0 1 rg 0 0 400 200 re f";
    pages[2].content = "0 1 0 rg 0 0 8 200 re f";
    pages[3].content =
        "0.2 0.4 0.8 rg 20 20 160 90 re f 0 0 0 RG 1.3 w 10 190 m 390 13 l S "
        "BT /F1 23 Tf 30 150 Td (Windowed pages, same pixels) Tj ET "
        "BT /F2 11 Tf 210 60 Td (0123456789 abcdefghij) Tj ET "
        "0.9 0.1 0.1 rg 300 100 m 380 190 l 250 170 l f";
    return fixtures::build_pdf(pages);
}

inline std::filesystem::path write_source(const fixtures::TempDir& dir, const std::string& bytes,
                                          const std::string& name = "source.pdf") {
    auto path = dir.path() / name;
    EXPECT_TRUE(fixtures::write_pdf(path, bytes).has_value());
    return path;
}

inline core::PlacedPage placed(uint32_t page, float x, float y, float w, float aspect, uint32_t z = 0,
                               core::Crop crop = {}) {
    core::PlacedPage p;
    p.page = page;
    p.x = x;
    p.y = y;
    p.w = w;
    p.aspect = aspect;
    p.z = z;
    p.crop = crop;
    return p;
}

inline Px pixel(const SlideBitmap& b, uint32_t x, uint32_t y) {
    const auto* p = b.at(x, y);
    return {p[0], p[1], p[2]};
}

inline bool near(Px a, Px b, int tol = 8) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tol) return false;
    return true;
}

inline TextFonts& fonts() {
    static TextFonts f = std::move(load_export_fonts().value());
    return f;
}

// Standard output of a shell command.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    pclose(p);
    return out;
}

// A shell word holding `p` as it is.
inline std::string quoted(const std::string& p) {
    std::string out = "'";
    for (char c : p) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A PNG file's pixels read back in libpng's `format` (PNG_FORMAT_RGB,
// PNG_FORMAT_RGBA); nothing when the bytes are no PNG.
struct PngPixels {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> px;
};
template <class Bytes>  // a string or a vector of bytes
std::optional<PngPixels> read_png(const Bytes& bytes, uint32_t format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = format;
    PngPixels out;
    out.px.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr)) return std::nullopt;
    out.width = image.width;
    out.height = image.height;
    return out;
}

// Where a colour is drawn: the smallest box holding every pixel near it, in
// rows of `width` pixels of `channels` bytes (x1 and y1 one past the last).
struct Box {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Box&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x0 << ", " << b.y0 << ") to (" << b.x1 << ", " << b.y1 << ")";
}
inline Box box_of(const uint8_t* px, uint32_t width, uint32_t height, int channels, Px colour, int tol = 40) {
    Box b{width, height, 0, 0};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = px + (size_t(y) * width + x) * size_t(channels);
            if (!near(Px{p[0], p[1], p[2]}, colour, tol)) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x + 1);
            b.y1 = std::max(b.y1, y + 1);
        }
    return b;
}

// A slide at any output size: page 0 (red, 400 × 200 pt, so aspect 2) at
// 10 %, 20 %, half the width wide, and a blue filled rectangle mark from
// 60 % to 90 % of each side. At 1920 × 1080 the page covers (192, 216) to
// (1152, 696); at 7680 × 4320 four times that.
inline core::Slide page_and_mark_slide() {
    core::Slide slide;
    slide.items = {placed(0, 10, 20, 50, 2)};
    core::Mark m;
    m.kind = core::ToolKind::Rect;
    m.pts = {{60, 60}, {90, 90}};
    m.color = {0, 0, 1};
    m.fill = true;
    m.fill_color = {0, 0, 1};
    slide.marks = {m};
    return slide;
}

inline bool all_white(const SlideBitmap& b) {
    for (auto v : b.pixels)
        if (v != 255) return false;
    return true;
}

} // namespace qm::exporter::testing_support
