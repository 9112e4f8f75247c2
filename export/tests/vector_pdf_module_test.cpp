// The vector-PDF writer opened as the program opens it: the module's search,
// its failures as texts, and the same file through it as from the direct call.
#include "qm/export/vector_pdf_module.hpp"

#include "qm/export/embedded_fonts.hpp"
#include "export_fixtures.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/fixtures/temp_dir.hpp"
#include "qm/platform/config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using namespace qm::exporter;
using qm::exporter::testing_support::slurp;

namespace {

// One case of the candidate list. Whole vectors are compared, so `expected` pins the order of the
// paths as well as the paths.
struct SearchRow {
    const char* name;
    VectorPdfModuleSearch search;
    std::vector<fs::path> expected;
};

// QPDF draws a fresh file identifier for every file it writes.
std::string without_file_id(std::string bytes) {
    // Only lower-case hexadecimal strings match, with or without spaces inside the brackets. Both
    // identifiers are replaced by the same empty array, so two files that differ only there become
    // equal.
    static const std::regex id(R"(/ID \[ ?<[0-9a-f]+> ?<[0-9a-f]+> ?\])");
    return std::regex_replace(bytes, id, "/ID []");
}

} // namespace

TEST(VectorPdfModuleSearch, OverrideAloneElseBesideTheProgramThenItsLibThenTheBuildTree) {
    // The braces hold the override, the program's path and the build tree's module, in that order.
    // /opt/q/bin/quillmere gives its own folder first and then that folder's lib. Candidates are
    // listed whether or not a file exists there.
    const std::vector<SearchRow> rows{
        {"override wins", {"/x/mine.so", fs::path("/opt/q/bin/quillmere"), fs::path("/b/bin/libqm-vector-pdf.so")},
         {"/x/mine.so"}},
        {"empty override ignored", {"", fs::path("/opt/q/bin/quillmere"), std::nullopt},
         {"/opt/q/bin/libqm-vector-pdf.so", "/opt/q/bin/lib/libqm-vector-pdf.so"}},
        {"program then build tree", {std::nullopt, fs::path("/opt/q/bin/quillmere"), fs::path("/b/bin/libqm-vector-pdf.so")},
         {"/opt/q/bin/libqm-vector-pdf.so", "/opt/q/bin/lib/libqm-vector-pdf.so", "/b/bin/libqm-vector-pdf.so"}},
        {"no program path", {std::nullopt, std::nullopt, fs::path("/b/bin/libqm-vector-pdf.so")},
         {"/b/bin/libqm-vector-pdf.so"}},
        {"nothing", {}, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(vector_pdf_module_candidates(row.search), row.expected) << row.name;
}

// Each failure is a text naming the module, never a crash; the PDF engine
// library stands for a library that is not the module.
TEST(VectorPdfModule, EachFailureToOpenItGivesItsText) {
    qm::fixtures::TempDir dir{"vector-pdf-module-failures"};
    // The file has the module's proper name, so the failure must come from its content.
    const fs::path garbage = dir.path() / "libqm-vector-pdf.so";
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // loader opens the file.
    std::ofstream(garbage) << "not a shared library";
    struct Row {
        fs::path path;
        std::string expected;  // a regular expression
    };
    // Each row gets one step further: no file, a file that is no library, a library without the
    // entry symbol, and one that is refused for its version. regex_match needs the whole text to
    // match, so the open-ended patterns finish in `.*`.
    const std::vector<Row> rows{
        {dir.path() / "missing.so", "pdf export module: .*missing\\.so: cannot open shared object file.*"},
        {garbage, "pdf export module: .*libqm-vector-pdf\\.so: .*"},
        {QM_PDF_ENGINE_PATH,
         "pdf export module: .*libpdfium\\.so: undefined symbol: qm_vector_pdf_module_v1"},
        {QM_STALE_VECTOR_PDF_MODULE_PATH,
         "pdf export module: .*: built for another version of the program"},
    };
    for (const auto& row : rows) {
        auto loaded = load_vector_pdf_module(row.path);
        ASSERT_FALSE(loaded.has_value()) << row.path;
        EXPECT_TRUE(std::regex_match(loaded.error(), std::regex(row.expected))) << loaded.error();
    }
}

TEST(VectorPdfModule, AMissingModuleFailsTheExportAndLeavesNoFile) {
    qm::fixtures::TempDir dir{"vector-pdf-module-missing"};
    const fs::path source = dir.path() / "source.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(source, qm::fixtures::pages(2)).has_value());
    const fs::path nowhere = dir.path() / "gone" / "libqm-vector-pdf.so";
    qm::platform::config().set_override(k_vector_pdf_module_variable, nowhere.string());
    auto done = export_vector_pdf_through_module(source.string(), {qm::core::Slide{}}, {}, dir.path() / "deck.pdf");
    // The configuration is shared by the whole process. The override goes before the first
    // assertion, because a failing ASSERT leaves the function and later tests would then search in
    // the wrong place.
    qm::platform::config().remove(k_vector_pdf_module_variable);
    ASSERT_FALSE(done.has_value());
    // An override stands alone, so the text lists this one path and none beside the program.
    EXPECT_EQ(done.error(), "pdf export module: not found (looked for " + nowhere.string() + ")");
    EXPECT_FALSE(fs::exists(dir.path() / "deck.pdf"));
}

// The built module writes what the writer linked into this test writes.
TEST(VectorPdfModule, TheExportThroughTheModuleGivesTheDirectCallsBytes) {
    qm::fixtures::TempDir dir{"vector-pdf-module-bytes"};
    const fs::path source = testing_support::write_source(dir, testing_support::colour_pages_pdf());
    std::vector<qm::core::Slide> slides(3);
    // The slides differ on purpose: two pages with marks, one page alone, and an empty slide. The
    // byte comparison thus covers both ways of placing a page as well as the text and its fonts.
    slides[0].items = {testing_support::placed(3, 5, 5, 60, 2.0f), testing_support::placed(0, 70, 10, 20, 2.0f)};
    qm::core::Mark text;
    text.kind = qm::core::ToolKind::Text;
    text.pts = {{10, 80}};
    text.text = "Xin chào Việt Nam";
    qm::core::Mark box;
    box.kind = qm::core::ToolKind::Rect;
    box.pts = {{20, 20}, {60, 50}};
    slides[0].marks = {text, box};
    slides[1].items = {testing_support::placed(2, 10, 10, 50, 2.0f)};
    PdfExportOptions options;
    options.width = 1280;
    options.height = 720;
    auto regular = qm::fonts::be_vietnam_pro_regular();
    auto bold = qm::fonts::be_vietnam_pro_bold();
    options.fonts = std::pair{std::make_shared<const std::vector<uint8_t>>(regular.begin(), regular.end()),
                              std::make_shared<const std::vector<uint8_t>>(bold.begin(), bold.end())};

    qm::platform::config().set_override(k_vector_pdf_module_variable, QM_VECTOR_PDF_MODULE_PATH);
    auto module = vector_pdf_module();
    qm::platform::config().remove(k_vector_pdf_module_variable);
    ASSERT_TRUE(module.has_value()) << module.error();
    // Were the two addresses equal, the comparison below would only hold the linked function
    // against itself.
    ASSERT_NE((*module)->export_vector_pdf, &export_vector_pdf);  // the module's own copy

    const fs::path direct = dir.path() / "direct.pdf";
    const fs::path through = dir.path() / "through.pdf";
    auto a = export_vector_pdf(source.string(), slides, options, direct);
    ASSERT_TRUE(a.has_value()) << a.error();
    auto b = (*module)->export_vector_pdf(source.string(), slides, options, through);
    ASSERT_TRUE(b.has_value()) << b.error();
    const std::string direct_bytes = slurp(direct);
    ASSERT_NE(without_file_id(direct_bytes), direct_bytes);  // the identifier was found
    // Everything but the file identifier must be equal, so the writer may put nothing else into
    // the file that changes from run to run.
    EXPECT_EQ(without_file_id(slurp(through)), without_file_id(direct_bytes));

    // Its failures are the writer's own texts.
    auto refused = (*module)->export_vector_pdf(source.string(), slides, options, source);
    // Naming the source as the destination is refused, which gives a fixed text to compare without
    // damaging any file.
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "trùng PDF gốc");
}
