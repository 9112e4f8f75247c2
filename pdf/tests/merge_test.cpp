#include <qm/pdf/engine.hpp>
#include <qm/pdf/merge.hpp>

#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <qm/pdf/handles.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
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

namespace {

// The layer settings of a PDF on disk, read with QPDF, groups by name:
// "OCGs=[A1 A2] D{ON=[] OFF=[A2] Order=[A1 A2]} C{...}", "none" without.
std::string layers_text(const fs::path& p) {
  QPDF q;
  q.processFile(p.c_str());
  if (!q.getRoot().hasKey("/OCProperties")) return "none";
  QPDFObjectHandle props = q.getRoot().getKey("/OCProperties");
  std::function<std::string(QPDFObjectHandle)> text = [&](QPDFObjectHandle o) -> std::string {
    if (o.isIndirect() && o.isDictionary() && o.getKey("/Type").isNameAndEquals("/OCG"))
      return o.getKey("/Name").getUTF8Value();
    if (o.isString()) return "(" + o.getUTF8Value() + ")";
    if (o.isName()) return o.getName();
    if (o.isArray()) {
      std::string out = "[";
      for (const QPDFObjectHandle& item : o.aitems()) out += (out.size() > 1 ? " " : "") + text(item);
      return out + "]";
    }
    if (o.isDictionary()) {
      std::string out = "{";
      for (const std::string& key : o.getKeys())
        out += (out.size() > 1 ? " " : "") + key.substr(1) + "=" + text(o.getKey(key));
      return out + "}";
    }
    return o.unparse();
  };
  const auto config = [&](QPDFObjectHandle c) {
    std::string out;
    for (const char* key : {"/Name", "/BaseState", "/ON", "/OFF", "/Order", "/RBGroups", "/Locked", "/AS", "/Intent",
                            "/ListMode"})
      if (c.hasKey(key)) out += (out.empty() ? "" : " ") + std::string(key + 1) + "=" + text(c.getKey(key));
    return "{" + out + "}";
  };
  std::string out = "OCGs=" + text(props.getKey("/OCGs")) + " D" + config(props.getKey("/D"));
  if (props.getKey("/Configs").isArray())
    for (const QPDFObjectHandle& c : props.getKey("/Configs").aitems()) out += " C" + config(c);
  return out;
}

// Every layer a page's resources name (marked content and forms) is one of
// the groups the settings list, as the very object.
bool pages_name_listed_groups(const fs::path& p) {
  QPDF q;
  q.processFile(p.c_str());
  std::set<QPDFObjGen> listed;
  QPDFObjectHandle props = q.getRoot().hasKey("/OCProperties") ? q.getRoot().getKey("/OCProperties")
                                                                : QPDFObjectHandle::newDictionary();
  if (props.getKey("/OCGs").isArray())
    for (const QPDFObjectHandle& g : props.getKey("/OCGs").aitems()) listed.insert(g.getObjGen());
  bool all = true;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
    QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
    if (QPDFObjectHandle properties = resources.getKey("/Properties"); properties.isDictionary())
      for (const auto& [name, group] : properties.ditems()) all = all && listed.contains(group.getObjGen());
    if (QPDFObjectHandle forms = resources.getKey("/XObject"); forms.isDictionary())
      for (auto [name, form] : forms.ditems())
        if (QPDFObjectHandle oc = form.getDict().getKey("/OC"); oc.isIndirect()) all = all && listed.contains(oc.getObjGen());
  }
  return all;
}

// Which of the squares each page shows, as the engine draws it at one pixel
// a point: "x" where a layer's square is black, "." where it is white.
std::vector<std::string> squares_shown(const fs::path& p, int slots) {
  return read_pages(p, [slots](const PdfiumApi* api, FPDF_DOCUMENT doc, int i) {
    std::string shown;
    PdfPage page(api, api->FPDF_LoadPage(doc, i));
    const int w = int(fx::layered_page.width), h = int(fx::layered_page.height);
    PdfBitmap bitmap(api, api->FPDFBitmap_Create(w, h, 1));
    if (!page || !bitmap) return shown;
    api->FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
    api->FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, w, h, 0, 0);
    const auto* px = static_cast<const std::uint8_t*>(api->FPDFBitmap_GetBuffer(bitmap.get()));
    const int stride = api->FPDFBitmap_GetStride(bitmap.get());
    for (int s = 0; s < slots; ++s) {
      const std::uint8_t* at = px + (h - 30) * stride + int(fx::layer_square_x(s)) * 4;
      shown += at[0] < 64 && at[1] < 64 && at[2] < 64 ? 'x' : at[0] > 192 ? '.' : '?';
    }
    return shown;
  });
}

bool qpdf_checks(const fs::path& p) {
  return std::system(("qpdf --check '" + p.string() + "' > /dev/null 2>&1").c_str()) == 0;
}

// A: A2 is off by name. B: base state OFF, only B1 on; its viewer's list is
// one labelled group, with B1 and B2 a radio-button set.
struct LayeredInputs {
  std::string a = fx::layered(std::vector<std::string>{"A1", "A2"}, std::vector<fx::LayeredPage>{{{0, 1}, {}}},
                              "<< /OCGs [{0} {1}] /D << /OFF [{1}] /Order [{0} {1}] >> >>");
  std::string b = fx::layered(std::vector<std::string>{"B1", "B2"}, std::vector<fx::LayeredPage>{{{0}, {1}}},
                              "<< /OCGs [{0} {1}] /D << /BaseState /OFF /ON [{0}] /Order [[(Bee) {0} {1}]] "
                              "/RBGroups [[{0} {1}]] >> >>");
  // C: one alternate configuration; its default locks C1, names an intent
  // and a usage event; C3 is listed but no page uses it.
  std::string c = fx::layered(std::vector<std::string>{"C1", "C2", "C3"}, std::vector<fx::LayeredPage>{{{0, 1}, {}}},
                              "<< /OCGs [{0} {1} {2}] /D << /Name (Cee) /ON [{0} {1}] /Locked [{0} {2}] "
                              "/Intent [/View /Design] /AS [<< /Event /View /Category [/Zoom] /OCGs [{0} {2}] >>] >> "
                              "/Configs [<< /Name (Print) /BaseState /Unchanged /OFF [{0}] >>] >> ");
  std::string plain = widths_pdf(1, 400);
};

}  // namespace

// Layers a source hides stay hidden once the files are merged, and the
// joined settings keep every source's states and viewer's lists.
TEST(MergePdfs, LayersOfEverySourceKeepTheirSettings) {
  TempDir dir;
  const LayeredInputs in;
  const fs::path a = put(dir, "a.pdf", in.a), b = put(dir, "b.pdf", in.b), c = put(dir, "c.pdf", in.c),
                 plain = put(dir, "plain.pdf", in.plain);
  // The sources themselves show what their settings say.
  EXPECT_EQ(squares_shown(a, 2), std::vector<std::string>{"x."});
  EXPECT_EQ(squares_shown(b, 2), std::vector<std::string>{"x."});

  // A's groups go into a list of their own, or B's labelled list would
  // be A2's children.
  const std::string ab = "OCGs=[A1 A2 B1 B2] D{ON=[B1] OFF=[A2 B2] Order=[[A1 A2] [(Bee) B1 B2]] RBGroups=[[B1 B2]]}";
  struct Case {
    const char* name;
    std::vector<fs::path> inputs;
    std::string layers;
  };
  const std::vector<Case> cases{
      {"two sources with layers", {a, b}, ab},
      {"the first without", {plain, b}, "OCGs=[B1 B2] D{ON=[B1] OFF=[B2] Order=[[(Bee) B1 B2]] RBGroups=[[B1 B2]]}"},
      {"the last without", {a, plain}, "OCGs=[A1 A2] D{OFF=[A2] Order=[A1 A2]}"},
      {"alternates, intent, usage and locks",
       {a, c},
       "OCGs=[A1 A2 C1 C2] D{Name=(Cee) ON=[C1 C2] OFF=[A2] Order=[A1 A2 C1 C2] Locked=[C1] "
       "AS=[{Category=[/Zoom] Event=/View OCGs=[C1]}] Intent=[/View /Design]} "
       "C{Name=(Print) ON=[] OFF=[A2 C1] Order=[A1 A2 C1 C2]}"},
      {"none at all", {plain, plain}, "none"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path o = dir.path() / "merged.pdf";
    ASSERT_TRUE(merge_pdfs(k.inputs, o).has_value());
    EXPECT_EQ(layers_text(o), k.layers);
    EXPECT_TRUE(pages_name_listed_groups(o));
    // Every page shows what it shows in its own file.
    std::vector<std::string> shown;
    for (const fs::path& input : k.inputs) std::ranges::copy(squares_shown(input, 2), std::back_inserter(shown));
    EXPECT_EQ(squares_shown(o, 2), shown);
    EXPECT_TRUE(qpdf_checks(o));
  }
}

// Adding a PDF to a merged document, then removing sources again: each step
// keeps the settings of the layers whose pages remain, and the removed
// sources' groups go with their pages.
TEST(MergePdfs, AddedAndRemovedSourcesTakeTheirLayersAlong) {
  TempDir dir;
  const LayeredInputs in;
  const fs::path a = put(dir, "a.pdf", in.a), b = put(dir, "b.pdf", in.b), c = put(dir, "c.pdf", in.c);
  const fs::path ab = dir.path() / "ab.pdf", abc = dir.path() / "abc.pdf";
  const fs::path ab_inputs[] = {a, b};
  ASSERT_TRUE(merge_pdfs(ab_inputs, ab).has_value());
  const fs::path abc_inputs[] = {ab, c};  // as an added PDF comes in: [working, added]
  ASSERT_TRUE(merge_pdfs(abc_inputs, abc).has_value());
  EXPECT_EQ(layers_text(abc),
            "OCGs=[A1 A2 B1 B2 C1 C2] D{Name=(Cee) ON=[B1 C1 C2] OFF=[A2 B2] Order=[[A1 A2] [(Bee) B1 B2] C1 C2] "
            "RBGroups=[[B1 B2]] Locked=[C1] AS=[{Category=[/Zoom] Event=/View OCGs=[C1]}] Intent=[/View /Design]} "
            "C{Name=(Print) ON=[B1] OFF=[A2 B2 C1] Order=[[A1 A2] [(Bee) B1 B2] C1 C2] RBGroups=[[B1 B2]]}");
  const auto shown = squares_shown(abc, 2);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "x.");
  EXPECT_EQ(shown[1], "x.");
  EXPECT_EQ(shown[2], squares_shown(c, 2).at(0));

  struct Case {
    const char* name;
    int start, count;
    std::string layers;
  };
  const std::vector<Case> cases{
      {"the first", 0, 1,
       "OCGs=[B1 B2 C1 C2] D{Name=(Cee) ON=[B1 C1 C2] OFF=[B2] Order=[[(Bee) B1 B2] C1 C2] RBGroups=[[B1 B2]] "
       "Locked=[C1] AS=[{Category=[/Zoom] Event=/View OCGs=[C1]}] Intent=[/View /Design]} "
       "C{Name=(Print) ON=[B1] OFF=[B2 C1] Order=[[(Bee) B1 B2] C1 C2] RBGroups=[[B1 B2]]}"},
      {"the middle", 1, 1,
       "OCGs=[A1 A2 C1 C2] D{Name=(Cee) ON=[C1 C2] OFF=[A2] Order=[[A1 A2] C1 C2] "
       "Locked=[C1] AS=[{Category=[/Zoom] Event=/View OCGs=[C1]}] Intent=[/View /Design]} "
       "C{Name=(Print) ON=[] OFF=[A2 C1] Order=[[A1 A2] C1 C2]}"},
      // The settings stay the document's: its name and intent remain.
      {"the last", 2, 1,
       "OCGs=[A1 A2 B1 B2] D{Name=(Cee) ON=[B1] OFF=[A2 B2] Order=[[A1 A2] [(Bee) B1 B2]] RBGroups=[[B1 B2]] "
       "Intent=[/View /Design]} C{Name=(Print) ON=[B1] OFF=[A2 B2] Order=[[A1 A2] [(Bee) B1 B2]] RBGroups=[[B1 B2]]}"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path o = dir.path() / "cut.pdf";
    ASSERT_TRUE(cut_pdf_pages(abc, o, k.start, k.count).has_value());
    EXPECT_EQ(layers_text(o), k.layers);
    EXPECT_TRUE(pages_name_listed_groups(o));
    std::vector<std::string> kept = shown;
    kept.erase(kept.begin() + k.start);
    EXPECT_EQ(squares_shown(o, 2), kept);
    EXPECT_TRUE(qpdf_checks(o));
  }
}

// A layer every page uses comes once through a cut that takes the pages one
// at a time, and the pages keep sharing it, as they keep sharing their font.
TEST(MergePdfs, ACutCopiesALayerThePagesShareOnce) {
  TempDir dir;
  const std::vector<fx::LayeredPage> pages(4, fx::LayeredPage{{0}, {1}});
  const fs::path src = put(dir, "shared.pdf",
                           fx::layered(std::vector<std::string>{"S", "T"}, pages,
                                       "<< /OCGs [{0} {1}] /D << /OFF [{1}] /Order [{0} {1}] >> >>"));
  const fs::path o = dir.path() / "cut.pdf";
  ASSERT_TRUE(cut_pdf_pages(src, o, 1, 2).has_value());
  EXPECT_EQ(layers_text(o), "OCGs=[S T] D{ON=[] OFF=[T] Order=[S T]}");
  EXPECT_TRUE(pages_name_listed_groups(o));
  EXPECT_EQ(squares_shown(o, 2), (std::vector<std::string>{"x.", "x."}));
  EXPECT_TRUE(qpdf_checks(o));
  QPDF q;
  q.processFile(o.c_str());
  std::set<QPDFObjGen> fonts;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages())
    fonts.insert(page.getObjectHandle().getKey("/Resources").getKey("/Font").getKey("/F1").getObjGen());
  EXPECT_EQ(fonts.size(), 1u);
}
