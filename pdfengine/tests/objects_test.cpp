/*
 * Checks what the engine tells about the objects on a page, and what switching some of them off
 * does to the picture. A typical test builds a small PDF, loads its page, counts the objects,
 * fetches them by index, and then reads their properties or hides them and renders. Objects are
 * numbered in the order the contents paint them, so changing a content string means recounting the
 * indices used with it. Handles belong to the loaded page and are usable only while it is open.
 * Bounds are in page space with y going up, while bitmap rows go down from the top.
 */
#include "engine_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace fx = qm::fixtures;
using namespace qm::engine_test;

namespace {

struct Bounds {
  float left = 0, bottom = 0, right = 0, top = 0;
};

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a refused call
// the test has failed but still runs on with the box.
Bounds bounds_of(FPDF_PAGEOBJECT obj) {
  Bounds b;
  EXPECT_TRUE(api().FPDFPageObj_GetBounds(obj, &b.left, &b.bottom, &b.right, &b.top));
  return b;
}

class ThinPaths : public ::testing::TestWithParam<int> {};

TEST_P(ThinPaths, EveryPaintingOperatorIsOnePathObject) {
  const int n = GetParam();
  Doc d = open_bytes(fx::thin_paths(n));
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  ASSERT_EQ(api().FPDFPage_CountObjects(p.page), n);
  // ASSERT inside the loop stops at the first bad object; otherwise one fault could print
  // thousands of failures.
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT obj = api().FPDFPage_GetObject(p.page, i);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(api().FPDFPageObj_GetType(obj), FPDF_PAGEOBJ_PATH);
    float width = 0;
    ASSERT_TRUE(api().FPDFPageObj_GetStrokeWidth(obj, &width));
    ASSERT_FLOAT_EQ(width, 0.1f);
    Bounds b = bounds_of(obj);
    // About 2 pt across, plus half the 0.1 pt line width on each side.
    const float w = b.right - b.left, h = b.top - b.bottom;
    // The longer side should be 2 + 2 x 0.05 = 2.1, which lies between the two limits. Taking the
    // larger of width and height lets a path run either way.
    ASSERT_GE(std::max(w, h), 2.0f);
    ASSERT_LE(std::max(w, h), 2.2f);
    ASSERT_LE(std::min(w, h), 1.2f);
    ASSERT_GE(b.left, 0.0f);
    ASSERT_LE(b.top, 842.0f);
  }
  // Valid indices are 0 to n - 1, so n is the first one past the end.
  EXPECT_EQ(api().FPDFPage_GetObject(p.page, n), nullptr);
  EXPECT_EQ(api().FPDFPage_GetObject(p.page, -1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Counts, ThinPaths, ::testing::Values(1, 2999, 3000));

TEST(Objects, FillOnlyPathsReportTheGraphicsStateWidthAndExactBounds) {
  Doc d = open_bytes(fx::coloured_rect());
  Page p = load_page(d, 0);
  ASSERT_EQ(api().FPDFPage_CountObjects(p.page), 2);  // white page fill, red rectangle
  FPDF_PAGEOBJECT rect = api().FPDFPage_GetObject(p.page, 1);
  EXPECT_EQ(api().FPDFPageObj_GetType(rect), FPDF_PAGEOBJ_PATH);
  float width = 0;
  EXPECT_TRUE(api().FPDFPageObj_GetStrokeWidth(rect, &width));
  // 1 is the line width PDF starts with. It is reported although the path is not stroked, and it
  // must not widen the bounds below: a stroke would move the left edge from 100 to 99.5.
  EXPECT_FLOAT_EQ(width, 1.0f);
  Bounds b = bounds_of(rect);
  EXPECT_NEAR(b.left, 100, 0.01);
  EXPECT_NEAR(b.bottom, 50, 0.01);
  EXPECT_NEAR(b.right, 300, 0.01);
  EXPECT_NEAR(b.top, 100, 0.01);
}

TEST(Objects, TextImageShadingAndFormObjectsHaveTheirTypes) {
  const std::string content =
      "q 0 0 1 rg 10 10 50 50 re f Q "                 // path
      "5 w 0 0 m 100 0 l 100 100 l h W n "             // clip only: no object
      "BT /F1 12 Tf 72 700 Td (Hello) Tj ET "          // text
      "BT /F1 12 Tf 72 680 Td [(A) -20 (B)] TJ ET "    // text
      "q 100 0 0 50 200 400 cm /Im1 Do Q "             // image
      "/Sh1 sh "                                       // shading
      "q 1 0 0 1 300 300 cm /Fm1 Do Q "                // form
      "10 10 m 20 20 l S "                             // path, 5 pt wide
      "q 20 0 0 20 400 100 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q";  // inline image
  // Two by two pixels of three bytes each, 12 in all, as the image dictionary declares.
  const std::string image_data(2 * 2 * 3, '\x80');
  Doc d = open_bytes(raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
      "/Font << /F1 5 0 R >> /XObject << /Im1 6 0 R /Fm1 7 0 R >> /Shading << /Sh1 8 0 R >> >> >>",
      stream("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             image_data),
      stream("/Type /XObject /Subtype /Form /BBox [0 0 40 30]", "0 1 0 rg 0 0 40 30 re f"),
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
  }));
  ASSERT_TRUE(d);
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  // Eight entries for nine pieces of content: the path that only clips makes no object, so the
  // first text has index 1. The form counts as one object whatever it draws inside.
  const std::vector<int> types{FPDF_PAGEOBJ_PATH,  FPDF_PAGEOBJ_TEXT,    FPDF_PAGEOBJ_TEXT, FPDF_PAGEOBJ_IMAGE,
                               FPDF_PAGEOBJ_SHADING, FPDF_PAGEOBJ_FORM, FPDF_PAGEOBJ_PATH, FPDF_PAGEOBJ_IMAGE};
  // Checked first, so a missing or extra object shows up as a wrong count and not as a row of
  // shifted types.
  ASSERT_EQ(api().FPDFPage_CountObjects(p.page), static_cast<int>(types.size()));
  for (size_t i = 0; i < types.size(); ++i)
    EXPECT_EQ(api().FPDFPageObj_GetType(api().FPDFPage_GetObject(p.page, static_cast<int>(i))), types[i]) << i;

  // An image fills the unit square, which the matrix 100 0 0 50 200 400 stretches and moves to x
  // 200..300 and y 400..450.
  Bounds image = bounds_of(api().FPDFPage_GetObject(p.page, 3));
  EXPECT_NEAR(image.left, 200, 0.01);
  EXPECT_NEAR(image.bottom, 400, 0.01);
  EXPECT_NEAR(image.right, 300, 0.01);
  EXPECT_NEAR(image.top, 450, 0.01);

  // The form's rectangle is 40 by 30 from its origin; moved by 300,300 it starts at x 300 and its
  // top is at 330.
  Bounds form = bounds_of(api().FPDFPage_GetObject(p.page, 5));
  EXPECT_NEAR(form.left, 300, 0.01);
  EXPECT_NEAR(form.top, 330, 0.01);

  // Text bounds depend on the font's glyphs, so these are ranges around the start at x 72 and the
  // baseline at y 700. Five letters, each narrower than the 12 pt font size, must end before 72 +
  // 60 = 132.
  Bounds hello = bounds_of(api().FPDFPage_GetObject(p.page, 1));
  EXPECT_GE(hello.left, 71.0f);
  EXPECT_LT(hello.right, 72.0f + 12 * 5);
  EXPECT_LT(hello.bottom, 703.0f);
  EXPECT_GT(hello.top, 705.0f);
  Bounds ab = bounds_of(api().FPDFPage_GetObject(p.page, 2));
  EXPECT_LT(ab.top, hello.bottom + 1);  // the second line lies below the first

  // The inline image is scaled to 20 by 20 at 400,100, which puts its top at 120.
  Bounds inline_image = bounds_of(api().FPDFPage_GetObject(p.page, 7));
  EXPECT_NEAR(inline_image.left, 400, 0.01);
  EXPECT_NEAR(inline_image.top, 120, 0.01);

  float width = 0;
  EXPECT_TRUE(api().FPDFPageObj_GetStrokeWidth(api().FPDFPage_GetObject(p.page, 6), &width));
  EXPECT_FLOAT_EQ(width, 5.0f);  // set outside any q/Q, so still in force
}

TEST(Hiding, SwitchedOffPathVanishesFromThePixels) {
  Doc d = open_bytes(fx::coloured_rect());
  Page p = load_page(d, 0);
  ASSERT_EQ(api().FPDFPage_CountObjects(p.page), 2);
  FPDF_PAGEOBJECT rect = api().FPDFPage_GetObject(p.page, 1);
  ASSERT_TRUE(api().FPDFPageObj_SetIsActive(rect, 0));
  Pixels hidden = render(p, 400, 200, 0, 0, 400, 200, 0, 0);
  // Green is the channel to look at, since red is 255 in the rectangle and in the white page
  // alike.
  EXPECT_EQ(hidden.at(200, 125)[1], 255) << "rectangle gone, page white";
  // The switch works both ways on the same loaded page, with no reload in between.
  ASSERT_TRUE(api().FPDFPageObj_SetIsActive(rect, 1));
  Pixels shown = render(p, 400, 200, 0, 0, 400, 200, 0, 0);
  EXPECT_EQ(shown.at(200, 125)[1], 0);
  EXPECT_EQ(shown.at(200, 125)[2], 255);
}

TEST(Hiding, ClipOfASwitchedOffPathStillApplies) {
  // Object 0 fills black and clips to x 100..300, y 50..100; object 1 fills
  // the whole page blue inside that clip.
  fx::PageSpec spec{{400, 200}, 0, "100 50 200 50 re W f 0 0 1 rg 0 0 400 200 re f"};
  Doc d = open_bytes(fx::build_pdf(std::span(&spec, 1)));
  Page p = load_page(d, 0);
  ASSERT_EQ(api().FPDFPage_CountObjects(p.page), 2);
  ASSERT_TRUE(api().FPDFPageObj_SetIsActive(api().FPDFPage_GetObject(p.page, 0), 0));
  Pixels px = render(p, 400, 200, 0, 0, 400, 200, 0, 0);
  // Row 125 of 200 is y 75 in page space, inside the clip, so the pixel is blue (255, 0, 0 in BGR
  // order). The point 50,50 lies left of the clip and must stay white; had the clip gone with its
  // hidden path, it would be blue too.
  const std::uint8_t* inside = px.at(200, 125);
  const std::uint8_t* outside = px.at(50, 50);
  EXPECT_EQ((std::vector<int>{inside[0], inside[1], inside[2]}), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ((std::vector<int>{outside[0], outside[1], outside[2]}), (std::vector<int>{255, 255, 255}));
}

TEST(Hiding, HiddenThinPathsLeaveThePageWhite) {
  Doc d = open_bytes(fx::thin_paths(3000, fx::a4, 0.1));
  Page p = load_page(d, 0);
  const int n = api().FPDFPage_CountObjects(p.page);
  ASSERT_EQ(n, 3000);
  // Drawn before hiding to prove that the paths leave visible ink; without it, a page that never
  // drew anything would pass.
  Pixels before = render(p, 595, 842, 0, 0, 595, 842, 0, 0);
  for (int i = 0; i < n; ++i) ASSERT_TRUE(api().FPDFPageObj_SetIsActive(api().FPDFPage_GetObject(p.page, i), 0));
  Pixels after = render(p, 595, 842, 0, 0, 595, 842, 0, 0);
  // Looks at the blue byte alone and adds one for each pixel where it is below 255.
  auto non_white = [](const Pixels& px) {
    size_t count = 0;
    for (int y = 0; y < px.height; ++y)
      for (int x = 0; x < px.width; ++x) count += px.at(x, y)[0] != 255;
    return count;
  };
  EXPECT_GT(non_white(before), 1000u);
  EXPECT_EQ(non_white(after), 0u);
}

TEST(Hiding, OnlyTheLoadedPageIsAffected) {
  // The same page is loaded twice from one document, the second time after the object was hidden
  // on the first. The switch belongs to the loaded page and not to the file, so the second copy
  // still shows the rectangle.
  Doc d = open_bytes(fx::coloured_rect());
  Page first = load_page(d, 0);
  ASSERT_EQ(api().FPDFPage_CountObjects(first.page), 2);
  api().FPDFPageObj_SetIsActive(api().FPDFPage_GetObject(first.page, 1), 0);
  Page second = load_page(d, 0);
  Pixels px = render(second, 400, 200, 0, 0, 400, 200, 0, 0);
  EXPECT_EQ(px.at(200, 125)[2], 255);
  EXPECT_EQ(px.at(200, 125)[1], 0);
}

TEST(Objects, NullHandlesAreRefused) {
  // -1 keeps a null page apart from an empty one, which would count 0.
  EXPECT_EQ(api().FPDFPage_CountObjects(nullptr), -1);
  EXPECT_EQ(api().FPDFPage_GetObject(nullptr, 0), nullptr);
  EXPECT_EQ(api().FPDFPageObj_GetType(nullptr), FPDF_PAGEOBJ_UNKNOWN);
  float v = 0;
  EXPECT_FALSE(api().FPDFPageObj_GetBounds(nullptr, &v, &v, &v, &v));
  EXPECT_FALSE(api().FPDFPageObj_GetStrokeWidth(nullptr, &v));
  EXPECT_FALSE(api().FPDFPageObj_SetIsActive(nullptr, 0));
}

}  // namespace

namespace {

TEST(Objects, EachTextShowInOneTextBlockHasItsOwnBounds) {
  // Td moves from the start of the current line, so the three shows begin at x 72 with baselines
  // 700, 680 and 660. The TJ array holds two strings but is one show, and so one object.
  fx::PageSpec spec{fx::a4, 0, "BT /F1 12 Tf 72 700 Td (One) Tj 0 -20 Td (Two) Tj 0 -20 Td [(Th) 10 (ree)] TJ ET"};
  Doc d = open_bytes(fx::build_pdf(std::span(&spec, 1)));
  Page p = load_page(d, 0);
  ASSERT_EQ(api().FPDFPage_CountObjects(p.page), 3);
  // Higher than any line on the page, so the first comparison below passes.
  float previous_bottom = 1e9f;
  for (int i = 0; i < 3; ++i) {
    FPDF_PAGEOBJECT obj = api().FPDFPage_GetObject(p.page, i);
    EXPECT_EQ(api().FPDFPageObj_GetType(obj), FPDF_PAGEOBJ_TEXT);
    Bounds b = bounds_of(obj);
    EXPECT_NEAR(b.left, 72, 1.5) << i;
    EXPECT_LT(b.top - b.bottom, 14) << i;  // one line, not the union of three
    // Lines go down the page: each top must lie below the bottom of the line before, give or take
    // a point.
    EXPECT_LT(b.top, previous_bottom + 1) << i;
    previous_bottom = b.bottom;
  }
}

}  // namespace

namespace {

TEST(Hiding, SwitchedOffTextKeepsTheFollowingTextInPlace) {
  // The second Tj sets no position of its own and starts where the first one ended. Hidden text
  // must therefore still advance the text position, or BBBB would slide left into its place.
  fx::PageSpec spec{{400, 200}, 0, "BT /F1 24 Tf 40 90 Td (AAAA) Tj (BBBB) Tj ET"};
  Doc d = open_bytes(fx::build_pdf(std::span(&spec, 1)));
  Page p = load_page(d, 0);
  ASSERT_EQ(api().FPDFPage_CountObjects(p.page), 2);
  Bounds first = bounds_of(api().FPDFPage_GetObject(p.page, 0));
  Bounds second = bounds_of(api().FPDFPage_GetObject(p.page, 1));
  // The two boxes must lie side by side with at most a point of overlap, or the pixel counts below
  // would mix the two texts.
  ASSERT_LT(first.right, second.left + 1);
  Pixels all = render(p, 400, 200, 0, 0, 400, 200, 0, 0);
  ASSERT_TRUE(api().FPDFPageObj_SetIsActive(api().FPDFPage_GetObject(p.page, 0), 0));
  Pixels some = render(p, 400, 200, 0, 0, 400, 200, 0, 0);
  // Counted after hiding: ink left where the first text was, pixels of the second that differ from
  // the full picture, and ink in the second. The last one rules out a match between two blank
  // areas.
  size_t ink_first = 0, differ_second = 0, ink_second = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      // Takes the pixel's centre and turns y over: pixel 40,100 becomes 40.5, 99.5.
      const float px = x + 0.5f, py = 200 - (y + 0.5f);  // page space
      auto inside = [&](const Bounds& b) { return px > b.left && px < b.right && py > b.bottom && py < b.top; };
      if (inside(first)) ink_first += some.at(x, y)[0] != 255;
      if (inside(second)) {
        differ_second += std::memcmp(some.at(x, y), all.at(x, y), 4) != 0;
        ink_second += some.at(x, y)[0] != 255;
      }
    }
  EXPECT_EQ(ink_first, 0u);
  EXPECT_EQ(differ_second, 0u);
  EXPECT_GT(ink_second, 100u);
}

}  // namespace

namespace {

// A counted page is drawn from what its counting run recorded; printing runs
// the contents again, with the same objects left out. Both give one picture.
struct RecordCase {
  const char* name;
  std::string content;
  // Indices of the objects to switch off, in painting order.
  std::vector<int> hidden;
  int rotate = 0;
};

// Gives every case the same resources, so its content can use the names F1, Im1, Fm1, Sh1 and Half
// without defining them.
std::string record_case_pdf(const RecordCase& c) {
  const std::string image_data(2 * 2 * 3, '\x80');
  return raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate " + std::to_string(c.rotate) +
          " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R /Fm1 7 0 R >> "
          "/Shading << /Sh1 8 0 R >> /ExtGState << /Half << /ca 0.5 /CA 0.5 >> >> >> >>",
      stream("", c.content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             image_data),
      stream("/Type /XObject /Subtype /Form /BBox [0 0 40 30]", "0 1 0 rg 0 0 40 30 re f 0 0 m 40 30 l S"),
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
  });
}

TEST(Hiding, ADrawFromTheCountingRunEqualsARunOfTheContents) {
  const std::string mixed =
      "q 0 0 1 rg 10 10 50 50 re f Q "                 // 0 path
      "BT /F1 12 Tf 72 700 Td (Hello) Tj ET "          // 1 text
      "q 100 0 0 50 200 400 cm /Im1 Do Q "             // 2 image
      "q 0 0 200 100 re W n /Sh1 sh Q "                // 3 shading
      "q 1 0 0 1 300 300 cm /Fm1 Do Q "                // 4 form
      "3 w 10 10 m 200 600 l S "                       // 5 path
      "q 20 0 0 20 400 100 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q "  // 6 inline image
      "0.1 w 300 500 m 300.4 500.4 l S 320 500 m 320.4 500.3 l S";       // 7, 8 tiny paths
  // Indices count painted objects only. In "paths between text shows", 0 is AAAA, 1 the first
  // line, 2 BB and 3 the line drawn inside the text block, so hiding 1 and 3 leaves text on both
  // sides of each gap. In the translucent case, B fills and strokes as one object, so index 0
  // takes both away.
  const std::vector<RecordCase> cases = {
      {"nothing hidden", mixed, {}},
      {"paths, images and a shading hidden", mixed, {0, 2, 3, 5, 6, 8}},
      {"the same on a turned page", mixed, {0, 2, 3, 5, 6, 8}, 90},
      {"text hidden", mixed, {1, 7}},
      {"a form hidden", mixed, {4}},
      {"a hidden path that clips", "100 50 200 50 re W f 0 0 1 rg 0 0 150 200 re f", {0}},
      {"paths between text shows",
       "BT /F1 24 Tf 40 90 Td (AAAA) Tj ET 0 0 1 RG 2 w 10 10 m 390 190 l S "
       "BT /F1 24 Tf 40 40 Td (BB) Tj 5 5 m 50 50 l S (CC) Tj ET 1 0 0 RG 20 300 m 300 20 l S",
       {1, 3}},
      {"a translucent fill and stroke hidden",
       "/Half gs 1 0 0 rg 0 0 1 RG 10 w 50 50 200 100 re B 0 0 m 500 500 l S", {0}},
      {"nested transforms",
       "q 0.5 0 0 0.5 10.3 10.7 cm q 1.3 0.2 -0.2 1.3 30.1 5.9 cm 0 0 100 100 re f 1 0 0 RG 0 0 m 90 70 l S Q Q "
       "20 20 m 300 150 l S",
       {1}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d = open_bytes(record_case_pdf(c));
    ASSERT_TRUE(d);
    Page p = load_page(d, 0);
    // The count comes before the first render, so the plain draw has a counting run to work from.
    // It also makes sure the content painted something.
    ASSERT_GT(api().FPDFPage_CountObjects(p.page), 0);
    for (int i : c.hidden) ASSERT_TRUE(api().FPDFPageObj_SetIsActive(api().FPDFPage_GetObject(p.page, i), 0));
    // Half of A4, 595x842, rounded up to 298x421, with the sides swapped for the quarter turn. A
    // case turned by 180 would need the upright size.
    const int w = c.rotate ? 421 : 298, h = c.rotate ? 298 : 421;
    Pixels viewed = render(p, w, h, 0, 0, w, h, 0, 0);
    // Differs from the call above only in the printing flag, so any difference in the bytes comes
    // from the way the page was drawn.
    Pixels printed = render(p, w, h, 0, 0, w, h, 0, FPDF_PRINTING);
    // Must hold before the loop, which uses one index for both buffers.
    ASSERT_EQ(viewed.data.size(), printed.data.size());
    size_t differ = 0;
    // Compares every byte with no tolerance, so even a slight change in edge smoothing counts.
    for (size_t i = 0; i < viewed.data.size(); ++i) differ += viewed.data[i] != printed.data[i];
    EXPECT_EQ(differ, 0u);
    // Switching the objects back on shows everything again.
    for (int i : c.hidden) api().FPDFPageObj_SetIsActive(api().FPDFPage_GetObject(p.page, i), 1);
    Pixels all = render(p, w, h, 0, 0, w, h, 0, 0);
    Pixels all_printed = render(p, w, h, 0, 0, w, h, 0, FPDF_PRINTING);
    EXPECT_TRUE(all.data == all_printed.data);
    // Guards the case itself: if the hidden objects left no mark on the picture, the comparison
    // above would prove nothing about hiding.
    if (!c.hidden.empty()) {
      EXPECT_FALSE(all.data == viewed.data) << "hiding changed nothing";
    }
  }
}

}  // namespace
