#include <qm/pdf/engine.hpp>
#include <qm/pdf/merge.hpp>

#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <gtest/gtest.h>

#include <qm/pdf/handles.hpp>

#include <algorithm>
#include <array>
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

// `read(api, doc, index)` of every page of a PDF on disk, as the engine reads
// it; nothing when the engine or the file cannot be had.
template <typename Read>
auto read_pages(const fs::path& p, Read read) -> std::vector<decltype(read(nullptr, nullptr, 0))> {
  std::lock_guard lock(pdf_engine_lock());
  auto engine = bind_pdfium_for_export();
  if (!engine) return {};
  const PdfiumApi* api = (*engine)->api;
  FPDF_DOCUMENT doc = api->FPDF_LoadDocument(p.c_str(), nullptr);
  if (!doc) return {};
  std::vector<decltype(read(nullptr, nullptr, 0))> out;
  for (int i = 0; i < api->FPDF_GetPageCount(doc); ++i) out.push_back(read(api, doc, i));
  api->FPDF_CloseDocument(doc);
  return out;
}

// The page widths of a PDF on disk, read back through the engine.
std::vector<double> widths_of(const fs::path& p) {
  return read_pages(p, [](const PdfiumApi* api, FPDF_DOCUMENT doc, int i) {
    FS_SIZEF size{};
    api->FPDF_GetPageSizeByIndexF(doc, i, &size);
    return double(size.width);
  });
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

namespace {

// Each page's size and the colours at its four quadrants' centres, as the
// engine draws it (R, G, B each).
struct PageLook {
  double width = 0, height = 0;
  std::array<std::array<int, 3>, 4> quadrants{};
};

std::vector<PageLook> looks_of(const fs::path& p) {
  return read_pages(p, [](const PdfiumApi* api, FPDF_DOCUMENT doc, int i) {
    PageLook look;
    PdfPage page(api, api->FPDF_LoadPage(doc, i));
    if (page) {
      look.width = api->FPDF_GetPageWidthF(page.get());
      look.height = api->FPDF_GetPageHeightF(page.get());
      const double s = 48 / std::max(look.width, look.height);
      const int w = std::max(1, int(look.width * s)), h = std::max(1, int(look.height * s));
      PdfBitmap bitmap(api, api->FPDFBitmap_Create(w, h, 1));
      if (bitmap) {
        api->FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
        api->FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, w, h, 0, FPDF_REVERSE_BYTE_ORDER);
        const auto* px = static_cast<const std::uint8_t*>(api->FPDFBitmap_GetBuffer(bitmap.get()));
        const int stride = api->FPDFBitmap_GetStride(bitmap.get());
        for (int q = 0; q < 4; ++q) {
          const std::uint8_t* at = px + (q / 2 ? h * 3 / 4 : h / 4) * stride + (q % 2 ? w * 3 / 4 : w / 4) * 4;
          look.quadrants[size_t(q)] = {at[0], at[1], at[2]};
        }
      }
    }
    return look;
  });
}

}  // namespace

// Pages rotated or sized through their Pages nodes, cropped off a moved
// origin, reversed or with a user unit keep their size and turn when merged
// with other files and when a source before them is cut out again.
TEST(MergePdfs, PagesOfOddGeometryKeepTheirSizeAndTurnThroughMergeAndCut) {
  TempDir dir;
  const fs::path before = put(dir, "before.pdf", widths_pdf(2, 200));
  const fs::path odd = put(dir, "odd.pdf", fx::odd_geometry());
  const fs::path after = put(dir, "after.pdf", widths_pdf(1, 400));
  const fs::path merged = dir.path() / "merged.pdf";
  const fs::path inputs[] = {before, odd, after};
  ASSERT_TRUE(merge_pdfs(inputs, merged).has_value());
  const fs::path cut = dir.path() / "cut.pdf";
  ASSERT_TRUE(cut_pdf_pages(merged, cut, 0, 2).has_value());

  const auto want = looks_of(odd);
  ASSERT_EQ(want.size(), fx::odd_geometry_list().size());
  for (const auto& [file, first] : {std::pair{merged, size_t{2}}, std::pair{cut, size_t{0}}}) {
    SCOPED_TRACE(file.filename().string());
    const auto got = looks_of(file);
    ASSERT_EQ(got.size(), want.size() + first + 1);
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(got[first + i].width, want[i].width, 0.01);
      EXPECT_NEAR(got[first + i].height, want[i].height, 0.01);
      EXPECT_EQ(got[first + i].quadrants, want[i].quadrants);
    }
  }
  // And the source itself shows what a viewer does, so the comparison means something.
  for (size_t i = 0; i < want.size(); ++i) {
    const auto shown = fx::shown_quadrants(fx::odd_geometry_list()[i].rotate);
    for (size_t q = 0; q < 4; ++q) {
      const std::array<int, 3> colour{shown[q].r, shown[q].g, shown[q].b};
      for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(want[i].quadrants[q][c], colour[c], 8) << i << " " << q;
    }
  }
}
