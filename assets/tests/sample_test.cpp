/*
 * Checks the sample PDF with qpdf: that it is a regular file at the path built from
 * QM_DEV_APP_DIR, that its twelve pages have the expected sizes, and that two fonts of its second
 * page are embedded and map back to Unicode. The tests that read it each open it afresh, so they
 * share only the path.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace {
const std::filesystem::path sample =
    std::filesystem::path(QM_DEV_APP_DIR) / ".." / "assets" / "sample" / "Townhouse_design_set.pdf";

// Items 2 and 3 of a MediaBox are its upper right corner, which equals width and height only when
// the box starts at 0,0.
double width_of(QPDFObjectHandle page) { return page.getKey("/MediaBox").getArrayItem(2).getNumericValue(); }
double height_of(QPDFObjectHandle page) { return page.getKey("/MediaBox").getArrayItem(3).getNumericValue(); }
} // namespace

TEST(Sample, IsWhereTheProgramLooksForIt) {
    EXPECT_TRUE(std::filesystem::is_regular_file(sample)) << sample;
}

TEST(Sample, FiveA4TextPagesThenSevenA3LandscapeSheets) {
    QPDF pdf;
    pdf.processFile(sample.c_str());
    const auto& pages = pdf.getAllPages();
    ASSERT_EQ(pages.size(), 12u);
    for (size_t i = 0; i < pages.size(); ++i) {
        bool text_page = i < 5;
        EXPECT_EQ(width_of(pages[i]), text_page ? 595 : 1191) << "page " << i + 1;
        // Upright A4 and landscape A3 share this height, so only the width tells them apart.
        EXPECT_EQ(height_of(pages[i]), 842) << "page " << i + 1;
    }
}

TEST(Sample, TextIsSetInEmbeddedBeVietnamProWithUnicodeMap) {
    QPDF pdf;
    pdf.processFile(sample.c_str());
    auto page = pdf.getAllPages().at(1);
    auto fonts = page.getKey("/Resources").getKey("/Font");
    for (const char* key : {"/FR", "/FB"}) {
        auto font = fonts.getKey(key);
        ASSERT_TRUE(font.isDictionary()) << key;
        EXPECT_EQ(font.getKey("/Subtype").getName(), "/Type0");
        EXPECT_NE(font.getKey("/BaseFont").getName().find("BeVietnamPro"), std::string::npos);
        auto descriptor = font.getKey("/DescendantFonts").getArrayItem(0).getKey("/FontDescriptor");
        EXPECT_TRUE(descriptor.getKey("/FontFile2").isStream());
        // The stream's filters are undone here, since the search below needs plain text.
        auto cmap = font.getKey("/ToUnicode").getStreamData(qpdf_dl_all);
        std::string text(reinterpret_cast<const char*>(cmap->getBuffer()), cmap->getSize());
        EXPECT_NE(text.find("<1EBF>"), std::string::npos) << key; // ế, as in "thiết kế"
    }
}
