// The PDF a document was opened from can change on disk while the window
// works on it: moved, deleted, or replaced under its name by another file.
// Saves, drafts and exports still carry the pages the window showed.
#include "qm/core/archive.hpp"
#include "qm/core/project_json.hpp"

#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using qm::fixtures::slurp;

namespace {

bool wait_until(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The archive's PDF bytes when it holds one slide with a page and a mark, else nothing.
std::optional<std::string> edited_source(const fs::path& archive, const fs::path& peek)
{
    auto file = qm::core::load_project_file(archive, peek);
    if (!file)
        return std::nullopt;
    auto record = qm::core::read_project_json(file->project_json);
    if (!record || record->slides.size() != 1 || record->slides[0].items.size() != 1 ||
        record->slides[0].marks.size() != 1)
        return std::nullopt;
    return slurp(file->source_pdf_path);
}

} // namespace

TEST(SourcePdfOnDisk, SavesDraftsAndExportsKeepThePagesTheWindowShows)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& pdf)> change;
    };
    const Case cases[] = {
        {"replaced by a shorter PDF under its name",
         [](const fs::path& pdf) {
             ASSERT_TRUE(qm::fixtures::write_pdf(pdf.parent_path() / "new.pdf", qm::fixtures::pages(2)));
             fs::rename(pdf.parent_path() / "new.pdf", pdf);
         }},
        {"renamed", [](const fs::path& pdf) { fs::rename(pdf, pdf.parent_path() / "bài cũ.pdf"); }},
        {"deleted", [](const fs::path& pdf) { fs::remove(pdf); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qm::fixtures::TempDir dir{"source-pdf"};
        const fs::path pdf = dir.path() / "bài giảng.pdf";
        const fs::path draft = dir.path() / "bài giảng.pdfqm.autosave";
        const fs::path saved = dir.path() / "saved.pdfqm";
        const fs::path exported = dir.path() / "deck.pdf";
        ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(5)));
        const std::string original = slurp(pdf);

        DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()},
                        {{"QM_TEST_DRAFT_MS", "200"},
                         {"QM_TEST_SAVE", saved.string()},
                         {"QM_TEST_EXPORT_PDF", exported.string()}});
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) { return r.value("pages", 0) == 5; }))
            << h.stderr_text();
        ASSERT_TRUE(h.send(R"({"act":"place","idx":4})"));
        c.change(pdf);
        ASSERT_TRUE(h.send(R"({"act":"mark"})"));
        ASSERT_TRUE(wait_until([&] { return edited_source(draft, dir.path() / "peek").has_value(); }))
            << h.stderr_text();
        EXPECT_TRUE(edited_source(draft, dir.path() / "peek") == original) << "the draft holds another PDF";

        // Waited for on disk, not in the status line: the page buffer's worker,
        // which opens the PDF by its name, may fail at the same time and its
        // status replace "Saved" before a poll reads it.
        ASSERT_TRUE(h.send(R"({"act":"save"})"));
        ASSERT_TRUE(wait_until([&] { return edited_source(saved, dir.path() / "peek").has_value(); }))
            << h.stderr_text();
        EXPECT_TRUE(edited_source(saved, dir.path() / "peek") == original) << "the project holds another PDF";

        // The export draws the same pages (it failed: "thiếu trang 4", or the file was not found).
        ASSERT_TRUE(h.send(R"({"act":"pdf","op":"pdf"})"));
        ASSERT_TRUE(h.wait_for_stderr("[M5] export pdf: ", std::chrono::seconds(120))) << h.stderr_text();
        EXPECT_TRUE(h.wait_for_stderr("[M5] export pdf: Ok(\"" + exported.string() + "\")")) << h.stderr_text();
        EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    }
}
