#include <qm/pdf/engine.hpp>
#include <qm/pdf/merge.hpp>

#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace fx = qm::fixtures;
using namespace qm::pdf;
using qm::fixtures::TempDir;

namespace {

// Pages told apart by their widths: first, first + 10, first + 20, ...
std::string widths_pdf(int count, double first) {
  std::vector<fx::PageSize> sizes;
  for (int i = 0; i < count; ++i) sizes.push_back({first + 10.0 * i, 300});
  return fx::pages(sizes, false);
}

fs::path put(const TempDir& dir, const std::string& name, const std::string& bytes) {
  fs::path p = dir.path() / name;
  EXPECT_TRUE(fx::write_pdf(p, bytes));
  return p;
}

// The page widths of a PDF on disk, read back through the engine.
std::vector<double> widths_of(const fs::path& p) {
  std::lock_guard lock(pdf_engine_lock());
  auto engine = bind_pdfium_for_export();
  if (!engine) return {};
  const PdfiumApi* api = (*engine)->api;
  FPDF_DOCUMENT doc = api->FPDF_LoadDocument(p.c_str(), nullptr);
  if (!doc) return {};
  std::vector<double> out;
  for (int i = 0; i < api->FPDF_GetPageCount(doc); ++i) {
    FS_SIZEF size{};
    api->FPDF_GetPageSizeByIndexF(doc, i, &size);
    out.push_back(size.width);
  }
  api->FPDF_CloseDocument(doc);
  return out;
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

TEST(MergePdfs, FiveAndThreeBecomeEightInOrder) {
  TempDir in("qm-merge-in"), out("qm-merge-out");
  const std::vector<fs::path> inputs{put(in, "a.pdf", widths_pdf(5, 100)),
                                     put(in, "b.pdf", widths_pdf(3, 200))};
  const fs::path o = out.path() / "merged.pdf";
  auto counts = merge_pdfs(inputs, o);
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(*counts, (std::vector<std::int32_t>{5, 3}));
  EXPECT_EQ(widths_of(o), (std::vector<double>{100, 110, 120, 130, 140, 200, 210, 220}));
  EXPECT_EQ(listing(out.path()), std::vector<std::string>{"merged.pdf"});
  EXPECT_EQ(widths_of(inputs[0]).size(), 5u);  // inputs are only read
}

TEST(MergePdfs, CuttingTheMiddleSourceKeepsTheOtherSix) {
  TempDir in("qm-cut-in"), out("qm-cut-out");
  const std::vector<fs::path> inputs{put(in, "a.pdf", widths_pdf(4, 100)),
                                     put(in, "b.pdf", widths_pdf(3, 200)),
                                     put(in, "c.pdf", widths_pdf(2, 300))};
  const fs::path w = out.path() / "working.pdf";
  auto counts = merge_pdfs(inputs, w);
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(*counts, (std::vector<std::int32_t>{4, 3, 2}));
  const fs::path o = out.path() / "cut.pdf";
  auto cut = cut_pdf_pages(w, o, 4, 3);
  ASSERT_TRUE(cut) << cut.error();
  EXPECT_EQ(widths_of(o), (std::vector<double>{100, 110, 120, 130, 300, 310}));
  EXPECT_EQ(widths_of(w).size(), 9u);
}

TEST(MergePdfs, FailuresNameTheStepAndLeaveNoFile) {
  TempDir in("qm-merge-bad"), out("qm-merge-bad-out");
  const fs::path good = put(in, "good.pdf", fx::pages(2));
  const fs::path locked = put(in, "locked.pdf", fx::user_password_encrypted(2));
  const fs::path garbage = in.path() / "garbage.pdf";
  std::ofstream(garbage) << "this is not a PDF at all, only some words\n";
  const fs::path fifo = in.path() / "fifo.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path missing = in.path() / "missing.pdf";
  const fs::path o = out.path() / "merged.pdf";
  // A regular file where the output's folder should be: nothing can be created.
  const fs::path blocker = out.path() / "file";
  std::ofstream(blocker) << "x";
  const fs::path unwritable = blocker / "merged.pdf";

  struct Case {
    std::vector<fs::path> inputs;
    fs::path output;
    std::string text;
  };
  const std::vector<Case> cases{
      {{good, missing}, o, "mở " + missing.string() + ": No such file or directory"},
      {{locked, good}, o, "mở " + locked.string() + ": password required or incorrect password"},
      {{good, garbage}, o, "mở " + garbage.string() + ": file not in PDF format or corrupted"},
      {{good, fifo}, o, "mở " + fifo.string() + ": not a regular file"},
      {{good, in.path()}, o, "mở " + in.path().string() + ": Is a directory"},
      {{good, good}, unwritable, "lưu " + unwritable.string() + ": Not a directory"},
      {{}, o, "merge_pdfs: không có tệp nguồn"},
  };
  for (const Case& c : cases) {
    auto r = merge_pdfs(c.inputs, c.output);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(listing(out.path()), std::vector<std::string>{"file"}) << c.text;
  }
}

TEST(MergePdfs, CutFailuresAreTheEnginesBareWords) {
  TempDir in("qm-cut-bad"), out("qm-cut-bad-out");
  const fs::path good = put(in, "good.pdf", fx::pages(3));
  const fs::path locked = put(in, "locked.pdf", fx::user_password_encrypted(2));
  const fs::path garbage = in.path() / "garbage.pdf";
  std::ofstream(garbage) << "this is not a PDF at all, only some words\n";
  const fs::path blocker = out.path() / "file";
  std::ofstream(blocker) << "x";
  struct Case {
    fs::path source, output;
    std::string text;
  };
  const std::vector<Case> cases{
      {in.path() / "missing.pdf", out.path() / "o.pdf", "file not found or could not be opened"},
      {locked, out.path() / "o.pdf", "password required or incorrect password"},
      {garbage, out.path() / "o.pdf", "file not in PDF format or corrupted"},
      {good, blocker / "o.pdf", "file not found or could not be opened"},
  };
  for (const Case& c : cases) {
    auto r = cut_pdf_pages(c.source, c.output, 0, 1);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(listing(out.path()), std::vector<std::string>{"file"}) << c.text;
  }
}

TEST(MergePdfs, OutputNamesShareOneCounter) {
  const fs::path t = "/tmp/x";
  const std::string add = merged_add_output(t).filename().string();
  const std::string rem = remove_output(t).filename().string();
  const std::string pid = std::to_string(::getpid());
  ASSERT_TRUE(add.starts_with("quillmere_merged_add-" + pid + "-")) << add;
  ASSERT_TRUE(rem.starts_with("quillmere-remove-" + pid + "-")) << rem;
  const int n_add = std::stoi(add.substr(add.rfind('-') + 1));
  const int n_rem = std::stoi(rem.substr(rem.rfind('-') + 1));
  EXPECT_EQ(n_rem, n_add + 1);
  EXPECT_EQ(startup_merge_output(t), t / ("quillmere_merged-" + pid + ".pdf"));
}
