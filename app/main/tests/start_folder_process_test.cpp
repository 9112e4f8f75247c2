// The built program started with a folder of PDFs, driven through its command folder.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <algorithm>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;

namespace {

// Both tests pass this folder as the program's only argument. Its name has a space and non-ASCII
// letters, so such a path must get through the command line whole. The order of the members
// matters: folder is built from dir, so dir has to be declared first.
struct Folder {
    qm::fixtures::TempDir dir{"start-folder"};
    fs::path folder = dir.path() / "hồ sơ";
    Folder(bool damaged_b)
    {
        fs::create_directory(folder);
        EXPECT_TRUE(qm::fixtures::write_pdf(folder / "a.pdf", qm::fixtures::pages(2)));
        // The damaged file has a PDF header but no objects or trailer after it. The stream is a
        // temporary, so the file is flushed and closed before the program starts.
        if (damaged_b)
            std::ofstream(folder / "b.pdf") << "%PDF-1.7\nthis file was cut off in the middle of";
        else
            EXPECT_TRUE(qm::fixtures::write_pdf(folder / "b.pdf", qm::fixtures::pages(3)));
    }
};

} // namespace

TEST(StartFolder, TwoFilesMergeIntoOneDocumentWithTwoSources)
{
    Folder f(false);
    DriverHarness h(QM_QUILLMERE_EXE, {f.folder.string()});
    ASSERT_TRUE(h.started());
    // State is asked for repeatedly until the count is 2 + 3 = 5, which neither file reaches
    // alone.
    const auto opened = h.send_until(R"({"act":"state"})", [](const auto& r) { return r.value("pages", 0) == 5; });
    ASSERT_TRUE(opened) << h.stderr_text();
    EXPECT_EQ(opened->record["sources"], nlohmann::json::parse(R"([["a",2],["b",3]])"));
    EXPECT_NE(h.stderr_text().find("quillmere_merged-"), std::string::npos) << h.stderr_text();
    // This log is written on failure, so a successful merge must leave none.
    EXPECT_FALSE(fs::exists(h.launch_log().parent_path() / "merge_result.log"));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(StartFolder, ADamagedFileFallsBackToTheFirstWithOneLogLine)
{
    Folder f(true);
    DriverHarness h(QM_QUILLMERE_EXE, {f.folder.string()});
    ASSERT_TRUE(h.started());
    const auto opened = h.send_until(R"({"act":"state"})", [](const auto& r) { return r.value("pages", 0) == 2; });
    ASSERT_TRUE(opened) << h.stderr_text();
    EXPECT_EQ(opened->record["status"], "Couldn't merge the files — opened only the first");
    // The fallback keeps the file name with its extension, while merged sources are listed as "a"
    // and "b".
    EXPECT_EQ(opened->record["sources"], nlohmann::json::parse(R"([["a.pdf",2]])"));
    const std::string err = h.stderr_text();
    EXPECT_NE(err.find("[merge] gộp 2 tệp thất bại: mở " + (f.folder / "b.pdf").string()), std::string::npos) << err;
    const std::string log = qm::fixtures::slurp(h.launch_log().parent_path() / "merge_result.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("] 2 files: mở "), std::string::npos) << log;
    EXPECT_EQ(h.close().code, 0) << err;
}
