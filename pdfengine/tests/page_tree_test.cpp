// Page counts of unusual and damaged page trees, against QPDF's reading of
// the same file where QPDF reads it, else against what MuPDF's repair finds.
#include "engine_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>

namespace fx = qm::fixtures;
using namespace qm::engine_test;

namespace {

struct TreeFixture {
  const char* name;
  std::function<std::string()> make;
  int pages;
  bool qpdf_agrees;  // QPDF reads the file and finds the same count
};

class PageTrees : public ::testing::TestWithParam<TreeFixture> {};

TEST_P(PageTrees, CountAsOtherReadersAndLoadEveryPage) {
  const TreeFixture& c = GetParam();
  const std::string bytes = c.make();
  if (c.qpdf_agrees) {
    ASSERT_EQ(fx::qpdf_page_count(bytes), c.pages);
  }
  Doc d = open_bytes(bytes);
  ASSERT_TRUE(d) << api().FPDF_GetLastError();
  ASSERT_EQ(api().FPDF_GetPageCount(d.doc), c.pages);
  for (int i = 0; i < c.pages; ++i) {
    FS_SIZEF size{};
    EXPECT_TRUE(api().FPDF_GetPageSizeByIndexF(d.doc, i, &size)) << i;
    Page p = load_page(d, i);
    ASSERT_TRUE(p) << i;
    EXPECT_GE(api().FPDFPage_CountObjects(p.page), 0) << i;
  }
  EXPECT_EQ(api().FPDF_LoadPage(d.doc, c.pages), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PageTrees,
    ::testing::Values(TreeFixture{"page_listed_twice", [] { return fx::page_listed_twice(); }, 3, true},
                      TreeFixture{"nested_object_streams", [] { return fx::nested_object_streams(30, 2); }, 30, true},
                      TreeFixture{"deep_900", [] { return fx::deep_page_tree(900); }, 1, true},
                      TreeFixture{"deep_1024_at_the_limit", [] { return fx::deep_page_tree(1024); }, 1, true},
                      // Past the limit QPDF still finds the page; the engine stops as PDFium does.
                      TreeFixture{"deep_1025_past_the_limit", [] { return fx::deep_page_tree(1025); }, 0, false},
                      TreeFixture{"deep_1100", [] { return fx::deep_page_tree(1100); }, 0, false},
                      // QPDF refuses a loop; MuPDF's lookup reaches the one page.
                      TreeFixture{"pages_node_containing_itself", [] { return fx::pages_node_containing_itself(); },
                                  1, false},
                      // QPDF finds no trailer to recover from; MuPDF's repair finds both pages.
                      TreeFixture{"cut_before_xref", [] { return fx::cut_before_xref(2); }, 2, false},
                      TreeFixture{"no_pages", [] { return fx::no_pages(); }, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageTrees, PageListedTwiceDrawsTheSamePageTwice) {
  Doc d = open_bytes(fx::page_listed_twice());
  ASSERT_TRUE(d);
  Page first = load_page(d, 0), again = load_page(d, 1), second = load_page(d, 2);
  ASSERT_TRUE(first && again && second);
  Pixels a = render(first, 120, 170, 0, 0, 120, 170, 0, 0);
  Pixels b = render(again, 120, 170, 0, 0, 120, 170, 0, 0);
  Pixels c = render(second, 120, 170, 0, 0, 120, 170, 0, 0);
  EXPECT_EQ(a.data, b.data);
  EXPECT_NE(a.data, c.data);
}

// The nested stream's objects cannot be read (only its dictionary fits in the
// outer stream): MuPDF and QPDF both show those pages, blank, in their place.
TEST(PageTrees, PagesInANestedObjectStreamKeepTheirPlace) {
  Doc d = open_bytes(fx::nested_object_streams(30, 2));
  ASSERT_TRUE(d);
  struct Expect {
    int index;
    float width;
    int objects;
  };
  for (Expect e : {Expect{0, 300, 1}, Expect{27, 300, 1}, Expect{28, 612, 0}, Expect{29, 612, 0}}) {
    Page p = load_page(d, e.index);
    ASSERT_TRUE(p) << e.index;
    EXPECT_FLOAT_EQ(api().FPDF_GetPageWidthF(p.page), e.width) << e.index;
    EXPECT_EQ(api().FPDFPage_CountObjects(p.page), e.objects) << e.index;
  }
}

// The open runs on a thread with a 256 KiB stack: no page tree may recurse
// once per level.
void* open_deep(void* arg) {
  auto* levels = static_cast<int*>(arg);
  Doc d = open_bytes(fx::deep_page_tree(*levels));
  *levels = d ? api().FPDF_GetPageCount(d.doc) : -1;
  if (*levels > 0) {
    Page p = load_page(d, 0);
    if (!p) *levels = -2;
  }
  return nullptr;
}

TEST(PageTrees, DeepTreesOpenOnASmallStack) {
  for (auto [levels, pages] : {std::pair{900, 1}, std::pair{1100, 0}, std::pair{5000, 0}}) {
    fx::deep_page_tree(1);  // fixture code warmed up on the big stack
    int io = levels;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, open_deep, &io), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(io, pages) << levels;
  }
}

}  // namespace

namespace {

std::string page_of_width(int width, const std::string& extra = "") {
  return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " 200] " + extra + ">>";
}

struct FlatCase {
  const char* name;
  std::vector<std::string> objects;  // object 1 is the catalog, 2 the tree
  std::vector<float> widths;         // of the pages in order; 0: a blank page of no size of its own
};

}  // namespace

// A tree of one Pages node is indexed without parsing its pages when their
// bytes allow; every kid the bytes cannot vouch for is read as the walk reads
// it, so the pages are the same either way.
TEST(PageTrees, OnePagesNodeHasThePagesTheWalkFinds) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::vector<FlatCase> cases = {
      {"plain pages", {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", page_of_width(100),
                       page_of_width(200), page_of_width(300)},
       {100, 200, 300}},
      {"listed twice", {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>", page_of_width(100),
                        page_of_width(200)},
       {100, 200, 100}},
      {"a kid that is a Pages node by a name escape",
       {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page_of_width(100),
        "<< /Type /P#61ges /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>", page_of_width(200), page_of_width(300)},
       {100, 200, 300}},
      {"an untyped kid with kids",
       {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page_of_width(100),
        "<< /Parent 2 0 R /Kids [5 0 R] /Count 1 >>", page_of_width(200)},
       {100, 200}},
      {"the word in a string", {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                page_of_width(100, "/Title (no /Kids here) "), page_of_width(200)},
       {100, 200}},
      {"a kid of another generation", {catalog, "<< /Type /Pages /Kids [3 0 R 4 1 R] /Count 2 >>",
                                       page_of_width(100), page_of_width(200)},
       {100, 0}},
      {"a kid past the objects", {catalog, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>", page_of_width(100)},
       {100, 0}},
      {"a kid that is a number", {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page_of_width(100),
                                  "42"},
       {100, 0}},
      {"a count that lies", {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 >>", page_of_width(100),
                             page_of_width(200)},
       {100, 200}},
  };
  for (const FlatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d = open_bytes(raw_pdf(c.objects));
    ASSERT_TRUE(d) << api().FPDF_GetLastError();
    ASSERT_EQ(api().FPDF_GetPageCount(d.doc), static_cast<int>(c.widths.size()));
    for (size_t i = 0; i < c.widths.size(); ++i) {
      Page p = load_page(d, static_cast<int>(i));
      ASSERT_TRUE(p) << i;
      if (c.widths[i] > 0) {
        EXPECT_FLOAT_EQ(api().FPDF_GetPageWidthF(p.page), c.widths[i]) << i;
        FS_SIZEF size{};
        ASSERT_TRUE(api().FPDF_GetPageSizeByIndexF(d.doc, static_cast<int>(i), &size)) << i;
        EXPECT_FLOAT_EQ(size.width, c.widths[i]) << i;
      }
    }
    EXPECT_EQ(api().FPDF_LoadPage(d.doc, static_cast<int>(c.widths.size())), nullptr);
  }
}

namespace {

// `pages` pages, page i `100 + i` points wide, under one Pages node or under
// nodes of `per_node` pages each. Every seventh page has a link annotation
// to another page, by its index or by reference.
std::vector<std::string> large_tree(int pages, int per_node) {
  const int nodes = per_node > 0 ? (pages + per_node - 1) / per_node : 0;
  const int first_page = 3 + nodes;
  const auto ref = [](int num) { return std::to_string(num) + " 0 R"; };
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int k = 0; k < (nodes > 0 ? nodes : pages); ++k) kids += ref((nodes > 0 ? 3 : first_page) + k) + " ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int k = 0; k < nodes; ++k) {
    const int from = k * per_node, to = std::min(pages, from + per_node);
    std::string node_kids;
    for (int i = from; i < to; ++i) node_kids += ref(first_page + i) + " ";
    objects.push_back("<< /Type /Pages /Parent 2 0 R /Kids [" + node_kids + "] /Count " + std::to_string(to - from) +
                      " >>");
  }
  for (int i = 0; i < pages; ++i) {
    const int parent = nodes > 0 ? 3 + i / per_node : 2;
    std::string annots;
    if (i % 7 == 3) {
      const int target = (i * 31) % pages;
      const std::string dest = i % 2 ? std::to_string(target) : ref(first_page + target);
      annots = "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [" + dest + " /Fit] >>] ";
    }
    objects.push_back("<< /Type /Page /Parent " + ref(parent) + " /MediaBox [0 0 " + std::to_string(100 + i) +
                      " 200] " + annots + ">>");
  }
  return objects;
}

}  // namespace

// Pages are found by their place however deep they lie: from the end back to
// the start, while another page stays open, a page open twice, and pages
// with links to other pages among them, in a tree of one node or of several.
TEST(PageTrees, EveryPageOfALargeTreeIsThePageAtItsPlace) {
  constexpr int pages = 3000;
  for (const int per_node : {0, 64}) {
    SCOPED_TRACE(per_node);
    Doc d = open_bytes(raw_pdf(large_tree(pages, per_node)));
    ASSERT_TRUE(d) << api().FPDF_GetLastError();
    ASSERT_EQ(api().FPDF_GetPageCount(d.doc), pages);
    Page held = load_page(d, 1500);
    ASSERT_TRUE(held);
    for (int i = pages - 1; i >= 0; --i) {
      Page p = load_page(d, i);
      ASSERT_TRUE(p) << i;
      EXPECT_FLOAT_EQ(api().FPDF_GetPageWidthF(p.page), static_cast<float>(100 + i)) << i;
    }
    Page again = load_page(d, 1500);
    ASSERT_TRUE(again);
    EXPECT_FLOAT_EQ(api().FPDF_GetPageWidthF(again.page), 1600.0f);
    EXPECT_FLOAT_EQ(api().FPDF_GetPageWidthF(held.page), 1600.0f);
  }
}
