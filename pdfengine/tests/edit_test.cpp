/*
 * Drives page import and saving through the engine's C API and compares the result by page size,
 * by pixels or by which layers show. Sources are built in memory, from fixtures or object by
 * object with raw_pdf. A destination is filled by FPDF_ImportPages, written out through save and
 * opened again, so that a test sees what reached the file and not just the live document. Handles
 * from FPDF_CreateNewDocument need an explicit close unless a Doc holds them.
 */
#include "engine_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <utility>

namespace fx = qm::fixtures;
using namespace qm::engine_test;

namespace {

// base has to stay the first member: the engine hands collect a pointer to it, which is cast back
// to the whole object.
struct Collected {
  FPDF_FILEWRITE base;
  std::string bytes;
  bool fail = false;
};

// Returning 0 tells the engine that the write failed, 1 that the block was taken. Blocks are
// appended in call order, with an explicit size because PDF data may hold zero bytes.
int collect(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* c = reinterpret_cast<Collected*>(self);
  if (c->fail) return 0;
  c->bytes.append(static_cast<const char*>(data), size);
  return 1;
}

// Uses EXPECT because ASSERT cannot leave a function that returns a value. After a failed save the
// caller gets the bytes collected so far.
std::string save(FPDF_DOCUMENT doc, FPDF_DWORD flags = 0) {
  Collected c{{1, collect}, {}, false};
  EXPECT_TRUE(api().FPDF_SaveAsCopy(doc, &c.base, flags));
  return c.bytes;
}

// Sizes are in points with the page's rotation applied, in page order, so one comparison checks
// both count and order.
std::vector<std::pair<float, float>> sizes(FPDF_DOCUMENT doc) {
  std::vector<std::pair<float, float>> out;
  for (int i = 0; i < api().FPDF_GetPageCount(doc); ++i) {
    FS_SIZEF s{};
    EXPECT_TRUE(api().FPDF_GetPageSizeByIndexF(doc, i, &s));
    out.emplace_back(s.width, s.height);
  }
  return out;
}

using Sizes = std::vector<std::pair<float, float>>;

// Ranges count pages from 1, while the insert index counts from 0. The comments beside the imports
// track the destination after each step.
TEST(Import, AtAnIndexThenSavedAndReopenedInOrder) {
  std::vector<fx::PageSize> first{fx::a4, fx::letter, fx::a4_landscape};
  std::vector<fx::PageSize> second{fx::letter_landscape, fx::a3_landscape};
  Doc a = open_bytes(fx::pages(first));
  Doc b = open_bytes(fx::pages(second));
  ASSERT_TRUE(a && b);
  FPDF_DOCUMENT dest = api().FPDF_CreateNewDocument();
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(api().FPDF_GetPageCount(dest), 0);
  ASSERT_TRUE(api().FPDF_ImportPages(dest, a.doc, "1-3", 0));         // a4 letter a4l
  ASSERT_TRUE(api().FPDF_ImportPages(dest, b.doc, "2", 1));           // a4 a3l letter a4l
  // A null range takes the whole source in its own order.
  ASSERT_TRUE(api().FPDF_ImportPages(dest, b.doc, nullptr, 0));       // letl a3l a4 a3l letter a4l
  // The destination has six pages here, so index 100 lies past the end and the pages are appended.
  ASSERT_TRUE(api().FPDF_ImportPages(dest, a.doc, "1,3", 100));       // ... a4 a4l at the end
  const Sizes expected{{792, 612}, {1191, 842}, {595, 842}, {1191, 842}, {612, 792}, {842, 595}, {595, 842}, {842, 595}};
  EXPECT_EQ(sizes(dest), expected);

  // Both ways of saving must yield a complete file, since the new document has no earlier file to
  // add to.
  for (FPDF_DWORD flags : {FPDF_DWORD{0}, FPDF_DWORD{FPDF_NO_INCREMENTAL}}) {
    Doc reopened = open_bytes(save(dest, flags));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(sizes(reopened.doc), expected);
    // Loading a page goes further than asking for its size. Declared after reopened, p is
    // destroyed first, so the page closes before its document.
    Page p = load_page(reopened, 2);
    ASSERT_TRUE(p);
  }
  api().FPDF_CloseDocument(dest);
}

TEST(Import, RotationBoxesAndResourcesComeAlong) {
  // MediaBox, Rotate and Resources sit on the /Pages node and are inherited.
  Doc src = open_bytes(raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 200] /Rotate 90 "
      "/Resources << /XObject << /Fm1 5 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
      stream("", "/Fm1 Do"),
      stream("/Type /XObject /Subtype /Form /BBox [0 0 400 200]", "1 0 0 rg 100 50 200 50 re f"),
  }));
  ASSERT_TRUE(src);
  FPDF_DOCUMENT dest = api().FPDF_CreateNewDocument();
  ASSERT_TRUE(api().FPDF_ImportPages(dest, src.doc, "1", 0));
  Doc reopened = open_bytes(save(dest));
  // The destination is gone before the copy is examined, so the copy has to stand on its own
  // bytes.
  api().FPDF_CloseDocument(dest);
  ASSERT_TRUE(reopened);
  // The 400 x 200 box under a quarter turn measures 200 x 400. Losing the inherited MediaBox or
  // Rotate would change this pair.
  EXPECT_EQ(sizes(reopened.doc), (Sizes{{200, 400}}));
  Page p = load_page(reopened, 0);
  Pixels px = render(p, 200, 400, 0, 0, 200, 400, 0, 0);
  // The rectangle spans x 100 to 300 and, from the top, y 100 to 150. The clockwise turn maps (x,
  // y) to (200 - y, x), giving x 50 to 100 and y 100 to 300, with its middle at (75, 200). Bytes
  // run blue, green, red; white also has red 255, so the green check is what tells them apart.
  EXPECT_EQ(px.at(75, 200)[2], 255);  // the red rectangle, turned with the page
  EXPECT_EQ(px.at(75, 200)[1], 0);
}

class BadRanges : public ::testing::TestWithParam<const char*> {};

// One page is imported first, so a refused range that still added or removed pages would show as a
// count other than 1.
TEST_P(BadRanges, AreRefusedAndChangeNothing) {
  Doc src = open_bytes(fx::pages(3));
  FPDF_DOCUMENT dest = api().FPDF_CreateNewDocument();
  ASSERT_TRUE(api().FPDF_ImportPages(dest, src.doc, "1", 0));
  EXPECT_FALSE(api().FPDF_ImportPages(dest, src.doc, GetParam(), 0));
  EXPECT_EQ(api().FPDF_GetPageCount(dest), 1);
  api().FPDF_CloseDocument(dest);
}

// Judged against a three-page source: 0 and 4 lie outside it, 2-1 runs backwards, and 1-4 starts
// on a valid page but overruns the end.
INSTANTIATE_TEST_SUITE_P(Ranges, BadRanges,
                         ::testing::Values("0", "4", "2-1", "1-", "-1", "a", "", "1,,2", "1-4", "99999999999999"));

TEST(Import, RangeTextForms) {
  Doc src = open_bytes(fx::pages(std::vector<fx::PageSize>{fx::a4, fx::letter, fx::a4_landscape}));
  struct Case {
    const char* range;
    Sizes sizes;
  };
  // 3,1 keeps the order as written, blanks around numbers are ignored, and 2,2 brings the same
  // page in twice.
  for (const Case& c : {Case{"1-1", {{595, 842}}}, Case{"3,1", {{842, 595}, {595, 842}}},
                        Case{" 2 - 3 ", {{612, 792}, {842, 595}}}, Case{"2,2", {{612, 792}, {612, 792}}}}) {
    FPDF_DOCUMENT dest = api().FPDF_CreateNewDocument();
    EXPECT_TRUE(api().FPDF_ImportPages(dest, src.doc, c.range, 0)) << c.range;
    EXPECT_EQ(sizes(dest), c.sizes) << c.range;
    api().FPDF_CloseDocument(dest);
  }
}

// The writer refuses its first block, and the save has to report that instead of success.
TEST(Save, AFailingWriterFailsTheSave) {
  Doc src = open_bytes(fx::pages(2));
  Collected c{{1, collect}, {}, true};
  EXPECT_FALSE(api().FPDF_SaveAsCopy(src.doc, &c.base, 0));
}

}  // namespace

namespace {

// Page 2 goes in front of page 1 of the same document, so the source's own numbering shifts while
// it is being read.
TEST(Import, FromADocumentIntoItself) {
  Doc d = open_bytes(fx::pages(std::vector<fx::PageSize>{fx::a4, fx::letter}));
  ASSERT_TRUE(api().FPDF_ImportPages(d.doc, d.doc, "2", 0));
  EXPECT_EQ(sizes(d.doc), (Sizes{{612, 792}, {595, 842}, {612, 792}}));
  Doc reopened = open_bytes(save(d.doc));
  EXPECT_EQ(sizes(reopened.doc), (Sizes{{612, 792}, {595, 842}, {612, 792}}));
}

}  // namespace

namespace {

// Page resources that lead through a long chain of objects and a loop.
std::string deep_resources_pdf(int depth) {
  std::vector<std::string> objs{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Chain 5 0 R >> >>",
      stream("", "0 0 1 rg 10 10 50 50 re f"),
  };
  for (int i = 0; i < depth; ++i) {
    // Four objects come before the chain, so link i is object 5 + i. With depth 10 the chain is
    // objects 5 to 14, and 14 points to 5.
    const int self = 5 + i;
    const int next = i + 1 < depth ? self + 1 : 5;  // the last one loops back
    // Back refers to the object itself, which adds a loop of length one at every link.
    objs.push_back("<< /Next " + std::to_string(next) + " 0 R /Back " + std::to_string(self) + " 0 R >>");
  }
  return raw_pdf(objs);
}

// Depth 10 tests the loops alone. At 200000 a copy that recursed once per link could run out of
// stack, and one that did not remember visited objects would never end.
TEST(Import, DeepChainsAndLoopsInResources) {
  for (int depth : {10, 200000}) {
    Doc src = open_bytes(deep_resources_pdf(depth));
    ASSERT_TRUE(src);
    FPDF_DOCUMENT dest = api().FPDF_CreateNewDocument();
    ASSERT_TRUE(api().FPDF_ImportPages(dest, src.doc, "1", 0)) << depth;
    Doc reopened = open_bytes(save(dest));
    api().FPDF_CloseDocument(dest);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(sizes(reopened.doc), (Sizes{{100, 100}}));
  }
}

}  // namespace

namespace {

// Whether each layer square of a page is drawn (see fx::layered).
std::string squares(const Doc& d, int index, int slots) {
  Page p = load_page(d, index);
  // This text can never equal a pattern of x and dots, so a page that fails to load fails the
  // comparison.
  if (!p) return "no page";
  const Pixels px = render(p, 400, 60, 0, 0, 400, 60, 0, 0);
  std::string shown;
  // Samples one pixel per slot on the middle row: dark means drawn. "x." reads as first square
  // shown, second hidden.
  for (int s = 0; s < slots; ++s) shown += px.at(int(fx::layer_square_x(s)), 30)[0] < 64 ? 'x' : '.';
  return shown;
}

// Pages imported into a document already drawn hide at once the layers
// their source hides, before any save.
TEST(Import, LayersComeAlongAndHideAtOnce) {
  Doc a = open_bytes(fx::layered(std::vector<std::string>{"A1", "A2"}, std::vector<fx::LayeredPage>{{{0, 1}, {}}},
                                 "<< /OCGs [{0} {1}] /D << /OFF [{1}] >> >>"));
  // Everything starts hidden here and ON brings back the second layer, whereas the first document
  // starts visible and lists what is off. The import has to reconcile the two defaults.
  Doc b = open_bytes(fx::layered(std::vector<std::string>{"B1", "B2"}, std::vector<fx::LayeredPage>{{{}, {0, 1}}},
                                 "<< /OCGs [{0} {1}] /D << /BaseState /OFF /ON [{1}] >> >>"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(squares(a, 0, 2), "x.");
  EXPECT_EQ(squares(b, 0, 2), ".x");
  ASSERT_TRUE(api().FPDF_ImportPages(a.doc, b.doc, "1", 1));
  // The destination's own layers must keep their state when the imported settings are merged in.
  EXPECT_EQ(squares(a, 0, 2), "x.");
  EXPECT_EQ(squares(a, 1, 2), ".x");
  Doc reopened = open_bytes(save(a.doc));
  ASSERT_TRUE(reopened);
  EXPECT_EQ(squares(reopened, 0, 2), "x.");
  EXPECT_EQ(squares(reopened, 1, 2), ".x");
}

// Settings that loop, nest without end or hold the wrong kinds of objects
// never fail an import; what can be read of them comes along.
TEST(Import, HostileLayerSettingsStillImport) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 60] /Contents 4 0 R "
                           "/Resources << /Properties << /L0 5 0 R /L1 6 0 R >> >> >>";
  const std::string content =
      stream("", "/OC /L0 BDC 0 0 0 rg 10 10 40 40 re f EMC /OC /L1 BDC 0 0 0 rg 60 10 40 40 re f EMC");
  std::string deep = "[6 0 R]";
  // Ends up 201 arrays deep around a single reference.
  for (int i = 0; i < 200; ++i) deep = "[" + deep + "]";
  struct Case {
    const char* name;
    std::string settings;  // object 3
    std::vector<std::string> more;  // objects 7, 8, ...
    std::string shown;
  };
  // Where the OFF array is readable the second square stays hidden, even if the order beside it is
  // broken. In the third case OFF is a bare reference instead of an array, so nothing is hidden.
  const std::vector<Case> cases{
      {"an order that contains itself", "<< /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] /Order 7 0 R >> >>",
       {"[5 0 R 7 0 R [(x) 7 0 R]]"}, "x."},
      {"an order nested past any depth", "<< /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] /Order " + deep + " >> >>", {}, "x."},
      {"lists of the wrong kinds",
       "<< /OCGs [5 0 R 6 0 R 42 (text) 9 0 R] /D << /OFF 6 0 R /ON /Name /RBGroups [7] /Locked (no) "
       "/AS [1 << >> << /Event 3 >>] "
       "/Intent 12 /BaseState 4 >> /Configs [1 2 << /BaseState /Unchanged >>] >>",
       {}, "xx"},
      {"no default", "<< /OCGs [5 0 R 6 0 R] /D 5 >>", {}, "xx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R /OCProperties 3 0 R >>",
                                  "<< /Type /Pages /Kids [8 0 R] /Count 1 >>", c.settings, content,
                                  "<< /Type /OCG /Name (L0) >>", "<< /Type /OCG /Name (L1) >>"};
    // Object 7 is filled in every case, with null if need be, so that the page stays object 8, as
    // Kids names it.
    objs.push_back(c.more.empty() ? "null" : c.more[0]);
    objs.push_back(page);
    Doc src = open_bytes(raw_pdf(objs));
    ASSERT_TRUE(src);
    EXPECT_EQ(squares(src, 0, 2), c.shown);  // as the source itself shows
    // Held in a Doc, the new document is also closed when an ASSERT leaves the test early.
    Doc dest;
    dest.doc = api().FPDF_CreateNewDocument();
    ASSERT_TRUE(api().FPDF_ImportPages(dest.doc, src.doc, "1", 0));
    Doc reopened = open_bytes(save(dest.doc));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(squares(reopened, 0, 2), c.shown);
  }
}

}  // namespace
