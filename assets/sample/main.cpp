// qm_make_sample FONT_DIR OUT.pdf — writes the development tree's sample document.
// FONT_DIR is the be-vietnam-pro package folder (with 400Regular/ and 700Bold/).
#include "sample.hpp"

#include "qm/fixtures/pdf_builder.hpp"

#include <cstdio>
#include <filesystem>

using namespace qm;

// Exits with 2 for wrong usage, 1 when a font cannot be loaded or the PDF cannot be written, and 0
// on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qm_make_sample FONT_DIR OUT.pdf\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    auto regular = fixtures::TrueTypeFont::load(dir / "400Regular" / "BeVietnamPro_400Regular.ttf");
    auto bold = fixtures::TrueTypeFont::load(dir / "700Bold" / "BeVietnamPro_700Bold.ttf");
    // Both loads have run by now; if both failed, only the regular font's error is printed.
    if (!regular || !bold) {
        std::fprintf(stderr, "qm_make_sample: %s\n", (!regular ? regular.error() : bold.error()).c_str());
        return 1;
    }
    sample::Fonts fonts{std::move(*regular), std::move(*bold)};

    // Every page's content first: the fonts list only the glyphs the pages use.
    std::vector<fixtures::PageSpec> pages;
    // The canvases hold a reference to fonts, so the same object has to serve the page drawing
    // here and make_font below.
    for (auto& content : sample::text_pages(fonts)) pages.push_back({fixtures::a4, 0, std::move(content)});
    for (int i = 0; i < static_cast<int>(sample::sheet_list().size()); ++i)
        pages.push_back({fixtures::a3_landscape, 0, sample::drawing_sheet(fonts, i)});

    fixtures::PdfBuilder builder;
    auto font_dict = QPDFObjectHandle::newDictionary();
    // These keys are the names Canvas::text writes before Tf; a mismatch would leave the text
    // without its font.
    font_dict.replaceKey("/FR", fonts.regular.make_font(builder.qpdf()));
    font_dict.replaceKey("/FB", fonts.bold.make_font(builder.qpdf()));
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", font_dict);
    // One resources dictionary serves the A4 text pages and the A3 sheets alike.
    for (const auto& page : pages) builder.add_page(page, resources);
    // PDF expects the trailer's Info entry to be an indirect reference, hence the wrapping.
    builder.qpdf().getTrailer().replaceKey(
        "/Info", builder.qpdf().makeIndirectObject(QPDFObjectHandle::parse(
                     "<< /Title (Townhouse design set) /Author (Quillmere sample) /Creator (qm_make_sample) >>")));

    if (auto ok = fixtures::write_pdf(argv[2], builder.write()); !ok) {
        std::fprintf(stderr, "qm_make_sample: %s\n", ok.error().c_str());
        return 1;
    }
    return 0;
}
