/*
 * Draws one-page fixtures through the engine's C API and compares chosen pixels with colours
 * worked out by hand. The parameterised suite carries a known red rectangle through offsets,
 * scales and rotations, a table row giving the call and the pixels to probe. The remaining tests
 * cover byte order, caller-owned bitmap memory, refused sizes, alpha over a transparent
 * background, a small window into a huge page, and the annotation flag. A document and its page
 * stay open in local handles while their pixels are drawn.
 */
#include "engine_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace fx = qm::fixtures;
using namespace qm::engine_test;

namespace {

enum class Expect { red, white, green, blue };

// Coordinates are bitmap pixels counted from the top left, after the mapping has been applied, not
// page points.
struct Probe {
  int x, y;
  Expect colour;
};

struct RenderCase {
  const char* name;
  int page_rotate;  // /Rotate of the coloured-rectangle page
  int bw, bh;       // bitmap
  // Passed to the render call in this order: the page's device rectangle, which may start outside
  // the bitmap or have negative sizes, then the quarter turns clockwise.
  int sx, sy, w, h, rotate;
  // Background as 0xAARRGGBB; it stays visible where the device rectangle does not cover the
  // bitmap.
  unsigned long fill;
  std::vector<Probe> probes;
};

// BGRA bytes in memory.
bool is(const std::uint8_t* px, Expect e) {
  // The match is exact, with no tolerance for blended edges, so probes must lie clear of the
  // rectangle's border. Red is 0, 0, 255, 255 in this order.
  switch (e) {
    case Expect::red: return px[0] == 0 && px[1] == 0 && px[2] == 255 && px[3] == 255;
    case Expect::white: return px[0] == 255 && px[1] == 255 && px[2] == 255 && px[3] == 255;
    case Expect::green: return px[0] == 0 && px[1] == 255 && px[2] == 0 && px[3] == 255;
    case Expect::blue: return px[0] == 255 && px[1] == 0 && px[2] == 0 && px[3] == 255;
  }
  return false;
}

class RectRender : public ::testing::TestWithParam<RenderCase> {};

// The default rectangle: a 400 x 200 pt page, red at x 100..300, y 100..150
// from the top of the unrotated page.
TEST_P(RectRender, PutsTheRectangleWhereTheMappingSays) {
  const RenderCase& c = GetParam();
  // The page's own rotation is written into the file, while c.rotate goes to the render call, so a
  // case can test either one or their sum.
  Doc d = open_bytes(fx::coloured_rect(fx::default_rect, c.page_rotate));
  ASSERT_TRUE(d);
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  // Flags of 0 keep the BGRA order that is() reads; the reversed order would swap red and blue.
  Pixels px = render(p, c.bw, c.bh, c.sx, c.sy, c.w, c.h, c.rotate, 0, c.fill);
  ASSERT_EQ(px.width, c.bw);
  for (const Probe& probe : c.probes) {
    const std::uint8_t* b = px.at(probe.x, probe.y);
    EXPECT_TRUE(is(b, probe.colour)) << "at " << probe.x << "," << probe.y << ": " << int(b[0]) << " " << int(b[1])
                                     << " " << int(b[2]) << " " << int(b[3]);
  }
}

constexpr unsigned long white = 0xFFFFFFFF, green = 0xFF00FF00;

// Probes follow from the red area x 100..300, y 100..150. In non_uniform x doubles and y halves,
// giving x 200..600, y 50..75, so (205, 52) is just inside. In larger_than_bitmap the doubled area
// x 200..600, y 200..300 moves by -400, -200 to x -200..200, y 0..100 and covers the whole bitmap.
// A quarter turn clockwise sends (x, y) to (200 - y, x), giving x 50..100, y 100..300. Negative
// sizes mirror both axes, which lands where a half turn does.
INSTANTIATE_TEST_SUITE_P(
    Mappings, RectRender,
    ::testing::Values(
        RenderCase{"identity", 0, 400, 200, 0, 0, 400, 200, 0, white,
                   {{200, 125, Expect::red}, {105, 105, Expect::red}, {295, 145, Expect::red},
                    {50, 50, Expect::white}, {95, 125, Expect::white}, {200, 155, Expect::white}}},
        RenderCase{"non_uniform", 0, 800, 100, 0, 0, 800, 100, 0, white,
                   {{400, 62, Expect::red}, {205, 52, Expect::red}, {100, 62, Expect::white},
                    {400, 30, Expect::white}, {700, 62, Expect::white}}},
        RenderCase{"negative_offset", 0, 200, 200, -100, 0, 400, 200, 0, white,
                   {{10, 125, Expect::red}, {190, 125, Expect::red}, {100, 50, Expect::white}}},
        RenderCase{"larger_than_bitmap", 0, 200, 100, -400, -200, 800, 400, 0, white,
                   {{0, 0, Expect::red}, {199, 99, Expect::red}, {100, 50, Expect::red}}},
        RenderCase{"device_rect_inside_bitmap", 0, 400, 200, 0, 0, 200, 100, 0, green,
                   {{100, 62, Expect::red}, {20, 20, Expect::white}, {300, 150, Expect::green},
                    {250, 50, Expect::green}}},
        RenderCase{"page_rotate_90", 90, 200, 400, 0, 0, 200, 400, 0, white,
                   {{75, 200, Expect::red}, {55, 105, Expect::red}, {150, 200, Expect::white},
                    {75, 50, Expect::white}}},
        RenderCase{"page_rotate_180", 180, 400, 200, 0, 0, 400, 200, 0, white,
                   {{200, 75, Expect::red}, {200, 125, Expect::white}, {50, 75, Expect::white}}},
        RenderCase{"page_rotate_270", 270, 200, 400, 0, 0, 200, 400, 0, white,
                   {{125, 200, Expect::red}, {75, 200, Expect::white}, {125, 350, Expect::white}}},
        RenderCase{"render_rotate_1", 0, 200, 400, 0, 0, 200, 400, 1, white,
                   {{75, 200, Expect::red}, {150, 200, Expect::white}}},
        RenderCase{"render_rotate_2", 0, 400, 200, 0, 0, 400, 200, 2, white,
                   {{200, 75, Expect::red}, {200, 125, Expect::white}}},
        RenderCase{"render_rotate_3", 0, 200, 400, 0, 0, 200, 400, 3, white,
                   {{125, 200, Expect::red}, {75, 200, Expect::white}}},
        RenderCase{"negative_size_mirrors", 0, 400, 200, 400, 200, -400, -200, 0, white,
                   {{200, 75, Expect::red}, {200, 125, Expect::white}}},
        RenderCase{"page_90_plus_render_1", 90, 400, 200, 0, 0, 400, 200, 1, white,
                   {{200, 75, Expect::red}, {200, 125, Expect::white}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteOrder, ReverseGivesRgbaAndDefaultGivesBgra) {
  Doc d = open_bytes(fx::coloured_rect());
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  Pixels bgra = render(p, 400, 200, 0, 0, 400, 200, 0, 0);
  Pixels rgba = render(p, 400, 200, 0, 0, 400, 200, 0, FPDF_REVERSE_BYTE_ORDER | FPDF_ANNOT);
  // The middle of the red rectangle: red differs in its first and third bytes, so a missing swap
  // shows.
  const std::uint8_t* a = bgra.at(200, 125);
  const std::uint8_t* b = rgba.at(200, 125);
  EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{255, 0, 0, 255}));
}

TEST(Bitmaps, CallerBufferAndFormats) {
  Doc d = open_bytes(fx::coloured_rect());
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  struct FormatCase {
    int format, bpp;
    std::vector<int> red;  // expected bytes of a red pixel
  };
  for (const FormatCase& f : {FormatCase{FPDFBitmap_BGRA, 4, {0, 0, 255, 255}}, FormatCase{FPDFBitmap_BGRx, 4, {0, 0, 255, 255}},
                              FormatCase{FPDFBitmap_BGR, 3, {0, 0, 255}}}) {
    // Sixteen spare bytes end each row, so code that assumes tightly packed rows fails; for BGR
    // the stride is 1216, not 1200.
    const int stride = 400 * f.bpp + 16;
    // The 0x55 pattern makes a write into the padding visible.
    std::vector<std::uint8_t> mem(static_cast<size_t>(stride) * 200, 0x55);
    FPDF_BITMAP bm = api().FPDFBitmap_CreateEx(400, 200, f.format, mem.data(), stride);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(api().FPDFBitmap_GetBuffer(bm), mem.data());
    EXPECT_EQ(api().FPDFBitmap_GetStride(bm), stride);
    api().FPDFBitmap_FillRect(bm, 0, 0, 400, 200, 0xFFFFFFFF);
    api().FPDF_RenderPageBitmap(bm, p.page, 0, 0, 400, 200, 0, 0);
    api().FPDFBitmap_Destroy(bm);
    // The buffer is read after the bitmap is destroyed, because memory passed in by the caller
    // stays the caller's. For BGR the offset is 125 * 1216 + 200 * 3 = 152600.
    const std::uint8_t* px = mem.data() + 125 * stride + 200 * f.bpp;
    EXPECT_EQ(std::vector<int>(px, px + f.bpp), f.red) << f.format;
    EXPECT_EQ(mem[125 * stride + 400 * f.bpp], 0x55) << "row padding untouched";
  }
  std::vector<std::uint8_t> small(80);
  // Ten BGRA pixels need 40 bytes a row, so a stride of 8 must be refused even though the buffer
  // holds ten such rows.
  EXPECT_EQ(api().FPDFBitmap_CreateEx(10, 10, FPDFBitmap_BGRA, small.data(), 8), nullptr) << "stride too short";
}

TEST(Bitmaps, BadSizesGiveNoBitmap) {
  EXPECT_EQ(api().FPDFBitmap_Create(0, 10, 1), nullptr);
  EXPECT_EQ(api().FPDFBitmap_Create(10, -1, 1), nullptr);
  // One row alone would take 2^32 bytes, more than an int stride can hold.
  EXPECT_EQ(api().FPDFBitmap_Create(1 << 30, 1 << 30, 1), nullptr);
  FPDF_BITMAP bm = api().FPDFBitmap_Create(3, 2, 0);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(api().FPDFBitmap_GetWidth(bm), 3);
  EXPECT_EQ(api().FPDFBitmap_GetHeight(bm), 2);
  // Even without alpha a pixel takes four bytes, so three need at least 12; a larger, padded
  // stride is also accepted.
  EXPECT_GE(api().FPDFBitmap_GetStride(bm), 12);
  api().FPDFBitmap_Destroy(bm);
}

TEST(Alpha, TransparentBackgroundGetsStraightAlpha) {
  Doc d = open_bytes(fx::annotated_page());
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  // An empty page over a transparent bitmap: only the annotation is opaque.
  Pixels px = render(p, 595, 842, 0, 0, 595, 842, 0, FPDF_ANNOT, 0x00000000);
  const std::uint8_t* in = px.at(200, 292);
  const std::uint8_t* out = px.at(50, 50);
  EXPECT_EQ((std::vector<int>{in[0], in[1], in[2], in[3]}), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(out[3], 0);
}

TEST(Regions, AHugeFullPageSizeDrawsOnlyTheVisiblePart) {
  // A 256 x 256 window into the page drawn a million pixels wide.
  for (auto make : {+[] { return fx::text_and_image_page(); }, +[] { return fx::noise_page(5, 512, 724); }}) {
    Doc d = open_bytes(make());
    Page p = load_page(d, 0);
    ASSERT_TRUE(p);
    const int full_w = 1000000, full_h = 1415126;
    // The window starts a quarter of the way into the page, at 250000, 353781. The full size at
    // four bytes a pixel would need over five terabytes, so the work has to be limited to the
    // window.
    Pixels px = render(p, 256, 256, -full_w / 4, -full_h / 4, full_w, full_h, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    EXPECT_EQ(px.width, 256);
    EXPECT_EQ(px.at(128, 128)[3], 255);
  }
}

TEST(Annotations, DrawnOnlyWithTheAnnotFlag) {
  Doc d = open_bytes(fx::annotated_page());
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  // Annotation rectangle x 100..300, y 500..600 pt: rows 242..342 from the top.
  Pixels off = render(p, 595, 842, 0, 0, 595, 842, 0, 0);
  Pixels on = render(p, 595, 842, 0, 0, 595, 842, 0, FPDF_ANNOT);
  EXPECT_TRUE(is(off.at(200, 292), Expect::white));
  EXPECT_TRUE(is(on.at(200, 292), Expect::blue));
  // Left of the annotation, which starts at x 100, the page stays white with the flag set too.
  EXPECT_TRUE(is(on.at(50, 292), Expect::white));
}

}  // namespace
