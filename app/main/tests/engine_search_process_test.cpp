// Where the built program finds the PDF engine and the vector-PDF module: only
// beside itself (the engine also on the system's library search path). The
// engine and module built in this tree are found by the test executables
// alone, so a copy of the program elsewhere never reaches back into the build.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;

namespace {

const fs::path built_bin = fs::path(QM_QUILLMERE_EXE).parent_path();

// The program copied into a fresh folder, with the given files of build/bin beside it.
fs::path copy_program(const fs::path& into, const std::vector<std::string>& beside)
{
    fs::create_directories(into);
    fs::copy_file(QM_QUILLMERE_EXE, into / "quillmere", fs::copy_options::overwrite_existing);
    for (const std::string& name : beside)
        fs::copy_file(built_bin / name, into / name, fs::copy_options::overwrite_existing);
    return into / "quillmere";
}

} // namespace

TEST(EngineSearchProcess, ACopyOfTheProgramAloneFindsNoEngine)
{
    qm::fixtures::TempDir dir("engine-search-alone");
    const fs::path pdf = dir.path() / "fixture.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(1)));
    const fs::path exe = copy_program(dir.path() / "bin", {"qm-exec"});
    DriverHarness h(exe, {pdf.string()});
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(h.wait_for_stderr("[render] pdfium.dll not found next to exe, trying system library\n"))
        << h.stderr_text();
    ASSERT_TRUE(h.wait_for_stderr("[render] No Pdfium library found")) << h.stderr_text();
    const std::string err = h.stderr_text();
    EXPECT_EQ(err.find("pdfium.dll loaded"), std::string::npos) << err;
    EXPECT_EQ(err.find((built_bin / "libpdfium.so").string()), std::string::npos) << err;
    h.close();
}

TEST(EngineSearchProcess, ACopyOfTheProgramUsesTheEngineBesideItAndNoModuleOfTheBuild)
{
    qm::fixtures::TempDir dir("engine-search-beside");
    const fs::path pdf = dir.path() / "fixture.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(1)));
    const fs::path bin = dir.path() / "bin";
    const fs::path exe = copy_program(bin, {"libpdfium.so", "qm-exec"});
    const fs::path deck = dir.path() / "deck.pdf";
    DriverHarness h(exe, {pdf.string()}, {{"QM_TEST_EXPORT_PDF", deck.string()}, {"QM_STDERR_DIRECT", "1"}});
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) { return r.value("pages", 0) == 1; }))
        << h.stderr_text();
    EXPECT_TRUE(h.wait_for_stderr("[render] pdfium.dll loaded: " + (bin / "libpdfium.so").string() + "\n"))
        << h.stderr_text();

    // The vector-PDF export looks for its module beside the copy only.
    ASSERT_TRUE(h.send(R"({"act":"place","idx":0})"));
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"pdf"})"));
    ASSERT_TRUE(h.wait_for_stderr("[M5] export pdf: ", std::chrono::seconds(120))) << h.stderr_text();
    const std::string looked = (bin / "libqm-vector-pdf.so").string() + ", " +
                               (bin / "lib" / "libqm-vector-pdf.so").string();
    EXPECT_TRUE(h.wait_for_stderr("[M5] export pdf: Err(\"pdf export module: not found (looked for " + looked +
                                  ")\")\n"))
        << h.stderr_text();
    EXPECT_FALSE(fs::exists(deck));
    const std::string err = h.stderr_text();
    EXPECT_EQ(err.find(built_bin.string() + "/lib"), std::string::npos) << err;
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
