/*
 * Checks how documents get into the engine and how long they stay usable: from memory, from a path
 * and through a read callback, with the error code each failure leaves behind. Two parameterised
 * suites run tables of cases, one for error codes and one for page sizes, and the remaining tests
 * handle one situation each. Most documents are held by Doc, which closes them at the end of its
 * scope; tests about lifetime or other loaders use raw handles and close them by hand. The last
 * error is shared by the whole engine, so it is read straight after the open it describes.
 */
#include "engine_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace fx = qm::fixtures;
using namespace qm::engine_test;

namespace {

struct LoadCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* name;
  // Called inside the test, so registering the cases builds no files.
  std::function<std::string()> make;
  const char* password;
  unsigned long error;  // 0: opens
  // Compared only when the file opens; failing cases leave it 0.
  int pages;
};

class LoadErrors : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadErrors, GivesTheEngineErrorCode) {
  const LoadCase& c = GetParam();
  Doc d = open_bytes(c.make(), c.password);
  // Checked on success too: a good open has to report 0, not just return a handle.
  EXPECT_EQ(api().FPDF_GetLastError(), c.error);
  if (c.error == 0) {
    ASSERT_TRUE(d);
    EXPECT_EQ(api().FPDF_GetPageCount(d.doc), c.pages);
  } else {
    EXPECT_FALSE(d);
  }
}

// A missing and a wrong user password give the same code, while a file with only an owner password
// opens without any.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadErrors,
    ::testing::Values(
        LoadCase{"good", [] { return fx::pages(3); }, nullptr, 0, 3},
        LoadCase{"empty", [] { return fx::empty_file(); }, nullptr, FPDF_ERR_FORMAT, 0},
        LoadCase{"five_bytes", [] { return fx::five_bytes(); }, nullptr, FPDF_ERR_FORMAT, 0},
        LoadCase{"garbage", [] { return fx::garbage(); }, nullptr, FPDF_ERR_FORMAT, 0},
        LoadCase{"user_password_missing", [] { return fx::user_password_encrypted(2); }, nullptr, FPDF_ERR_PASSWORD, 0},
        LoadCase{"user_password_wrong", [] { return fx::user_password_encrypted(2); }, "nope", FPDF_ERR_PASSWORD, 0},
        LoadCase{"user_password_given", [] { return fx::user_password_encrypted(2); }, "quill-user", 0, 2},
        LoadCase{"user_password_rc4", [] { return fx::user_password_encrypted(1, fx::Cipher::rc4_128); }, nullptr,
                 FPDF_ERR_PASSWORD, 0},
        LoadCase{"owner_password_only", [] { return fx::owner_password_only(2); }, nullptr, 0, 2},
        LoadCase{"owner_password_only_aes128", [] { return fx::owner_password_only(3, fx::Cipher::aes128); },
                 nullptr, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Load, MissingFileIsAFileError) {
  EXPECT_EQ(api().FPDF_LoadDocument("/nonexistent/quillmere/none.pdf", nullptr), nullptr);
  EXPECT_EQ(api().FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_FILE));
}

TEST(Load, FromAPathOnDisk) {
  auto path = std::filesystem::path(::testing::TempDir()) / "engine-load-path.pdf";
  ASSERT_TRUE(fx::write_pdf(path, fx::pages(4)));
  FPDF_DOCUMENT d = api().FPDF_LoadDocument(path.c_str(), nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(api().FPDF_GetPageCount(d), 4);
  // No Doc owns this handle, so it is closed here, before the file under it is deleted.
  api().FPDF_CloseDocument(d);
  std::filesystem::remove(path);
}

// Either outcome passes. A repaired file may offer up to three pages, and one that will not load
// is skipped; a refused file must report a format error.
TEST(Load, TruncatedFileIsRepairedOrRefusedCleanly) {
  Doc d = open_bytes(fx::truncated());
  if (d) {
    int n = api().FPDF_GetPageCount(d.doc);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 3);
    for (int i = 0; i < n; ++i) {
      Page p = load_page(d, i);
      if (p) render(p, 50, 50, 0, 0, 50, 50, 0, FPDF_ANNOT);
    }
  } else {
    EXPECT_EQ(api().FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_FORMAT));
  }
}

TEST(Load, InitLibraryTwiceIsHarmless) {
  api().FPDF_InitLibrary();
  api().FPDF_InitLibrary();
  // Opening a document afterwards shows that the repeated calls left the library working.
  Doc d = open_bytes(fx::pages(1));
  EXPECT_TRUE(d);
}

struct SizeCase {
  const char* name;
  std::function<std::string()> make;
  int index;
  // The size as shown, after the page's own rotation: Letter is 612x792, so turned by 270 it is
  // expected as 792x612, while a half turn keeps A4 at 595x842.
  float width, height;
};

class PageSizes : public ::testing::TestWithParam<SizeCase> {};

// Asks for the size in two ways, by index without loading the page and then from the loaded page,
// and holds both to the same numbers.
TEST_P(PageSizes, ByIndexAndAfterLoadAgree) {
  const SizeCase& c = GetParam();
  Doc d = open_bytes(c.make());
  ASSERT_TRUE(d);
  FS_SIZEF size{};
  ASSERT_TRUE(api().FPDF_GetPageSizeByIndexF(d.doc, c.index, &size));
  EXPECT_FLOAT_EQ(size.width, c.width);
  EXPECT_FLOAT_EQ(size.height, c.height);
  Page p = load_page(d, c.index);
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(api().FPDF_GetPageWidthF(p.page), c.width);
  EXPECT_FLOAT_EQ(api().FPDF_GetPageHeightF(p.page), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageSizes,
    ::testing::Values(SizeCase{"a4", [] { return fx::pages(1); }, 0, 595, 842},
                      SizeCase{"letter", [] { return fx::pages(1, fx::letter); }, 0, 612, 792},
                      SizeCase{"mixed_third", [] { return fx::mixed_sizes(); }, 2, 842, 595},
                      SizeCase{"mixed_huge", [] { return fx::mixed_sizes(); }, 4, 14400, 7200},
                      SizeCase{"rotated_90", [] { return fx::rotated(90); }, 0, 842, 595},
                      SizeCase{"rotated_180", [] { return fx::rotated(180); }, 0, 595, 842},
                      SizeCase{"rotated_270_letter", [] { return fx::rotated(270, fx::letter); }, 0, 792, 612}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageIndex, OutOfRangeGivesNothing) {
  Doc d = open_bytes(fx::pages(2));
  ASSERT_TRUE(d);
  FS_SIZEF size{};
  // Just before the first page, just past the last of two, and far beyond.
  for (int bad : {-1, 2, 1000}) {
    EXPECT_FALSE(api().FPDF_GetPageSizeByIndexF(d.doc, bad, &size)) << bad;
    EXPECT_EQ(api().FPDF_LoadPage(d.doc, bad), nullptr) << bad;
  }
}

TEST(PageLifetime, PageOutlivesItsClosedDocument) {
  // The engine reads from this buffer without copying it. Declared before the page, it is freed
  // after the page has closed.
  auto bytes = std::make_shared<std::string>(fx::coloured_rect());
  FPDF_DOCUMENT d = api().FPDF_LoadMemDocument64(bytes->data(), bytes->size(), nullptr);
  ASSERT_NE(d, nullptr);
  Page p(api().FPDF_LoadPage(d, 0));
  ASSERT_TRUE(p);
  // Closes the document under an open page; the render below must still find the content.
  api().FPDF_CloseDocument(d);
  Pixels px = render(p, 400, 200, 0, 0, 400, 200, 0, 0);
  const std::uint8_t* c = px.at(200, 125);  // inside the red rectangle
  // Pixels are BGRA, so this is red and the next is green. White has full red as well, and only
  // the zero green tells the rectangle from the page.
  EXPECT_EQ(c[2], 255);
  EXPECT_EQ(c[1], 0);
}

// Serves a file through FPDF_FILEACCESS and counts what is read.
struct Served {
  std::string bytes;
  // Sums every successful read, so a range fetched twice counts twice.
  unsigned long read = 0;
  int calls = 0;
};

int serve(void* param, unsigned long position, unsigned char* buf, unsigned long size) {
  auto* s = static_cast<Served*>(param);
  // Compares without adding, as position + size could wrap round. In a 100-byte file, 10 bytes
  // from position 90 pass and 11 are refused.
  if (position > s->bytes.size() || size > s->bytes.size() - position) return 0;
  std::memcpy(buf, s->bytes.data() + position, size);
  s->read += size;
  ++s->calls;
  return 1;
}

TEST(CustomLoading, ReadsLazilyThroughTheCallback) {
  Served s{fx::noise_page(3, 1024, 1448), 0, 0};
  // The engine calls back through this for as long as the document is open, so s and access must
  // outlive d.
  FPDF_FILEACCESS access{static_cast<unsigned long>(s.bytes.size()), serve, &s};
  FPDF_DOCUMENT d = api().FPDF_LoadCustomDocument(&access, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(api().FPDF_GetPageCount(d), 1);
  // The image stream, nearly all of the file, is not read to open it.
  EXPECT_LT(s.read, s.bytes.size() / 4);
  {
    // The inner scope closes the page before its document is closed below.
    Page p(api().FPDF_LoadPage(d, 0));
    ASSERT_TRUE(p);
    render(p, 60, 80, 0, 0, 60, 80, 0, 0);
  }
  EXPECT_GT(s.read, s.bytes.size() / 2);  // drawing the image needs it
  api().FPDF_CloseDocument(d);
}

TEST(CustomLoading, AReadFailureIsAFormatError) {
  // The bytes are sound and the length is right, so the failing callback is the only cause of the
  // error.
  Served s{fx::pages(2), 0, 0};
  FPDF_FILEACCESS access{static_cast<unsigned long>(s.bytes.size()),
                         [](void*, unsigned long, unsigned char*, unsigned long) { return 0; }, &s};
  EXPECT_EQ(api().FPDF_LoadCustomDocument(&access, nullptr), nullptr);
  EXPECT_EQ(api().FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_FORMAT));
}

}  // namespace

namespace {

TEST(Library, DestroyKeepsOpenDocumentsValidAndInitWorksAgain) {
  {
    Doc d = open_bytes(fx::coloured_rect());
    ASSERT_TRUE(d);
    api().FPDF_DestroyLibrary();
    Page p = load_page(d, 0);
    ASSERT_TRUE(p);
    // The bitmap is a temporary that lives to the end of this statement, long enough for the
    // pointer from at() to be read.
    EXPECT_EQ(render(p, 400, 200, 0, 0, 400, 200, 0, 0).at(200, 125)[2], 255);
  }
  api().FPDF_DestroyLibrary();
  // Runs after the page and document have closed, and leaves the library ready for whichever test
  // comes next.
  api().FPDF_InitLibrary();
  Doc again = open_bytes(fx::pages(2));
  ASSERT_TRUE(again);
  EXPECT_EQ(api().FPDF_GetPageCount(again.doc), 2);
}

}  // namespace
