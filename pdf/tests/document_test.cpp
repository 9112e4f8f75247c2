#include <qm/pdf/document.hpp>
#include <qm/pdf/engine.hpp>
#include <qm/pdf/handles.hpp>

#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <gtest/gtest.h>

#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace fx = qm::fixtures;
using namespace qm::pdf;

namespace {

void ensure_bound() {
  if (!pdfium()) {
    ASSERT_TRUE(bind_pdfium_at(QM_ENGINE_PATH));
  }
}

// A folder of this process's own: two test runs at once on one machine must
// not write each other's fixed names.
const fs::path& scratch() {
  static const fx::TempDir dir{"pdf-doc"};
  return dir.path();
}

fs::path write(const std::string& name, const std::string& bytes) {
  fs::path p = scratch() / ("pdf-doc-" + name);
  EXPECT_TRUE(fx::write_pdf(p, bytes));
  return p;
}

// A clock that answers with the given milliseconds, one per reading.
std::function<LoadClock::time_point()> clock_of(std::vector<int> ms) {
  auto readings = std::make_shared<std::deque<int>>(ms.begin(), ms.end());
  return [readings] {
    int v = readings->empty() ? 0 : readings->front();
    if (readings->size() > 1) readings->pop_front();
    return LoadClock::time_point(std::chrono::milliseconds(v));
  };
}

// A clock that does not move: the tests that read standard error must not
// see the slow-load line a busy machine would make them print.
std::function<LoadClock::time_point()> still_clock() { return clock_of({0}); }

TEST(ReadAndLoad, OpensAndOwnsTheBytes) {
  ensure_bound();
  testing::internal::CaptureStderr();
  auto doc = read_and_load_document(write("four.pdf", fx::pages(4)), still_clock());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(doc);
  std::lock_guard lock(pdf_engine_lock());
  EXPECT_EQ(pdfium()->FPDF_GetPageCount(doc->get()), 4);
  FPDF_PAGE page = pdfium()->FPDF_LoadPage(doc->get(), 3);
  EXPECT_NE(page, nullptr);
  pdfium()->FPDF_ClosePage(page);
}

struct LoadFailure {
  const char* name;
  std::string content;  // "-": no file
  std::string err;
};

TEST(ReadAndLoad, FailureLines) {
  ensure_bound();
  for (const LoadFailure& c :
       {LoadFailure{"missing", "-", "[render] đọc tệp thất bại: No such file or directory\n"},
        LoadFailure{"empty", "", "[render] load bytes thất bại: file not in PDF format or corrupted\n"},
        LoadFailure{"garbage", fx::garbage(), "[render] load bytes thất bại: file not in PDF format or corrupted\n"},
        LoadFailure{"password", fx::user_password_encrypted(1),
                    "[render] load bytes thất bại: password required or incorrect password\n"}}) {
    fs::path p = scratch() / ("pdf-doc-" + std::string(c.name) + ".pdf");
    if (c.content != "-") {
      ASSERT_TRUE(fx::write_pdf(p, c.content));
    } else {
      fs::remove(p);
    }
    testing::internal::CaptureStderr();
    auto doc = read_and_load_document(p, still_clock());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.name;
    EXPECT_FALSE(doc) << c.name;
  }
}

// A pipe or a device given as the PDF is refused at once: reading it could
// block for ever (a pipe nobody writes to) or never end (/dev/zero).
TEST(ReadAndLoad, OnlyRegularFilesAreRead) {
  ensure_bound();
  const fs::path fifo = scratch() / "pdf-doc-fifo.pdf";
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing, so opening the pipe for reading does not wait.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  for (const fs::path& p : {fifo, fs::path("/dev/zero")}) {
    testing::internal::CaptureStderr();
    auto doc = read_and_load_document(p, still_clock());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[render] đọc tệp thất bại: not a regular file\n") << p;
    EXPECT_FALSE(doc) << p;
  }
  ::close(writer);
  fs::remove(fifo);
}

struct TimingCase {
  const char* name;
  std::vector<int> clock;  // start, after reading, after loading, third reading
  bool good_file;
  std::string err;
};

TEST(ReadAndLoad, TimingLineCountsTheReadingTwice) {
  ensure_bound();
  const fs::path good = write("timing.pdf", fx::pages(1));
  const fs::path bad = write("timing-bad.pdf", "");
  for (const TimingCase& c : {
           TimingCase{"read_100_parse_150", {0, 100, 250, 250}, true, "[render] nạp doc: đọc tệp 100 ms, parse 150 ms\n"},
           TimingCase{"read_10_parse_280", {0, 10, 290, 290}, true, ""},
           TimingCase{"sum_exactly_301", {0, 1, 300, 300}, true, "[render] nạp doc: đọc tệp 1 ms, parse 299 ms\n"},
           TimingCase{"clock_backwards", {1000, 500, 400, 400}, true, ""},
           TimingCase{"slow_failure", {0, 200, 400, 410}, false,
                      "[render] nạp doc: đọc tệp 200 ms, parse 210 ms\n"
                      "[render] load bytes thất bại: file not in PDF format or corrupted\n"},
       }) {
    testing::internal::CaptureStderr();
    auto doc = read_and_load_document(c.good_file ? good : bad, clock_of(c.clock));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.name;
    EXPECT_EQ(static_cast<bool>(doc), c.good_file) << c.name;
  }
}

TEST(Handles, PagesAndBitmapsAreReleased) {
  ensure_bound();
  auto doc = read_and_load_document(write("handles.pdf", fx::coloured_rect()));
  ASSERT_TRUE(doc);
  std::lock_guard lock(pdf_engine_lock());
  const PdfiumApi* api = pdfium();
  PdfPage page(api, api->FPDF_LoadPage(doc->get(), 0));
  ASSERT_TRUE(page);
  PdfBitmap bitmap(api, api->FPDFBitmap_Create(40, 20, 1));
  ASSERT_TRUE(bitmap);
  api->FPDFBitmap_FillRect(bitmap.get(), 0, 0, 40, 20, 0xFFFFFFFF);
  api->FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, 40, 20, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  auto* px = static_cast<const unsigned char*>(api->FPDFBitmap_GetBuffer(bitmap.get())) +
             12 * api->FPDFBitmap_GetStride(bitmap.get()) + 20 * 4;
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  PdfPage moved = std::move(page);
  EXPECT_FALSE(page);
  EXPECT_TRUE(moved);
}

}  // namespace

namespace {
void bind_for_export_at_exit() {
  auto h = bind_pdfium_for_export();
  std::_Exit(h && *h && (*h)->api == pdfium() ? 0 : 3);
}
}  // namespace

// An export thread may start while the program exits: the once-only cell
// must still hold the engine after the static destructors have run.
TEST(ExportBindingDeathTest, CellOutlivesStaticDestruction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(bind_for_export_at_exit);
        if (!bind_pdfium_for_export()) std::_Exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
