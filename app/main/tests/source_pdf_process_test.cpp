// The PDF a document was opened from can change on disk while the window
// works on it: moved, deleted, or replaced under its name by another file.
// Saves, drafts and exports still carry the pages the window showed.
#include "one_page_project.hpp"
#include "qm/core/archive.hpp"
#include "qm/core/model.hpp"
#include "qm/core/project_json.hpp"

#include <QImage>

#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>
#include <qm/fixtures/wait.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using qm::fixtures::wait_until;
using qm::fixtures::slurp;

namespace {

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

// Pixels of the replacing file's pure red in RGBA rows: none of the opened
// file's pages has it, and the window draws nothing of its own in it.

std::size_t replacing_pixels(const std::string& rgba)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const auto r = static_cast<unsigned char>(rgba[i]), g = static_cast<unsigned char>(rgba[i + 1]),
                   b = static_cast<unsigned char>(rgba[i + 2]);
        n += r >= 245 && g <= 10 && b <= 10;
    }
    return n;
}

std::string image_rgba(const fs::path& file)
{
    const QImage image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGBA8888);
    std::string out;
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), static_cast<std::size_t>(image.width()) * 4);
    return out;
}

} // namespace

// The page buffer's tiles are built by worker processes, and the presenter
// composes its pictures on a thread of its own, both long after the open: a
// file renamed over the opened one by then must not reach the canvas, the
// presenter window or an image export.
TEST(SourcePdfOnDisk, TilesPresenterAndImageExportDrawTheOpenedFileAfterAReplacement)
{
    qm::fixtures::TempDir dir{"source-pdf-tiles"};
    const fs::path pdf = dir.path() / "bài giảng.pdf";
    const fs::path images = dir.path() / "images";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(5)));
    ASSERT_TRUE(qm::fixtures::write_pdf(dir.path() / "other.pdf", qm::fixtures::coloured_rect()));

    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()}, {{"QM_TEST_EXPORT_IMG", images.string()}});
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) { return r.value("pages", 0) == 5; }))
        << h.stderr_text();
    fs::rename(dir.path() / "other.pdf", pdf);

    // Placed after the replacement: the buffer's first worker starts now.
    ASSERT_TRUE(h.send(R"({"act":"place","idx":0})"));
    ASSERT_TRUE(h.wait_for_stderr("[buf] trang 0 bậc 0 ->", std::chrono::seconds(120))) << h.stderr_text();
    for (int i = 0; i < 3; ++i) {
        auto r = h.send(R"({"act":"state"})");
        ASSERT_TRUE(r);
        ASSERT_FALSE(r->frame.empty());
        EXPECT_EQ(replacing_pixels(r->frame), 0u) << "the canvas shows the other file's page";
    }
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"img"})"));
    ASSERT_TRUE(wait_until([&] { return fs::exists(images / "Slide 01.png"); })) << h.stderr_text();
    const std::string exported = image_rgba(images / "Slide 01.png");
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(replacing_pixels(exported), 0u) << "the image export cut the other file's page";

    ASSERT_TRUE(h.send(R"({"act":"key","op":"f5"})"));
    ASSERT_TRUE(h.send(R"({"act":"key","op":"f6"})"));
    const fs::path current = h.commands() / "presenter_current.rgba";
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [&](const nlohmann::json& r) {
        return r["presenter"].value("open", false) && !slurp(current).empty();
    })) << h.stderr_text();
    EXPECT_EQ(replacing_pixels(slurp(current)), 0u) << "the presenter shows the other file's page";
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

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

// A slide can point past the end of its PDF (a project written elsewhere, a
// source cut short): the status line names that page, not a cache failure.
TEST(SourcePdfOnDisk, ASlidePointingPastTheEndOfItsPdfNamesTheMissingPage)
{
    qm::fixtures::TempDir dir{"source-pdf-missing"};
    const fs::path pdf = dir.path() / "three.pdf";
    const fs::path project_file = dir.path() / "deck.pdfqm";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(3)));
    const auto json = qm::test::one_page_slide_json(9, {0.7071f, 0.7071f, 0.7071f}, "three.pdf");
    ASSERT_TRUE(json) << json.error();
    ASSERT_TRUE(qm::core::save_project_file(project_file, *json, pdf, {}));

    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", project_file.string()});
    EXPECT_TRUE(h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) {
        return r.value("status", "") == "PDF page 10 is missing: the file has only 3 pages";
    })) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
