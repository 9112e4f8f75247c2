#include "engine_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fx = qm::fixtures;
using namespace qm::engine_test;

namespace {

// Opens, counts and renders the first page; the outcome is either a document
// or a clear error code, never a crash. Returns whether a first page was drawn.
bool open_and_render_first_page(const std::string& bytes, const std::string& what) {
  Doc d = open_bytes(bytes);
  if (!d) {
    unsigned long e = api().FPDF_GetLastError();
    EXPECT_GE(e, 1u) << what;
    EXPECT_LE(e, 6u) << what;
    return false;
  }
  const int n = api().FPDF_GetPageCount(d.doc);
  EXPECT_GE(n, 0) << what;
  if (n == 0) return false;
  Page p = load_page(d, 0);
  if (!p) return false;
  api().FPDFPage_CountObjects(p.page);
  render(p, 300, 400, 0, 0, 300, 400, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  return true;
}

TEST(Robustness, EveryDocumentationPdf) {
  // The set-up's Debian packages bring PDF manuals; a run that finds none
  // would check nothing, so it fails instead of passing empty.
  int seen = 0;
  int drawn = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".pdf" || !it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    ASSERT_FALSE(ss.str().empty()) << it->path();
    if (open_and_render_first_page(ss.str(), it->path().string())) ++drawn;
    ++seen;
  }
  RecordProperty("documents", seen);
  ASSERT_GT(seen, 0) << "no PDF under /usr/share/doc was read";
  // Real manuals open: at least one first page was drawn.
  EXPECT_GT(drawn, 0) << "of " << seen << " documents";
}

TEST(Robustness, BrokenFixtures) {
  open_and_render_first_page(fx::empty_file(), "empty");
  open_and_render_first_page(fx::five_bytes(), "five bytes");
  for (uint32_t seed : {1u, 2u, 3u}) open_and_render_first_page(fx::garbage(seed), "garbage");
  open_and_render_first_page(fx::truncated(), "truncated");
  std::string good = fx::text_and_image_page();
  for (size_t cut : {good.size() / 3, good.size() / 2, good.size() - 40})
    open_and_render_first_page(good.substr(0, cut), "cut");
}

const std::string page_obj(int parent) {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 300 200] >>";
}

struct TreeCase {
  const char* name;
  std::vector<std::string> objects;
  int pages;  // pages as MuPDF's lookup finds them, each loop left out
};

class HostileTrees : public ::testing::TestWithParam<TreeCase> {};

TEST_P(HostileTrees, CountTheRealPagesAndLoadEachOne) {
  const TreeCase& c = GetParam();
  Doc d = open_bytes(raw_pdf(c.objects));
  ASSERT_TRUE(d) << api().FPDF_GetLastError();
  ASSERT_EQ(api().FPDF_GetPageCount(d.doc), c.pages);
  for (int i = 0; i < c.pages; ++i) {
    FS_SIZEF s{};
    EXPECT_TRUE(api().FPDF_GetPageSizeByIndexF(d.doc, i, &s));
    EXPECT_FLOAT_EQ(s.width, 300);
    Page p = load_page(d, i);
    ASSERT_TRUE(p) << i;
    render(p, 30, 20, 0, 0, 30, 20, 0, FPDF_ANNOT);
  }
  EXPECT_EQ(api().FPDF_LoadPage(d.doc, c.pages), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HostileTrees,
    ::testing::Values(
        TreeCase{"count_too_high",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2000000000 >>",
                  page_obj(2), page_obj(2)},
                 2},
        TreeCase{"count_too_low",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 1 >>",
                  page_obj(2), page_obj(2), page_obj(2)},
                 3},
        TreeCase{"count_negative",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count -5 >>", page_obj(2)}, 1},
        TreeCase{"kids_cycle",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                  "<< /Type /Pages /Kids [2 0 R 5 0 R] /Count 1 /Parent 2 0 R >>", page_obj(2), page_obj(3)},
                 2},
        TreeCase{"self_loop",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>", page_obj(2)},
                 1},
        // As MuPDF's lookup and QPDF: a page listed twice is two pages.
        TreeCase{"shared_kid",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>",
                  page_obj(2), page_obj(2)},
                 3},
        // A kid that is no dictionary is a blank page to both of them.
        TreeCase{"kid_not_a_dictionary",
                 {"<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /Kids [3 0 R 42 (x) 4 0 R] /Count 2 /MediaBox [0 0 300 200] >>", page_obj(2),
                  page_obj(2)},
                 4},
        TreeCase{"kid_missing",
                 {"<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R] /Count 3 /MediaBox [0 0 300 200] >>", page_obj(2),
                  page_obj(2)},
                 3},
        TreeCase{"shared_subtree",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 4 >>",
                  "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 /Parent 2 0 R >>", page_obj(3), page_obj(3)},
                 4},
        TreeCase{"inherited_box_through_lying_node",
                 {"<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 7 /MediaBox [0 0 300 200] >>",
                  "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 1 /Parent 2 0 R >>",
                  "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 3 0 R >>"},
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Robustness, ThreadsShareTheEngineSafely) {
  const std::string bytes = fx::text_and_image_page();
  std::vector<std::thread> threads;
  std::atomic<int> drawn{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        Doc d = open_bytes(bytes);
        Page p = load_page(d, 0);
        if (!p) continue;
        api().FPDFPage_CountObjects(p.page);
        Pixels px = render(p, 120, 170, 0, 0, 120, 170, 0, FPDF_ANNOT);
        if (px.width == 120) ++drawn;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(drawn.load(), 40);
}

}  // namespace

namespace {

TEST(Robustness, AbsurdImageDimensionsDoNotExhaustMemory) {
  Doc d = open_bytes(raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>",
      stream("", "q 200 0 0 200 0 0 cm /Im1 Do Q"),
      stream("/Type /XObject /Subtype /Image /Width 2000000 /Height 2000000 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             "0123456789"),
  }));
  ASSERT_TRUE(d);
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  // MuPDF refuses to load such an image, so it may not count as an object.
  EXPECT_LE(api().FPDFPage_CountObjects(p.page), 1);
  Pixels px = render(p, 200, 200, 0, 0, 200, 200, 0, FPDF_ANNOT);
  EXPECT_EQ(px.width, 200);
  Pixels big = render(p, 300, 300, -5000, -5000, 100000, 100000, 0, FPDF_ANNOT);
  EXPECT_EQ(big.width, 300);
}

}  // namespace

namespace {

TEST(Robustness, FormThatDrawsItself) {
  Doc d = open_bytes(raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources 6 0 R >>",
      stream("", "/Fm1 Do"),
      stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources 6 0 R", "0 0 1 rg 10 10 20 20 re f /Fm1 Do"),
      "<< /XObject << /Fm1 5 0 R >> >>",
  }));
  ASSERT_TRUE(d);
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(api().FPDFPage_CountObjects(p.page), 1);
  Pixels px = render(p, 200, 200, 0, 0, 200, 200, 0, FPDF_ANNOT);
  EXPECT_EQ(px.at(20, 180)[0], 255);  // the square of the first level is drawn
  EXPECT_EQ(px.at(20, 180)[1], 0);
}

}  // namespace

namespace {

// A page whose contents fail part-way (an image that is no stream) while some
// of its objects are switched off: the render stops where MuPDF stops, and
// what the pass set up is released (the leak sanitizer checks that).
TEST(Robustness, DamagedPageWithSwitchedOffObjects) {
  Doc d = open_bytes(raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>",
      stream("", "q q 1 0 0 rg 10 10 50 50 re f 0 0 1 rg 100 100 50 50 re f /Im1 Do Q Q"),
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
  }));
  ASSERT_TRUE(d);
  Page p = load_page(d, 0);
  ASSERT_TRUE(p);
  ASSERT_GE(api().FPDFPage_CountObjects(p.page), 2);
  ASSERT_TRUE(api().FPDFPageObj_SetIsActive(api().FPDFPage_GetObject(p.page, 0), 0));
  Pixels px = render(p, 200, 200, 0, 0, 200, 200, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  EXPECT_EQ(px.at(30, 160)[1], 255);  // the switched-off red square is not drawn
  EXPECT_EQ(px.at(30, 160)[0], 255);
  EXPECT_EQ(px.at(120, 70)[2], 255);  // the blue one before the damage is
  EXPECT_EQ(px.at(120, 70)[0], 0);
}

}  // namespace
