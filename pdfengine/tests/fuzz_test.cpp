// Seeded damage to real documents: every export either works or fails with a
// clear result, never a crash, a hang or a leak.
#include "engine_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <random>

namespace fx = qm::fixtures;
using namespace qm::engine_test;

namespace {

// Fragments spliced in whole, since flipped bits would rarely spell one: unpaired operators, page
// tree keys, object delimiters, and numbers too big for 32 bits (99999999999) or near the end of
// float's range (1e38).
const char* const k_tokens[] = {"q ", "Q ", " re f ", " W n ", "BT ", " ET ", " Tj ", " TJ ", " cm ", " Do ",
                                "/Kids ", "/Count ", " 0 R ", "<< ", " >> ", "[ ", " ] ", "endobj ", "stream\n",
                                "-1 ", "99999999999 ", "1e38 ", "/Rotate 90 ", "/Filter /FlateDecode ", " sh "};

// Takes the seed by value, so the caller's copy stays intact. Makes one to six edits, each on the
// result of the one before.
std::string mutate(std::string s, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 6);
  // Stops once erasing has left nothing, since the remainder by s.size() below would then divide
  // by zero.
  for (int i = 0; i < edits && !s.empty(); ++i) {
    const size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0: s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8))); break;
      case 1: s.insert(at, k_tokens[rng() % std::size(k_tokens)]); break;
      case 2: s.erase(at, 1 + rng() % 16); break;
      // Copies 0 to 63 bytes from elsewhere in the file, fewer near its end, which can repeat
      // whole operators or object headers.
      default: s.insert(at, s.substr(rng() % s.size(), rng() % 64)); break;
    }
  }
  return s;
}

// Derives from the engine's callback struct, so the pointer the engine hands back can be cast to
// reach the string.
class WriteToString : public FPDF_FILEWRITE {
 public:
  std::string out;
  WriteToString() {
    version = 1;
    WriteBlock = [](FPDF_FILEWRITE* self, const void* data, unsigned long size) -> int {
      static_cast<WriteToString*>(self)->out.append(static_cast<const char*>(data), size);
      return 1;
    };
  }
};

// Everything a caller does with a document, on whatever the engine accepted.
void exercise(const std::string& bytes) {
  Doc d = open_bytes(bytes);
  // A refusal must come with a reason: code 0 would mean success and fails here.
  if (!d) {
    const unsigned long e = api().FPDF_GetLastError();
    EXPECT_GE(e, 1u);
    EXPECT_LE(e, 6u);
    return;
  }
  const int n = api().FPDF_GetPageCount(d.doc);
  ASSERT_GE(n, 0);
  // Two pages at most, so a damaged tree that claims thousands cannot stretch a round.
  for (int i = 0; i < std::min(n, 2); ++i) {
    FS_SIZEF size{};
    api().FPDF_GetPageSizeByIndexF(d.doc, i, &size);
    Page p = load_page(d, i);
    if (!p) continue;
    const int count = api().FPDFPage_CountObjects(p.page);
    for (int k = 0; k < count; ++k) {
      FPDF_PAGEOBJECT o = api().FPDFPage_GetObject(p.page, k);
      ASSERT_NE(o, nullptr);
      float l, b, r, t, w;
      api().FPDFPageObj_GetBounds(o, &l, &b, &r, &t);
      api().FPDFPageObj_GetStrokeWidth(o, &w);
      // Hides every second object, so one render meets both hidden and shown ones.
      if (k % 2) api().FPDFPageObj_SetIsActive(o, 0);
    }
    // The 50x40 page area starts at -3,-2 and overhangs the 40x30 bitmap on all four sides. The
    // page index doubles as the rotation: upright, then a quarter turn.
    render(p, 40, 30, -3, -2, 50, 40, i, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  }
  FPDF_DOCUMENT copy = api().FPDF_CreateNewDocument();
  ASSERT_NE(copy, nullptr);
  if (n > 0) api().FPDF_ImportPages(copy, d.doc, "1", 0);
  WriteToString sink;
  api().FPDF_SaveAsCopy(copy, &sink, 0);
  api().FPDF_CloseDocument(copy);
}

// Uncompressed, so that damage lands in the operators and the page tree.
std::string plain_document() {
  const std::string content =
      "1 0 0 rg 10 10 100 50 re f 5 w 0 0 m 50 50 l S q 10 10 50 50 re W n 0 0 m 9 9 l S Q "
      "BT /F1 12 Tf 72 700 Td (Hello) Tj 1 Tr [(A) -20 (B)] TJ ET "
      "q 100 0 0 50 200 400 cm /Im1 Do Q /Sh1 sh q 1 0 0 1 300 300 cm /Fm1 Do Q "
      "q 20 0 0 20 400 100 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q";
  // Hostile before any damage: form 7 draws itself, and page 9 names page 3's dictionary as its
  // resources.
  return raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 /MediaBox [0 0 595 842] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << "
      "/Font << /F1 5 0 R >> /XObject << /Im1 6 0 R /Fm1 7 0 R >> /Shading << /Sh1 8 0 R >> >> >>",
      stream("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             std::string(12, '\x80')),
      stream("/Type /XObject /Subtype /Form /BBox [0 0 40 30] /Resources << /XObject << /Fm1 7 0 R >> >>",
             "0 1 0 rg 0 0 40 30 re f /Fm1 Do"),
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
      "<< /Type /Page /Parent 2 0 R /Rotate 270 /Contents 4 0 R /Resources 3 0 R >>",
  });
}

TEST(EngineFuzz, DamagedDocumentsOpenOrFailCleanly) {
  // Listed twice, the plain document gets 200 of the 600 rounds and the others 100 each.
  const std::vector<std::string> seeds = {plain_document(),  fx::text_and_image_page(), fx::annotated_page(),
                                          fx::coloured_rect({}, 90), fx::pages(3),   plain_document()};
  // A fixed seed repeats the same damage on each run. The generator carries over between rounds,
  // so reaching round 40 again means running 0 to 39 first.
  std::mt19937 rng(20261217);
  for (int round = 0; round < 600; ++round) {
    const std::string& base = seeds[round % seeds.size()];
    SCOPED_TRACE(round);
    exercise(mutate(base, rng));
  }
}

}  // namespace
