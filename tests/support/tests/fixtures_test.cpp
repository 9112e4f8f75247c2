/*
 * Generates each fixture in memory, opens it again with QPDF and checks that it has the structure
 * its name promises. Most tests pass the bytes to open, pick a page with page_of and then look at
 * its keys, its stream text or its operator counts. Broken and encrypted files are checked by
 * whether opening them throws. Several tests compare whole byte strings, so they also rely on the
 * generators giving the same output on each call.
 */
#include "qm/fixtures/pdf_fixtures.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace qm::fixtures;

namespace {

// QPDF reads a memory file lazily, so the bytes live as long as the document.
struct Opened {
    // Held by pointer so that the address QPDF was given stays the same when Opened is moved; a
    // short string moved directly would change its address. Being declared before pdf, it is also
    // destroyed after it.
    std::unique_ptr<std::string> bytes;
    std::unique_ptr<QPDF> pdf;
    QPDF* operator->() const { return pdf.get(); }
    QPDF& operator*() const { return *pdf; }
};

// Throws when QPDF can't open the bytes or the password doesn't fit, which the tests for broken
// and encrypted files rely on. A null password means none is supplied.
Opened open(std::string bytes, const char* password = nullptr) {
    Opened o{std::make_unique<std::string>(std::move(bytes)), std::make_unique<QPDF>()};
    o.pdf->setSuppressWarnings(true);
    // Uses the string's heap copy, not the parameter, because the parameter is gone once this
    // function returns.
    o.pdf->processMemoryFile("fixture", o.bytes->data(), o.bytes->size(), password);
    return o;
}

// The index counts from 0, and at() throws if the page doesn't exist. The handle belongs to the
// document, so keep the Opened alive while using it.
QPDFObjectHandle page_of(QPDF& pdf, size_t index = 0) { return pdf.getAllPages().at(index); }

// Subtracts the origin, so a box of [10 20 110 220] measures 100 x 200. It reads the page's own
// /MediaBox and ignores /Rotate.
PageSize size_of(QPDFObjectHandle page) {
    auto box = page.getKey("/MediaBox");
    return {box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue(),
            box.getArrayItem(3).getNumericValue() - box.getArrayItem(1).getNumericValue()};
}

// Counts the operators of a page's content stream.
struct OperatorCounter : QPDFObjectHandle::ParserCallbacks {
    std::map<std::string, int> counts;
    void handleObject(QPDFObjectHandle obj) override {
        // Operands come through the same callback and are skipped, so only operators are counted.
        if (obj.isOperator()) ++counts[obj.getOperatorValue()];
    }
    void handleEOF() override {}
};

// Returns a copy that callers may index freely: an operator that never occurred reads as 0. An
// empty map means that the page draws nothing.
std::map<std::string, int> operators(QPDFObjectHandle page) {
    OperatorCounter counter;
    QPDFPageObjectHelper(page).parseContents(&counter);
    return counter.counts;
}

void expect_sizes(const std::string& bytes, const std::vector<PageSize>& want) {
    auto pdf = open(bytes);
    auto pages = pdf->getAllPages();
    // A failed ASSERT leaves only this helper, not the calling test. It keeps the loop from
    // indexing past the end of pages.
    ASSERT_EQ(pages.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        auto got = size_of(pages[i]);
        EXPECT_DOUBLE_EQ(got.width, want[i].width) << "page " << i;
        EXPECT_DOUBLE_EQ(got.height, want[i].height) << "page " << i;
    }
}

} // namespace

TEST(Fixtures, PageCountsAndSizes) {
    expect_sizes(pages(1), {a4});
    expect_sizes(pages(7, letter), std::vector<PageSize>(7, letter));
    expect_sizes(pages(2, a4_landscape), {a4_landscape, a4_landscape});
    expect_sizes(pages(1, tiny), {PageSize{0.5, 0.5}});
    expect_sizes(pages(1, huge), {PageSize{14400, 7200}});
    expect_sizes(mixed_sizes(), mixed_size_list());
    // Three different sizes show that each page takes its own entry, in order.
    std::vector<PageSize> custom{{100, 200}, a3_landscape, letter_landscape};
    expect_sizes(pages(std::span<const PageSize>(custom)), custom);
}

// Page numbers start at 1 while page_of counts from 0, so index 2 must show "Page 3".
TEST(Fixtures, NumberedPagesCarryTheirNumber) {
    auto pdf = open(pages(3));
    auto third = page_of(*pdf, 2);
    auto content = third.getKey("/Contents").getStreamData();
    std::string text(reinterpret_cast<const char*>(content->getBuffer()), content->getSize());
    EXPECT_NE(text.find("(Page 3) Tj"), std::string::npos) << text;
    auto blank = open(pages(1, a4, false));
    // With numbering turned off, the content has no operators at all.
    EXPECT_TRUE(operators(page_of(*blank)).empty());
}

TEST(Fixtures, RotateIsSet) {
    for (int deg : {90, 180, 270}) {
        auto pdf = open(rotated(deg));
        EXPECT_EQ(page_of(*pdf).getKey("/Rotate").getIntValue(), deg);
    }
    // The temporary document lives until the end of this full expression, just long enough for
    // hasKey.
    EXPECT_FALSE(page_of(*open(pages(1))).hasKey("/Rotate"));
}

// The fractions run from the top of the page, while PDF measures y from the bottom. On a 400 x 200
// page, left is 0.25 * 400 = 100, the lower edge is (1 - 0.75) * 200 = 50, the width is 200 and
// the height is 50, which gives the "100 50 200 50 re" looked for below.
TEST(Fixtures, ColouredRectangleSitsWhereDocumented) {
    EXPECT_DOUBLE_EQ(default_rect.left_fraction(), 0.25);
    EXPECT_DOUBLE_EQ(default_rect.right_fraction(), 0.75);
    EXPECT_DOUBLE_EQ(default_rect.top_fraction(), 0.5);
    EXPECT_DOUBLE_EQ(default_rect.bottom_fraction(), 0.75);
    auto pdf = open(coloured_rect());
    auto page = page_of(*pdf);
    expect_sizes(coloured_rect(), {PageSize{400, 200}});
    auto data = page.getKey("/Contents").getStreamData();
    std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    EXPECT_NE(text.find("1 0 0 rg 100 50 200 50 re f"), std::string::npos) << text;
    auto ops = operators(page);
    EXPECT_EQ(ops["re"], 2); // white page, then the rectangle
    EXPECT_EQ(ops["f"], 2);
    // Only the /Rotate key is checked for the turned page.
    auto turned = open(coloured_rect(default_rect, 90));
    EXPECT_EQ(page_of(*turned).getKey("/Rotate").getIntValue(), 90);
}

TEST(Fixtures, FlatColourPagesFillTheirPageWithOneColourEach) {
    const Rgb colours[] = {{200, 40, 40}, {40, 160, 60}, {40, 80, 200}};
    auto pdf = open(flat_colour_pages(colours));
    ASSERT_EQ(pdf->getAllPages().size(), 3u);
    expect_sizes(flat_colour_pages(colours), {a4, a4, a4});
    auto data = page_of(*pdf, 1).getKey("/Contents").getStreamData();
    std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    // The search begins at "rg", so it leaves out the colour numbers and checks that the fill
    // covers the full 595 x 842 page.
    EXPECT_NE(text.find(" rg 0 0 595 842 re f"), std::string::npos) << text;
    // One rectangle means there is no separate white background, unlike in coloured_rect.
    EXPECT_EQ(operators(page_of(*pdf, 2))["re"], 1);
}

TEST(Fixtures, BlueSquarePagesHoldOneBlueSquareEach) {
    expect_sizes(blue_square_pages(3), {a4, a4, a4});
    auto pdf = open(blue_square_pages(2));
    auto data = page_of(*pdf, 1).getKey("/Contents").getStreamData();
    std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    // The square has its lower left corner at 50, 50 and sides of 300 points.
    EXPECT_NE(text.find("0 0 1 rg 50 50 300 300 re f"), std::string::npos) << text;
    EXPECT_EQ(operators(page_of(*pdf, 0))["re"], 1);
}

// Each path is one move, one line and one stroke, so all three counts must equal n. 2999 and 3000
// show that the count is exact next to the default of 3000.
TEST(Fixtures, ThinPathsAreExactlyNPaintingOperators) {
    for (int n : {1, 2999, 3000}) {
        auto pdf = open(thin_paths(n));
        auto ops = operators(page_of(*pdf));
        EXPECT_EQ(ops["S"], n);
        EXPECT_EQ(ops["m"], n);
        EXPECT_EQ(ops["l"], n);
        // These are the other operators that could paint or end a path, show text or draw an
        // object, so S accounts for the whole count.
        for (const char* other : {"f", "F", "f*", "B", "B*", "b", "b*", "s", "n", "Tj", "TJ", "Do", "sh", "re"})
            EXPECT_EQ(ops.count(other), 0u) << other;
    }
}

// Three lines must give three text objects with one show operator each. /F1 is the Helvetica that
// PdfBuilder adds to the page's fonts.
TEST(Fixtures, TextUsesAStandardFontOnePerLine) {
    std::vector<std::string> lines{"one", "two (2)", "three"};
    auto pdf = open(text_page(std::span<const std::string>(lines)));
    auto page = page_of(*pdf);
    auto font = page.getKey("/Resources").getKey("/Font").getKey("/F1");
    EXPECT_EQ(font.getKey("/BaseFont").getName(), "/Helvetica");
    EXPECT_FALSE(font.hasKey("/FontDescriptor")); // not embedded
    auto ops = operators(page);
    EXPECT_EQ(ops["BT"], 3);
    EXPECT_EQ(ops["Tj"], 3);
}

TEST(Fixtures, ImagesAreRgbXObjects) {
    // Text_objects is the expected number of BT operators, which separates pages with only an
    // image from those with text as well.
    auto check = [](const std::string& bytes, int w, int h, int text_objects) {
        auto pdf = open(bytes);
        auto page = page_of(*pdf);
        auto image = page.getKey("/Resources").getKey("/XObject").getKey("/Im1");
        ASSERT_TRUE(image.isStream());
        EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), w);
        EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), h);
        EXPECT_EQ(image.getDict().getKey("/ColorSpace").getName(), "/DeviceRGB");
        // Decodes the stream fully first, so the size is that of the raw samples: 64 * 48 * 3 =
        // 9216 bytes for the default image.
        EXPECT_EQ(image.getStreamData(qpdf_dl_all)->getSize(), size_t(w) * h * 3);
        auto ops = operators(page);
        EXPECT_EQ(ops["Do"], 1);
        EXPECT_EQ(ops["BT"], text_objects);
    };
    check(image_page(), 64, 48, 0);
    // Four text objects are expected beside the single image.
    check(text_and_image_page(), 64, 48, 4);
    check(noise_page(3, 32, 16), 32, 16, 0);
}

// Equal seeds must give equal files down to the last byte, which also needs the deterministic ID
// set in PdfBuilder::write.
TEST(Fixtures, NoiseIsSeeded) {
    EXPECT_EQ(noise_page(5, 16, 16), noise_page(5, 16, 16));
    EXPECT_NE(noise_page(5, 16, 16), noise_page(6, 16, 16));
}

TEST(Fixtures, AnnotationHasAnAppearanceStream) {
    auto pdf = open(annotated_page());
    auto page = page_of(*pdf);
    auto annots = page.getKey("/Annots");
    ASSERT_EQ(annots.getArrayNItems(), 1);
    auto annot = annots.getArrayItem(0);
    EXPECT_EQ(annot.getKey("/Subtype").getName(), "/Square");
    auto rect = annot.getKey("/Rect");
    // A rectangle is stored as x0, y0, x1, y1, so items 0 and 3 check two opposite corners.
    EXPECT_EQ(rect.getArrayItem(0).getNumericValue(), annot_x0);
    EXPECT_EQ(rect.getArrayItem(3).getNumericValue(), annot_y1);
    auto ap = annot.getKey("/AP").getKey("/N");
    ASSERT_TRUE(ap.isStream());
    EXPECT_EQ(ap.getDict().getKey("/Subtype").getName(), "/Form");
    // The square is drawn by the annotation's appearance stream, so the page content itself stays
    // empty.
    EXPECT_TRUE(operators(page).empty());
}

// For each cipher, opening must fail with no password and with a wrong one, and succeed with
// either the user or the owner password.
TEST(Fixtures, UserPasswordIsNeeded) {
    for (auto cipher : {Cipher::aes256, Cipher::aes128, Cipher::rc4_128}) {
        auto bytes = user_password_encrypted(3, cipher);
        EXPECT_THROW(open(bytes), QPDFExc);
        EXPECT_THROW(open(bytes, "wrong"), QPDFExc);
        // The std::string supplies the terminating null that c_str promises, and it lives until
        // open returns.
        auto pdf = open(bytes, std::string(user_password).c_str());
        EXPECT_TRUE(pdf->isEncrypted());
        EXPECT_TRUE(pdf->userPasswordMatched());
        EXPECT_EQ(pdf->getAllPages().size(), 3u);
        EXPECT_TRUE(open(bytes, std::string(owner_password).c_str())->ownerPasswordMatched());
    }
}

// The file is encrypted yet opens without a password, but then only with user rights.
TEST(Fixtures, OwnerPasswordOnlyOpensWithoutPassword) {
    auto bytes = owner_password_only(2);
    auto pdf = open(bytes);
    EXPECT_TRUE(pdf->isEncrypted());
    EXPECT_FALSE(pdf->ownerPasswordMatched());
    // This is one of the permissions that PdfBuilder::write turns off for a restricted file.
    EXPECT_FALSE(pdf->allowModifyOther());
    EXPECT_EQ(pdf->getAllPages().size(), 2u);
    EXPECT_TRUE(open(bytes, std::string(owner_password).c_str())->ownerPasswordMatched());
}

TEST(Fixtures, BrokenFilesDoNotOpen) {
    EXPECT_EQ(empty_file().size(), 0u);
    EXPECT_EQ(five_bytes(), "%PDF-");
    EXPECT_EQ(garbage().size(), 4096u);
    // rfind with position 0 looks only at the start of the string, so this says that the noise
    // doesn't begin like a PDF.
    EXPECT_NE(garbage().rfind("%PDF", 0), 0u);
    EXPECT_EQ(garbage(1), garbage(1));
    // QPDF tries to rebuild a damaged cross-reference table, so the test also makes sure that the
    // trailer and end marker are gone and that opening still throws.
    auto cut = truncated();
    EXPECT_EQ(cut.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(cut.find("trailer"), std::string::npos);
    EXPECT_EQ(cut.find("%%EOF"), std::string::npos);
    for (const auto& bytes : {empty_file(), five_bytes(), garbage(), cut})
        EXPECT_THROW(open(bytes), std::exception) << bytes.size() << " bytes";
}

TEST(Fixtures, ResourceCycleAndChainAreWhereDocumented) {
    auto pdf = open(resource_cycle_and_chain(50));
    ASSERT_EQ(pdf->getAllPages().size(), 1u);
    auto props = page_of(*pdf).getKey("/Resources").getKey("/Properties");
    auto cycle = props.getKey("/Cycle");
    ASSERT_TRUE(cycle.isIndirect());
    // The cycle has two objects: /Next leads to a different object, and its own /Next leads back
    // to the first.
    EXPECT_NE(cycle.getKey("/Next").getObjGen(), cycle.getObjGen());
    EXPECT_EQ(cycle.getKey("/Next").getKey("/Next").getObjGen(), cycle.getObjGen());
    int depth = 0;
    // The chain is a nest of one-element arrays. Each step goes one array deeper, and the loop
    // ends at the first value that isn't such an array.
    for (auto link = props.getKey("/Chain"); link.isArray() && link.getArrayNItems() == 1; link = link.getArrayItem(0))
        ++depth;
    EXPECT_EQ(depth, 50);
    // Shows that the number in the spec reaches the generator instead of the default of 100,000.
    EXPECT_EQ(make_named("res-cycle:7"), resource_cycle_and_chain(7));
}

// Comparing object ids, not contents, proves that the pages refer to one font object rather than
// to equal copies. The font bytes can be any text, since nothing here parses them as a font.
TEST(Fixtures, PagesShareOneEmbeddedFontFile) {
    auto pdf = open(pages_sharing_font_file(3, "not really a face"));
    ASSERT_EQ(pdf->getAllPages().size(), 3u);
    auto font_of = [&](size_t i) { return page_of(*pdf, i).getKey("/Resources").getKey("/Font").getKey("/F3"); };
    EXPECT_EQ(font_of(0).getObjGen(), font_of(2).getObjGen());
    auto program = font_of(1).getKey("/FontDescriptor").getKey("/FontFile2");
    ASSERT_TRUE(program.isStream());
    auto data = program.getStreamData(qpdf_dl_all);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), "not really a face");
    EXPECT_EQ(operators(page_of(*pdf, 2))["Tj"], 1);
}

// A name with an argument, and a name with its default, must give the same bytes as a direct call.
TEST(Fixtures, NamedFixturesMatchTheirFunctions) {
    EXPECT_EQ(make_named("pages:4"), pages(4));
    EXPECT_EQ(make_named("pages"), pages(1));
    EXPECT_EQ(make_named("thin-paths:2999"), thin_paths(2999));
    EXPECT_EQ(make_named("rect:90"), coloured_rect(default_rect, 90));
    EXPECT_EQ(make_named("five-bytes"), five_bytes());
    // In turn: an unknown name, an empty argument, one that isn't a number, a negative one, an
    // argument for a row that takes none, and one above the limit of 1,000,000.
    for (const char* bad : {"nope", "pages:", "pages:x", "pages:-1", "tiny:3", "pages:99999999"})
        EXPECT_FALSE(make_named(bad).has_value()) << bad;
    // Runs every listed name without an argument, so each new table row needs a default that its
    // maker accepts and a description.
    for (const auto& [name, description] : named_fixtures()) {
        EXPECT_TRUE(make_named(name).has_value()) << name;
        EXPECT_FALSE(description.empty()) << name;
    }
}

TEST(Fixtures, WritePdfPutsTheBytesOnDisk) {
    auto dir = std::filesystem::temp_directory_path() / "fixtures-write";
    // Does nothing if an earlier run left the directory behind, so the test can be repeated.
    std::filesystem::create_directories(dir);
    auto path = dir / "rect.pdf";
    ASSERT_TRUE(write_pdf(path, coloured_rect()).has_value());
    // Binary mode keeps line endings as they are; otherwise the comparison could fail on Windows.
    std::ifstream in(path, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, coloured_rect());
}
