/*
 * Checks how the program picks what to open at start and how it handles merged PDFs of its own. A
 * plan is made from the given path, or from the sample near the application folder when there is
 * none, and its kind tells which field counts: a path, or a list of PDFs. Merged files carry a
 * number in their names, and that number is what the cleanup at exit goes by. Tests that need real
 * files build them in a temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "qm/shell/startup_document.hpp"
#include "temp_dir.hpp"

using namespace qm::shell;
using qm::shell::testing::TempDir;
namespace fs = std::filesystem;

namespace {
void touch(const fs::path& p) { std::ofstream(p) << "x"; }
} // namespace

TEST(StartupDocument, ProjectPaths)
{
    struct Case { const char* path; bool project; };
    // The ending is compared without regard to case and must close the name, so an autosave copy
    // is not a project. A bare ".pdfqm" counts as one.
    const Case cases[] = {
        {"a.pdfqm", true}, {"/x/A.PDFQM", true}, {"b.PdFqM", true}, {".pdfqm", true},
        {"pdfqm", false}, {"a.pdf", false}, {"", false}, {"a.pdfqm.autosave", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_project_file_path(c.path), c.project) << c.path;
}

TEST(StartupDocument, PdfExtension)
{
    struct Case { const char* name; bool pdf; };
    // Unlike the project check, a name that is only ".pdf" does not count: its leading dot marks a
    // hidden file without an extension. ".hidden.pdf" has a second dot and does count.
    const Case cases[] = {
        {"a.pdf", true}, {"A.PDF", true}, {"x.y.Pdf", true}, {".pdf", false},
        {"pdf", false}, {"a.pdfx", false}, {"a.", false}, {"dir/.hidden.pdf", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_pdf_extension(c.name), c.pdf) << c.name;
}

TEST(StartupDocument, FolderListSortedByteOrderWithoutSubfolders)
{
    TempDir dir;
    touch(dir / "b.pdf");
    touch(dir / "A.PDF");
    touch(dir / "notes.txt");
    // A folder named like a PDF must neither be listed itself nor have its contents searched.
    fs::create_directory(dir / "sub.pdf");
    touch(dir / "sub.pdf" / "inner.pdf");
    auto list = list_folder_pdfs(dir.path());
    ASSERT_TRUE(list);
    // Names are ordered by byte value: "A" is 65 and "b" is 98.
    EXPECT_EQ(*list, (std::vector<fs::path>{dir / "A.PDF", dir / "b.pdf"}));
    // A folder that cannot be read gives no list at all, which callers can tell apart from an
    // empty one.
    EXPECT_FALSE(list_folder_pdfs(dir / "missing"));
}

TEST(StartupDocument, Plans)
{
    TempDir dir;
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "pdfs");
    fs::create_directories(dir / "empty");
    touch(dir / "pdfs" / "b.pdf");
    touch(dir / "pdfs" / "A.PDF");
    touch(dir / "empty" / "notes.txt");

    using K = StartDocument::Kind;
    // This has to run before the sample is created further down, because from then on the same
    // call finds it.
    EXPECT_EQ(plan_start_document(std::nullopt, dir / "app").kind, K::empty);
    EXPECT_EQ(plan_start_document(std::nullopt, {}).kind, K::empty);

    // Nothing exists at this path: the ending alone makes it a project, without a look at the
    // disk.
    auto project = plan_start_document(std::string("/x/p.PDFQM"), dir / "app");
    EXPECT_EQ(project.kind, K::project);
    EXPECT_EQ(project.path, "/x/p.PDFQM");

    auto folder = plan_start_document((dir / "pdfs").string(), dir / "app");
    EXPECT_EQ(folder.kind, K::folder);
    EXPECT_EQ(folder.pdfs, (std::vector<fs::path>{dir / "pdfs" / "A.PDF", dir / "pdfs" / "b.pdf"}));

    // A folder without PDFs is planned as a file with the folder's own path, so the folder kind
    // does not arrive with an empty list.
    auto empty_folder = plan_start_document((dir / "empty").string(), dir / "app");
    EXPECT_EQ(empty_folder.kind, K::file);
    EXPECT_EQ(empty_folder.path, dir / "empty");

    // A missing file is still planned as a file and keeps its path; the plan does not fall back to
    // empty or to the sample.
    auto missing = plan_start_document((dir / "nope.pdf").string(), dir / "app");
    EXPECT_EQ(missing.kind, K::file);
    EXPECT_EQ(missing.path, dir / "nope.pdf");

    // The development tree's sample, beside the application folder.
    fs::create_directories(dir / "assets" / "sample");
    touch(dir / "assets" / "sample" / "Townhouse_design_set.pdf");
    auto sample = plan_start_document(std::nullopt, dir / "app");
    EXPECT_EQ(sample.kind, K::file);
    EXPECT_EQ(sample.path, dir / "assets" / "sample" / "Townhouse_design_set.pdf");
    EXPECT_EQ(sample_pdf_fallback(dir / "app"), sample.path);
}

TEST(StartupDocument, MergedNames)
{
    EXPECT_EQ(merged_start_pdf("/t", 42), "/t/quillmere_merged-42.pdf");
    // The shown name repeats the folder's name as the file name, and a trailing slash must not
    // make that name empty.
    EXPECT_EQ(merged_display_path("/a/Set"), "/a/Set/Set.pdf");
    EXPECT_EQ(merged_display_path("/a/Set/"), "/a/Set/Set.pdf");
    struct Case { const char* name; bool own; };
    // The number has to match whole: 421 begins with 42 but belongs to another owner. The add and
    // remove forms also need a final counter made of digits, and nothing may follow ".pdf".
    const Case cases[] = {
        {"quillmere_merged-42.pdf", true},    {"quillmere_merged_add-42-3.pdf", true},
        {"quillmere_merged-421.pdf", false},  {"quillmere_merged_add-421-3.pdf", false},
        {"quillmere_merged_add-42-.pdf", false}, {"quillmere_merged_add-42-x.pdf", false},
        {"quillmere_merged-42.pdf.tmp", false},  {"other.pdf", false},
        {"quillmere-remove-42-7.pdf", true},     {"quillmere-remove-421-7.pdf", false},
        {"quillmere-remove-42-.pdf", false},     {"quillmere-remove-42-7.pdf.tmp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_own_merged_file(c.name, 42), c.own) << c.name;
}

TEST(StartupDocument, ExitDeletesOnlyOwnMergedFiles)
{
    TempDir dir;
    // Three names carry 42 and must go. The ones with 7 stand for another running copy, whose
    // files have to survive.
    for (const char* n : {"quillmere_merged-42.pdf", "quillmere_merged_add-42-1.pdf", "quillmere_merged-7.pdf",
                          "quillmere_merged_add-7-1.pdf", "keep.pdf", "quillmere-remove-42-2.pdf",
                          "quillmere-remove-7-2.pdf"})
        touch(dir / n);
    delete_own_merged_files(dir.path(), 42);
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison. The
    // dash (45) sorts before the underscore (95), which puts the remove file ahead of the merged
    // ones.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"keep.pdf", "quillmere-remove-7-2.pdf", "quillmere_merged-7.pdf",
                                              "quillmere_merged_add-7-1.pdf"}));
    delete_own_merged_files(dir / "missing", 42);  // errors are ignored
}
