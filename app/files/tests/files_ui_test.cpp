// Saving and opening projects on the real window, offscreen, through the
// bridge: the writer thread, the archive on disk, and loading it back.
#include "qm/files/project_files.hpp"

#include "qm/core/file_names.hpp"
#include "qm/files/drafts.hpp"
#include "qm/files/rules.hpp"
#include "qm/platform/clock.hpp"
#include "qm/platform/document_lock.hpp"
#include "qm/platform/held_file.hpp"

#include "qm/core/archive.hpp"
#include "qm/core/project_json.hpp"
#include "qm/editor/editor.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/fixtures/read_file.hpp"
#include "qm/fixtures/temp_dir.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/platform/config.hpp"
#include "qm/render/service.hpp"
#include "qm/render/thumb_cache.hpp"
#include "qm/results/apply.hpp"
#include "qm/results/handlers.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui_testing/offscreen_app.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QQuickWindow>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <thread>
#include <zip.h>

namespace fs = std::filesystem;
using namespace qm;

namespace {

// The main window with the editor's handlers.
const ui::AppWindow& main_window()
{
    static bool wired = false;
    auto& window = ui_testing::window();
    if (!wired) {
        wired = true;
        editor::install_editor_handlers(window, editor::editor());
    }
    return window;
}

// A project file is read on a thread of its own: the open's result arrives
// through the event loop, which runs until it has.
void wait_for_project_open()
{
    EXPECT_TRUE(ui_testing::pump_until([] { return files::project_opens_running().load() == 0; }));
    QCoreApplication::processEvents();
}

void request_open_and_wait(const files::FilesContext& ctx)
{
    files::request_open(ctx);
    wait_for_project_open();
}

void open_document_and_wait(const files::FilesContext& ctx)
{
    files::open_document(ctx);
    wait_for_project_open();
}

// Entry names from a ZIP's central directory.
std::vector<std::string> zip_entries(const std::string& zip)
{
    std::vector<std::string> names;
    for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos && at + 46 <= zip.size();
         at = zip.find("PK\x01\x02", at + 4)) {
        const auto u16 = [&](size_t o) {
            return static_cast<size_t>(static_cast<unsigned char>(zip[at + o])) |
                   static_cast<size_t>(static_cast<unsigned char>(zip[at + o + 1])) << 8;
        };
        names.push_back(zip.substr(at + 46, u16(28)));
    }
    return names;
}

// An archive written the way the project writer does (libzip), holding the given entries.
bool write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

class ProjectFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto& window = main_window();
        i18n::set_english_ui(false);
        source = dir.path() / "deck.pdf";
        ASSERT_TRUE(fixtures::write_pdf(source, fixtures::blue_square_pages(3)).has_value());
        auto& st = shell::editor_state();
        st.pdf_path = source;
        st.project = core::new_project();
        st.project.slides.resize(3);
        for (std::uint32_t i = 0; i < 3; ++i) {
            core::add_placed_page(st.project, i, i, 10, 10, 60, 2);
            core::Mark m;
            m.kind = core::ToolKind::Arrow;
            m.pts = {{20, 80}, {70, 60}};
            core::add_mark(st.project, i, std::move(m));
        }
        st.history = core::UndoHistory{};
        st.history.revision = 3;
        files::mark_saved(0, {});
        st.after_save = nullptr;
        st.document_title = "deck.pdf";
        ctx.main_window = exports::WeakMainWindow::of(window);
        ctx.dialogs.save = [this](const files::SaveFileDialog& d) {
            asked.push_back(d);
            return std::optional<fs::path>();
        };
        window.bridge().set_status_text({});
        window.bridge().set_dialog_kind({});
        target = dir.path() / "talk.pdfqm";
        platform::config().set_override("QM_TEST_SAVE", target.string());
    }
    void TearDown() override
    {
        platform::config().remove("QM_TEST_SAVE");
        platform::config().remove("QM_TEST_OPEN");
        shell::editor_state().pdf_path.reset();
    }

    ui::AppBridge& bridge() { return main_window().bridge(); }
    std::string status() { return bridge().status_text().toStdString(); }

    void wait_for_save()
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < give_up) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (files::save_busy_flag().load() == 0 && !status().empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QCoreApplication::processEvents();
    }

    // The names in the test's folder.
    std::set<std::string> listing()
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            out.insert(e.path().filename().string());
        return out;
    }

    // The window holds the PDF it opened, and the project is saved once.
    ::testing::AssertionResult hold_source_and_save()
    {
        auto& st = shell::editor_state();
        st.source_held = platform::HeldFile::open(source);
        if (!st.source_held)
            return ::testing::AssertionFailure() << "the PDF is not held";
        files::request_save(ctx);
        wait_for_save();
        if (status() != "Đã lưu → " + target.string())
            return ::testing::AssertionFailure() << status();
        return ::testing::AssertionSuccess();
    }

    fixtures::TempDir dir;
    fs::path source, target;
    files::FilesContext ctx;
    std::vector<files::SaveFileDialog> asked;
};

} // namespace

TEST_F(ProjectFiles, SaveWritesProjectSourceAndThumbnailThenCountsAsSaved)
{
    int after = 0;
    EXPECT_TRUE(files::has_unsaved_changes());
    files::request_save(ctx, [&after] { ++after; });
    EXPECT_EQ(files::save_busy_flag().load(), 1u);
    wait_for_save();
    EXPECT_EQ(status(), "Đã lưu → " + target.string());
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(files::has_unsaved_changes());
    EXPECT_EQ(shell::editor_state().saved_revision, 3u);
    EXPECT_TRUE(asked.empty());

    const std::string zip = fixtures::slurp(target);
    auto names = zip_entries(zip);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"project.json", "source.pdf", "thumb.png"}));
    auto loaded = core::load_project_file(target, dir.path() / "out");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(fixtures::slurp(loaded->source_pdf_path), fixtures::slurp(source));
    ASSERT_GE(loaded->thumbnail.size(), 24u);
    const auto be32 = [&](size_t o) {
        return std::uint32_t{loaded->thumbnail[o]} << 24 | std::uint32_t{loaded->thumbnail[o + 1]} << 16 |
               std::uint32_t{loaded->thumbnail[o + 2]} << 8 | loaded->thumbnail[o + 3];
    };
    EXPECT_EQ(be32(16), 320u);
    EXPECT_EQ(be32(20), 180u);
    auto record = core::read_project_json(loaded->project_json);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->slides.size(), 3u);
    EXPECT_EQ(record->source_name, "deck.pdf");
}

// Two windows on one project: a save here onto the file another window saved
// since this one opened or saved it asks first; nothing is written until the
// user says overwrite, keep both (a copy beside it) or cancel.
TEST_F(ProjectFiles, ASaveOverAFileChangedOnDiskAsksFirst)
{
    struct Row {
        const char* answer;
        bool overwritten;
        const char* copy;  // the file written instead, if any
        bool after_runs;
    };
    const Row rows[] = {
        {"cancel", false, nullptr, false},
        {"discard", false, "talk (2).pdfqm", true},
        {"save", true, nullptr, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.answer);
        fs::remove(dir.path() / "talk (2).pdfqm");
        auto& st = shell::editor_state();
        ++st.history.revision;
        bridge().set_status_text({});
        files::request_save(ctx);
        wait_for_save();
        ASSERT_EQ(status(), "Đã lưu → " + target.string());

        // A save here right after its own save asks nothing.
        ++st.history.revision;
        bridge().set_status_text({});
        files::request_save(ctx);
        wait_for_save();
        ASSERT_EQ(status(), "Đã lưu → " + target.string());
        EXPECT_TRUE(bridge().dialog_kind().isEmpty());

        // Another window saves over it.
        { std::ofstream(target, std::ios::binary | std::ios::trunc) << "the other window's save"; }
        st.project.slides.at(0).marks.clear();
        ++st.history.revision;
        bridge().set_status_text({});
        int after = 0;
        files::request_save(ctx, [&after] { ++after; });
        EXPECT_EQ(bridge().dialog_kind().toStdString(), "changed-on-disk");
        EXPECT_EQ(files::save_busy_flag().load(), 0u);
        EXPECT_EQ(fixtures::slurp(target), "the other window's save");

        files::answer_changed_on_disk(ctx, r.answer);
        EXPECT_TRUE(bridge().dialog_kind().isEmpty());
        if (r.overwritten || r.copy)
            wait_for_save();
        const fs::path written = r.copy ? dir.path() / r.copy : target;
        if (r.overwritten || r.copy) {
            EXPECT_EQ(status(), "Đã lưu → " + written.string());
            auto loaded = core::load_project_file(written, dir.path() / "out");
            ASSERT_TRUE(loaded.has_value()) << loaded.error();
            EXPECT_TRUE(core::slides_equal(core::slides_from_record(*core::read_project_json(loaded->project_json)).slides,
                                           st.project.slides));
        } else {
            EXPECT_EQ(status(), "Chưa lưu: talk.pdfqm đã được lưu từ nơi khác");
            EXPECT_TRUE(files::has_unsaved_changes());
        }
        if (!r.overwritten) {
            EXPECT_EQ(fixtures::slurp(target), "the other window's save");
        }
        EXPECT_EQ(after, r.after_runs ? 1 : 0);
        EXPECT_EQ(st.after_save, nullptr);
        files::forget_seen_files();
    }

    // A project opened here is remembered as it was opened.
    files::request_save(ctx);
    wait_for_save();
    platform::config().set_override("QM_TEST_OPEN", target.string());
    files::forget_seen_files();
    request_open_and_wait(ctx);
    ASSERT_EQ(shell::editor_state().project_path, fs::absolute(target));
    { std::ofstream(target, std::ios::binary | std::ios::trunc) << "the other window's save"; }
    files::request_save(ctx);
    EXPECT_EQ(bridge().dialog_kind().toStdString(), "changed-on-disk");
    files::answer_changed_on_disk(ctx, "cancel");
    EXPECT_EQ(fixtures::slurp(target), "the other window's save");
    shell::editor_state().project_path.reset();
    shell::editor_state().document_lock.reset();
    files::forget_seen_files();
}

TEST_F(ProjectFiles, AFailedSaveLeavesThePreviousFileAndStaysUnsaved)
{
    files::request_save(ctx);
    wait_for_save();
    const std::string before = fixtures::slurp(target);
    ASSERT_FALSE(before.empty());
    shell::editor_state().history.revision = 4;
    shell::editor_state().project.slides.pop_back();
    bridge().set_status_text({});
    int after = 0;
    ctx.writer = [](const files::SaveJob& job) -> files::SaveOutcome {
        return std::unexpected("write " + job.target.string() + ": No space left on device (os error 28)");
    };
    testing::internal::CaptureStderr();
    files::request_save(ctx, [&after] { ++after; });
    wait_for_save();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status(), "Lưu thất bại: ổ đĩa đầy");
    EXPECT_NE(err.find("[ghi] Lưu: chi tiết lỗi: write "), std::string::npos) << err;
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(files::has_unsaved_changes());
    EXPECT_EQ(fixtures::slurp(target), before);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"deck.pdf", "talk.pdfqm"}));  // no temporary left behind

    // The real writer into a folder that does not exist: the previous file is untouched too.
    ctx.writer = files::write_project;
    platform::config().set_override("QM_TEST_SAVE", (dir.path() / "missing" / "x.pdfqm").string());
    bridge().set_status_text({});
    files::request_save(ctx);
    wait_for_save();
    EXPECT_EQ(status(), "Lưu thất bại: không thấy thư mục đích");
    EXPECT_EQ(fixtures::slurp(target), before);
}

// A source PDF that cannot be read (a folder now has its name, or it is gone)
// fails the save with the read's cause, not with one about the destination.
TEST_F(ProjectFiles, AnUnreadableSourceIsReportedAsARead)
{
    ctx.writer = files::write_project;
    const fs::path target = dir.path() / "talk.pdfqm";
    platform::config().set_override("QM_TEST_SAVE", target.string());
    fs::create_directories(dir.path() / "folder.pdf");
    for (const fs::path& unreadable : {dir.path() / "folder.pdf", dir.path() / "gone.pdf"}) {
        SCOPED_TRACE(unreadable.string());
        shell::editor_state().pdf_path = unreadable;
        bridge().set_status_text({});
        testing::internal::CaptureStderr();
        files::request_save(ctx);
        wait_for_save();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status(), "Lưu thất bại: không đọc được PDF nguồn");
        EXPECT_FALSE(fs::exists(target));
    }
    shell::editor_state().pdf_path = source;
    platform::config().remove("QM_TEST_SAVE");
}

TEST_F(ProjectFiles, NoSourceAndCancelledDialog)
{
    shell::editor_state().pdf_path.reset();
    testing::internal::CaptureStderr();
    files::request_save(ctx);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status(), "Lưu thất bại: không ghi được tệp");
    EXPECT_NE(err.find("chưa có PDF nguồn"), std::string::npos) << err;
    EXPECT_TRUE(files::has_unsaved_changes());

    shell::editor_state().pdf_path = source;
    platform::config().remove("QM_TEST_SAVE");
    bridge().set_status_text({});
    int after = 0;
    files::request_save(ctx, [&after] { ++after; });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Lưu dự án");
    EXPECT_EQ(asked[0].filter_name, "Quillmere");
    EXPECT_EQ(asked[0].extension, "pdfqm");
    EXPECT_EQ(asked[0].default_name, "deck.pdfqm");
    EXPECT_TRUE(status().empty());
    EXPECT_FALSE(shell::editor_state().after_save);
    EXPECT_EQ(files::save_busy_flag().load(), 0u);
}

TEST_F(ProjectFiles, OpeningASavedProjectRestoresItsSlides)
{
    files::request_save(ctx);
    wait_for_save();
    const auto saved = core::clone_slides(shell::editor_state().project);
    // Another document in the window, then the project opens over it.
    shell::editor_state().project = core::new_project();
    shell::editor_state().history.revision = 0;
    files::mark_saved(0, core::clone_slides(shell::editor_state().project));
    platform::config().set_override("QM_TEST_OPEN", target.string());
    bridge().set_status_text({});
    request_open_and_wait(ctx);
    EXPECT_EQ(status(), "Đã mở …/" + dir.path().filename().string() + "/talk.pdfqm");
    const auto& st = shell::editor_state();
    EXPECT_TRUE(core::slides_equal(st.project.slides, saved));
    EXPECT_EQ(st.history.revision, 0u);
    EXPECT_FALSE(files::has_unsaved_changes());
    EXPECT_EQ(bridge().slide_count(), 3);
    EXPECT_EQ(st.page_row_models.size(), 3u);
    ASSERT_TRUE(st.page_row_models[0]);
    EXPECT_EQ(st.page_row_models[0]->count(), 1);
    EXPECT_EQ(st.pending_document_title, "deck.pdf");
    ASSERT_TRUE(st.pdf_path);
    EXPECT_EQ(fixtures::slurp(*st.pdf_path), fixtures::slurp(source));
    EXPECT_EQ(main_window().nav().previous_slide(), 2);
}

TEST_F(ProjectFiles, AProjectWhoseSourceCannotBeReadSavesItsBytesUnchanged)
{
    // A source damaged beyond repair: the slides and marks are the user's
    // work, and saving must keep them together with the source as it was.
    const std::string damaged = std::string("%PDF-1.7\n") + std::string(3000, '\x9c') + "\n%%EOF trailing junk";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    const auto slides = core::clone_slides(shell::editor_state().project);
    files::request_save(ctx);
    wait_for_save();
    ASSERT_EQ(status(), "Đã lưu → " + target.string());
    EXPECT_FALSE(files::has_unsaved_changes());
    auto loaded = core::load_project_file(target, dir.path() / "first");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(fixtures::slurp(loaded->source_pdf_path), damaged);

    // Reopened, it shows the same slides and marks, and saving again keeps
    // the same source bytes.
    shell::editor_state().project = core::new_project();
    files::mark_saved(0, core::clone_slides(shell::editor_state().project));
    platform::config().set_override("QM_TEST_OPEN", target.string());
    request_open_and_wait(ctx);
    ASSERT_TRUE(core::slides_equal(shell::editor_state().project.slides, slides));
    ASSERT_TRUE(shell::editor_state().pdf_path);
    shell::editor_state().force_dirty = true;
    bridge().set_status_text({});
    const fs::path again = dir.path() / "again.pdfqm";
    platform::config().set_override("QM_TEST_SAVE", again.string());
    files::request_save(ctx);
    wait_for_save();
    ASSERT_EQ(status(), "Đã lưu → " + again.string());
    auto reloaded = core::load_project_file(again, dir.path() / "second");
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    EXPECT_EQ(fixtures::slurp(reloaded->source_pdf_path), damaged);
    auto record = core::read_project_json(reloaded->project_json);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->slides.size(), slides.size());
}

TEST_F(ProjectFiles, UnsavedChangesAskBeforeOpening)
{
    platform::config().set_override("QM_TEST_OPEN", target.string());
    request_open_and_wait(ctx);
    EXPECT_EQ(bridge().dialog_kind().toStdString(), "open");
    EXPECT_EQ(shell::editor_state().project.slides.size(), 3u);
}

TEST_F(ProjectFiles, NewerAndBrokenProjectsAreRefusedWithTheirTexts)
{
    const auto json = core::write_project_json(core::build_project_record(shell::editor_state().project, 1920, 1080,
                                                                          "slide", false, {}, "deck.pdf"));
    ASSERT_TRUE(json.has_value());
    std::string v2 = *json;
    const auto key = v2.find("\"version\"");
    ASSERT_NE(key, std::string::npos) << v2;
    const auto one = v2.find('1', key);
    ASSERT_NE(one, std::string::npos) << v2;
    v2[one] = '2';
    const fs::path newer = dir.path() / "newer.pdfqm";
    ASSERT_TRUE(core::save_project_file(newer, v2, source, {}).has_value());
    const fs::path broken = dir.path() / "broken.pdfqm";
    { std::ofstream(broken, std::ios::binary) << "not a zip at all"; }
    // A real archive with the PDF and a thumbnail but no project record.
    const fs::path no_record = dir.path() / "no-record.pdfqm";
    ASSERT_TRUE(write_zip(no_record, {{"source.pdf", fixtures::slurp(source)}, {"thumb.png", "\x89PNG\r\n\x1a\n"}}));

    files::mark_saved(3, core::clone_slides(shell::editor_state().project));
    struct Row {
        fs::path file;
        std::string status;
        std::string detail;
    };
    const std::vector<Row> rows{
        {newer, "Mở thất bại: tệp mới hơn phiên bản app này", "[open] chi tiết lỗi: newer file format v2"},
        {broken, "Mở thất bại: không đọc được tệp", "[open] chi tiết lỗi: "},
        {no_record, "Mở thất bại: không đọc được tệp", "[open] chi tiết lỗi: thiếu project.json: "},
        {dir.path() / "gone.pdfqm", "Không mở được " + (dir.path() / "gone.pdfqm").string() + ": tệp không tồn tại",
         "[open] chi tiết lỗi: "},
    };
    for (const auto& r : rows) {
        platform::config().set_override("QM_TEST_OPEN", r.file.string());
        testing::internal::CaptureStderr();
        open_document_and_wait(ctx);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status(), r.status) << r.file;
        EXPECT_NE(err.find(r.detail), std::string::npos) << err;
        EXPECT_EQ(shell::editor_state().project.slides.size(), 3u);
        EXPECT_EQ(shell::editor_state().pdf_path, source);
    }
}

// A project whose slide holds more marks (or placed pages) than a slide may
// is refused as an invalid file before anything of the open document
// changes; one at the bounds opens whole.
TEST_F(ProjectFiles, ASlidePastItsBoundsIsRefusedAsAnInvalidFile)
{
    const auto write = [&](const fs::path& file, std::size_t marks, std::size_t pages) {
        core::Project p = core::new_project();
        for (std::size_t i = 0; i < marks; ++i) {
            core::Mark m;
            m.kind = core::ToolKind::Rect;
            m.pts = {{10, 10}, {20, 20}};
            core::add_mark(p, 0, std::move(m));
        }
        for (std::size_t i = 0; i < pages; ++i)
            core::add_placed_page(p, 0, 0, 10, 10, 20, 1.414f);
        const auto json = core::write_project_json(core::build_project_record(p, 1920, 1080, "slide", false, {},
                                                                              "deck.pdf"));
        ASSERT_TRUE(json.has_value());
        ASSERT_TRUE(core::save_project_file(file, *json, source, {}).has_value());
    };
    const fs::path marks = dir.path() / "marks.pdfqm", pages = dir.path() / "pages.pdfqm",
                   full = dir.path() / "full.pdfqm";
    write(marks, core::max_slide_marks + 1, 0);
    write(pages, 0, core::max_slide_pages + 1);
    write(full, core::max_slide_marks, core::max_slide_pages);
    files::mark_saved(3, core::clone_slides(shell::editor_state().project));
    const auto before = core::clone_slides(shell::editor_state().project);
    for (const auto& [file, detail] : {std::pair{marks, "a slide holds more than 20000 marks"},
                                       std::pair{pages, "a slide holds more than 20000 placed pages"}}) {
        platform::config().set_override("QM_TEST_OPEN", file.string());
        testing::internal::CaptureStderr();
        open_document_and_wait(ctx);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status(), "Mở thất bại: tệp không hợp lệ") << file;
        EXPECT_NE(err.find(std::string("[open] chi tiết lỗi: ") + detail), std::string::npos) << err;
        EXPECT_TRUE(core::slides_equal(shell::editor_state().project.slides, before));
        EXPECT_EQ(shell::editor_state().pdf_path, source);
    }
    platform::config().set_override("QM_TEST_OPEN", full.string());
    open_document_and_wait(ctx);
    ASSERT_EQ(shell::editor_state().project.slides.size(), 1u);
    EXPECT_EQ(shell::editor_state().project.slides[0].marks.size(), core::max_slide_marks);
    EXPECT_EQ(shell::editor_state().project.slides[0].items.size(), core::max_slide_pages);
}

// ---- With the render service running, as in the program ----

namespace {

class WithRendering : public ProjectFiles {
protected:
    void SetUp() override
    {
        ProjectFiles::SetUp();
        const auto& window = main_window();
        static bool handlers = false;
        if (!handlers) {
            handlers = true;
            results::install_result_handlers(window, results::results_state());
        }
        pdf::sources_set(std::nullopt);
        render::RenderServiceOptions options;
        options.log = [](std::string_view) {};
        // This case's own thumbnail cache, so nothing comes from an earlier run.
        options.thumb_cache = render::make_thumb_cache(dir.path() / "cache" / "Quillmere_thumbs");
        results::CallbackContext context{QThread::currentThread(), QPointer<QQuickWindow>(&window.window()),
                                         results::results_state()};
        shell::editor_state().render = render::start_render_service(results::render_callback(context), options);
    }
    void TearDown() override
    {
        auto& st = shell::editor_state();
        if (st.render)
            render::stop_render_service(*st.render);
        st.render.reset();
        // Results already posted are applied now, not in the next case.
        QCoreApplication::processEvents();
        pdf::sources_set(std::nullopt);
        i18n::set_english_ui(false);
        ProjectFiles::TearDown();
    }

    // The newest opened document has reached the window with every page's picture.
    static bool pages_arrived(std::int64_t pages)
    {
        const auto& st = shell::editor_state();
        const auto& rs = *results::results_state();
        return st.render && rs.current_generation == render::current_generation(*st.render) && rs.has_page_rows &&
               rs.thumbnails_done >= pages;
    }
};

} // namespace

TEST_F(WithRendering, SaveAndOpenRoundTripWithPagesArriving)
{
    i18n::set_english_ui(true);
    results::open_pdf(source);
    ASSERT_TRUE(ui_testing::pump_until([] { return pages_arrived(3); }));
    const auto saved = core::clone_slides(shell::editor_state().project);

    files::request_save(ctx);
    wait_for_save();
    EXPECT_EQ(status(), "Saved → " + target.string());
    EXPECT_FALSE(files::has_unsaved_changes());
    auto names = zip_entries(fixtures::slurp(target));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"project.json", "source.pdf", "thumb.png"}));
    auto loaded = core::load_project_file(target, dir.path() / "out");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(fixtures::slurp(loaded->source_pdf_path), fixtures::slurp(source));
    ASSERT_GE(loaded->thumbnail.size(), 24u);
    EXPECT_EQ(std::vector<std::uint8_t>(loaded->thumbnail.begin(), loaded->thumbnail.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));

    // Another document in the window, then the project opens over it.
    auto& st = shell::editor_state();
    st.project = core::new_project();
    st.history.revision = 0;
    files::mark_saved(0, core::clone_slides(st.project));
    const auto generation = render::current_generation(*st.render);
    platform::config().set_override("QM_TEST_OPEN", target.string());
    request_open_and_wait(ctx);
    EXPECT_EQ(status(), "Opened …/" + dir.path().filename().string() + "/talk.pdfqm");
    ASSERT_EQ(st.project.slides.size(), 3u);
    EXPECT_TRUE(core::slides_equal(st.project.slides, saved));
    for (const auto& slide : st.project.slides) {
        ASSERT_EQ(slide.marks.size(), 1u);
        EXPECT_EQ(slide.marks[0].kind, core::ToolKind::Arrow);
    }
    EXPECT_FALSE(files::has_unsaved_changes());
    // The extracted PDF was sent to the render service, and its pages come back into the rows.
    EXPECT_EQ(render::current_generation(*st.render), generation + 1);
    ASSERT_TRUE(st.pdf_path);
    EXPECT_NE(*st.pdf_path, source);
    EXPECT_EQ(fixtures::slurp(*st.pdf_path), fixtures::slurp(source));
    ASSERT_TRUE(ui_testing::pump_until([] { return pages_arrived(3); })) << results::results_state()->thumbnails_done;
    EXPECT_EQ(bridge().page_count(), 3);
    EXPECT_EQ(bridge().pdf_page_rows()->count(), 3);
    EXPECT_EQ(bridge().slide_count(), 3);
    ASSERT_EQ(st.page_row_models.size(), 3u);
    for (const auto& rows : st.page_row_models) {
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->count(), 1);
    }
}

// ---- Drafts, locks and recovery ----

namespace {

class Drafts : public ProjectFiles {
protected:
    void SetUp() override
    {
        ProjectFiles::SetUp();
        auto& st = shell::editor_state();
        st.current_document_path = source;
        st.project_path.reset();
        st.pending_recovery.reset();
        st.kept_crash_draft.reset();
        st.document_lock.reset();
        st.recovery_offered = false;
        st.draft_revision = 0;
        drafts.main_window = ctx.main_window;
        draft = dir.path() / "deck.pdfqm.autosave";
    }
    void TearDown() override
    {
        auto& st = shell::editor_state();
        st.current_document_path.clear();
        st.project_path.reset();
        st.pending_recovery.reset();
        st.kept_crash_draft.reset();
        st.document_lock.reset();
        st.recovery_offered = false;
        ProjectFiles::TearDown();
    }

    // Runs one tick and waits for the draft it started, if any; standard error meanwhile.
    std::string tick()
    {
        testing::internal::CaptureStderr();
        files::draft_tick(drafts);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (files::save_busy_flag().load() != 0 && std::chrono::steady_clock::now() < give_up) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QCoreApplication::processEvents();
        return testing::internal::GetCapturedStderr();
    }

    // Draws a text box on the first slide, as the text tool does, and gives its id (or -1); it
    // stays open for typing.
    static int open_text_box(const ui::AppWindow& window)
    {
        editor::go_to_slide(results::ui_target(window), *editor::editor(), 0);
        window.bridge().set_tool("text");
        window.invoke_begin_tool_gesture(7, 10, 20);
        window.invoke_commit_drawn_mark();
        return window.bridge().selected_mark();
    }

    // A finished project file at `path` holding the current slides.
    void write_project_to(const fs::path& path)
    {
        auto job = files::collect_project_state(bridge(), path);
        ASSERT_TRUE(job.has_value());
        ASSERT_TRUE(files::write_project(*job).has_value());
    }

    files::DraftContext drafts;
    fs::path draft;
};

} // namespace

TEST_F(Drafts, WhereADraftGoes)
{
    EXPECT_EQ(files::autosave_path(source), draft);
    // A project's draft is not its PDF's, which may lie beside it.
    EXPECT_EQ(files::autosave_path(dir.path() / "plan.pdfqm"), dir.path() / "plan.project.pdfqm.autosave");
    EXPECT_EQ(files::autosave_path(dir.path() / "plan.pdf"), dir.path() / "plan.pdfqm.autosave");
    // Through a link: beside the file the link names.
    fs::create_directories(dir.path() / "real");
    { std::ofstream(dir.path() / "real" / "linked.pdfqm") << "x"; }
    fs::create_symlink("real/linked.pdfqm", dir.path() / "linked.pdfqm");
    EXPECT_EQ(files::autosave_path(dir.path() / "linked.pdfqm"), dir.path() / "real" / "linked.project.pdfqm.autosave");
    EXPECT_EQ(files::autosave_path("notes"), "notes.pdfqm.autosave");  // no folder: beside, no probe
    EXPECT_EQ(files::autosave_path(dir.path() / "gone" / "a.pdf"), dir.path() / "gone" / "a.pdfqm.autosave");
    EXPECT_FALSE(fs::exists(dir.path() / fmt::format(".qm_probe_{}", ::getpid())));  // the probe is cleaned up

    const auto temp = files::temp_draft_folder();
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->filename(), "Quillmere-autosave");
    // A folder that refuses the probe (one is in the way) sends the draft to the temporary folder.
    const fs::path refusing = dir.path() / "refusing";
    fs::create_directories(refusing / fmt::format(".qm_probe_{}", ::getpid()));
    EXPECT_EQ(files::autosave_path(refusing / "r.pdf"), *temp / core::temp_draft_file_name(refusing / "r.pdf"));
    // So does a draft name of 251 bytes or more.
    const fs::path long_doc = dir.path() / (std::string(236, 'n') + ".pdf");
    EXPECT_EQ(files::autosave_path(long_doc), *temp / core::temp_draft_file_name(long_doc));
    const fs::path just_short = dir.path() / (std::string(235, 'n') + ".pdf");
    EXPECT_EQ(files::autosave_path(just_short), dir.path() / (std::string(235, 'n') + ".pdfqm.autosave"));

    platform::config().set_override("QM_SETTINGS", "/x/settings.json");
    EXPECT_EQ(files::temp_draft_folder()->filename(), core::temp_draft_folder_name("/x/settings.json"));
    platform::config().remove("QM_SETTINGS");
}

// A PDF and the project made from it, in one folder and open in two windows,
// each draft on their own; a draft left under the name they once shared is
// offered to the project only when no PDF beside it can own it.
TEST_F(Drafts, APdfAndItsProjectKeepDraftsApart)
{
    const fs::path pdf = dir.path() / "plan.pdf";
    const fs::path project = dir.path() / "plan.pdfqm";
    { std::ofstream(project) << "project"; }
    const fs::path pdf_draft = files::autosave_path(pdf), project_draft = files::autosave_path(project);
    EXPECT_NE(pdf_draft, project_draft);
    EXPECT_NE(files::lock_file_for(pdf_draft), files::lock_file_for(project_draft));

    auto& st = shell::editor_state();
    struct Row {
        bool pdf_beside;
        fs::path opened;
        bool offered;
        fs::path offered_path;
    };
    const Row rows[] = {
        {false, project, true, project_draft},  // the project's, from before the names parted
        {true, project, false, {}},             // the PDF's as much as the project's: left to the PDF
        {true, pdf, true, pdf_draft},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.opened.string() + (r.pdf_beside ? " beside the PDF" : ""));
        fs::remove(pdf);
        fs::remove(project_draft);
        if (r.pdf_beside)
            std::ofstream(pdf) << "pdf";
        { std::ofstream(dir.path() / "plan.pdfqm.autosave") << "old draft"; }
        st.document_lock.reset();
        st.pending_recovery.reset();
        st.recovery_offered = false;
        bridge().set_dialog_kind({});
        st.project_path = r.opened;
        files::check_lock_and_offer_recovery(ctx.main_window, r.opened);
        EXPECT_EQ(bridge().dialog_kind() == QStringLiteral("recover"), r.offered);
        EXPECT_EQ(st.pending_recovery.has_value(), r.offered);
        if (r.offered && st.pending_recovery) {
            EXPECT_EQ(st.pending_recovery->draft_path, r.offered_path);
            EXPECT_EQ(fixtures::slurp(r.offered_path), "old draft");
        }
    }
    st.project_path.reset();
    st.pending_recovery.reset();
    st.recovery_offered = false;
    bridge().set_dialog_kind({});

    // A draft the project writes now is never offered to the PDF.
    fs::remove(dir.path() / "plan.pdfqm.autosave");
    { std::ofstream(project_draft) << "project's draft"; }
    st.document_lock.reset();
    files::check_lock_and_offer_recovery(ctx.main_window, pdf);
    EXPECT_FALSE(st.pending_recovery.has_value());
    EXPECT_EQ(fixtures::slurp(project_draft), "project's draft");
}

TEST_F(Drafts, OldDraftsAreMovedAsideUnderFreeNames)
{
    const fs::path plan = dir.path() / "plan.pdf";
    EXPECT_EQ(files::keep_old_draft(plan), files::KeepOutcome(std::nullopt));  // none there
    { std::ofstream(dir.path() / "plan.pdfqm.autosave"); }
    EXPECT_EQ(files::keep_old_draft(plan), files::KeepOutcome(std::nullopt));  // empty: left alone
    EXPECT_TRUE(fs::exists(dir.path() / "plan.pdfqm.autosave"));

    { std::ofstream(dir.path() / "plan.pdfqm.autosave") << "draft"; }
    { std::ofstream(dir.path() / "plan (nháp cũ).pdfqm") << "1"; }
    { std::ofstream(dir.path() / "plan (nháp cũ 2).pdfqm") << "2"; }
    EXPECT_EQ(files::keep_old_draft(plan), files::KeepOutcome(std::string("plan (nháp cũ 3).pdfqm")));
    EXPECT_EQ(fixtures::slurp(dir.path() / "plan (nháp cũ 3).pdfqm"), "draft");
    EXPECT_FALSE(fs::exists(dir.path() / "plan.pdfqm.autosave"));

    // A PDF opened through a link: its draft and the old draft beside the file the link names.
    fs::create_directories(dir.path() / "real");
    { std::ofstream(dir.path() / "real" / "linked.pdf") << "pdf"; }
    fs::create_symlink("real/linked.pdf", dir.path() / "linked.pdf");
    { std::ofstream(dir.path() / "real" / "linked.pdfqm.autosave") << "draft"; }
    EXPECT_EQ(files::keep_old_draft(dir.path() / "linked.pdf"), files::KeepOutcome(std::string("linked (nháp cũ).pdfqm")));
    EXPECT_EQ(fixtures::slurp(dir.path() / "real" / "linked (nháp cũ).pdfqm"), "draft");

    // English names in an English window.
    i18n::set_english_ui(true);
    { std::ofstream(dir.path() / "plan.pdfqm.autosave") << "draft"; }
    EXPECT_EQ(files::keep_old_draft(plan), files::KeepOutcome(std::string("plan (old draft).pdfqm")));
    i18n::set_english_ui(false);

    // A draft in the temporary folder is reported by the folder's name, its path on standard error.
    // (The folder is shared by every test run: the document's name is this test's own.)
    const fs::path refusing = dir.path() / "refusing";
    fs::create_directories(refusing / fmt::format(".qm_probe_{}", ::getpid()));
    const std::string stem = dir.path().filename().string();
    const fs::path document = refusing / (stem + ".pdf");
    const fs::path temp_draft = files::autosave_path(document);
    { std::ofstream(temp_draft) << "draft"; }
    testing::internal::CaptureStderr();
    EXPECT_EQ(files::keep_old_draft(document), files::KeepOutcome(std::string("thư mục tạm Quillmere-autosave")));
    const std::string err = testing::internal::GetCapturedStderr();
    const fs::path kept = temp_draft.parent_path() / (stem + " (nháp cũ).pdfqm");
    EXPECT_NE(err.find("[nháp cũ] " + kept.string()), std::string::npos) << err;
    EXPECT_EQ(fixtures::slurp(kept), "draft");
    fs::remove(kept);
}

TEST_F(Drafts, OldDraftFailuresKeepTheDraftWhereItIs)
{
    // All 999 names taken.
    const fs::path full = dir.path() / "full";
    fs::create_directories(full);
    { std::ofstream(full / "f.pdfqm.autosave") << "draft"; }
    for (int n = 1; n <= 999; ++n)
        std::ofstream(full / files::old_draft_name("f", n));
    EXPECT_EQ(files::keep_old_draft(full / "f.pdf"), files::KeepOutcome(std::unexpected("quá nhiều nháp cũ cạnh PDF")));
    EXPECT_EQ(fixtures::slurp(full / "f.pdfqm.autosave"), "draft");

    // The tenth name of a long stem would pass the longest file name: the stem
    // is cut so that it fits, and the draft moves (it stayed, and with it every
    // later draft of the document was refused).
    const std::string stem(235, 's');
    const fs::path longer = dir.path() / "long";
    fs::create_directories(longer);
    { std::ofstream(longer / (stem + ".pdfqm.autosave")) << "draft"; }
    for (int n = 1; n <= 9; ++n)
        std::ofstream(longer / files::old_draft_name(stem, n));
    const auto moved = files::keep_old_draft(longer / (stem + ".pdf"));
    ASSERT_TRUE(moved.has_value() && moved->has_value()) << (moved ? std::string() : moved.error());
    EXPECT_EQ(**moved, std::string(234, 's') + " (nháp cũ 10).pdfqm");
    EXPECT_EQ(fixtures::slurp(longer / **moved), "draft");
    EXPECT_FALSE(fs::exists(longer / (stem + ".pdfqm.autosave")));

    // A draft that cannot be looked at (a link to itself).
    const fs::path looped = dir.path() / "looped";
    fs::create_directories(looped);
    fs::create_symlink("l.pdfqm.autosave", looped / "l.pdfqm.autosave");
    testing::internal::CaptureStderr();
    EXPECT_EQ(files::keep_old_draft(looped / "l.pdf"), files::KeepOutcome(std::unexpected("không đọc được nháp")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[nháp cũ] không đọc được: "), std::string::npos);
}

TEST_F(Drafts, TheTickWritesDeletesAndWaits)
{
    // Changed since the save: a full project file at the draft path.
    std::string err = tick();
    EXPECT_NE(err.find("[M5] autosave -> " + draft.string()), std::string::npos) << err;
    auto loaded = core::load_project_file(draft, dir.path() / "out");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(core::read_project_json(loaded->project_json)->slides.size(), 3u);
    EXPECT_EQ(shell::editor_state().draft_revision, 3u);
    EXPECT_EQ(listing(), (std::set<std::string>{"deck.pdf", "deck.pdfqm.autosave", "out"}));  // no temporary left
    // It holds the PDF, which may be its owner's alone: so is the draft.
    EXPECT_EQ(fs::status(draft).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Same revision: nothing happens, even when the file went.
    fs::remove(draft);
    EXPECT_TRUE(tick().empty());
    EXPECT_FALSE(fs::exists(draft));

    // Another edit while a save runs: no draft until the save finished.
    shell::editor_state().history.revision = 4;
    files::save_busy_flag().fetch_add(1);
    files::draft_tick(drafts);
    files::save_busy_flag().fetch_sub(1);
    EXPECT_FALSE(fs::exists(draft));
    tick();
    EXPECT_TRUE(fs::exists(draft));

    // Edits that lead back to the saved slides: the draft is deleted.
    files::mark_saved(1, core::clone_slides(shell::editor_state().project));
    shell::editor_state().history.revision = 5;
    EXPECT_FALSE(files::is_dirty());
    tick();
    EXPECT_FALSE(fs::exists(draft));
    EXPECT_EQ(shell::editor_state().draft_revision, 5u);

    // No source PDF: the failure line, every tick.
    shell::editor_state().history.revision = 6;
    files::clear_saved_slides();
    shell::editor_state().pdf_path.reset();
    EXPECT_NE(tick().find("[M5] autosave FAILED: chưa có PDF nguồn"), std::string::npos);
    EXPECT_NE(tick().find("[M5] autosave FAILED: chưa có PDF nguồn"), std::string::npos);
}

TEST_F(Drafts, AFolderThatStopsTakingFilesSendsTheNextDraftToTheTemporaryFolder)
{
    EXPECT_NE(tick().find("[M5] autosave -> " + draft.string()), std::string::npos);
    // The folder then refuses new files (made read-only while open; here a probe
    // is in the way): the draft written there fails ...
    fs::create_directories(dir.path() / fmt::format(".qm_probe_{}", ::getpid()));
    drafts.writer = [](const files::SaveJob&) -> files::SaveOutcome {
        return std::unexpected(std::string("tạo .quillmere-1-1.tmp: Permission denied"));
    };
    shell::editor_state().history.revision = 4;
    EXPECT_NE(tick().find("[M5] autosave FAILED: "), std::string::npos);
    // ... and the next one is written to the temporary folder instead of failing there every minute.
    drafts.writer = files::write_project;
    const auto temp = files::temp_draft_folder();
    ASSERT_TRUE(temp);
    const fs::path moved = *temp / core::temp_draft_file_name(source);
    const std::string err = tick();
    EXPECT_NE(err.find("[M5] autosave -> " + moved.string()), std::string::npos) << err;
    EXPECT_TRUE(core::load_project_file(moved, dir.path() / "out").has_value());
    fs::remove(moved);
}

// The end asked from outside: a save or draft whose completion never ran (the
// exit runs no more events) leaves no step waiting for it; the draft holds
// the edits, and is kept; a document without edits keeps none.
TEST_F(Drafts, TheEndsStepWritesTheDraftThoughACompletionNeverRan)
{
    files::save_busy_flag().fetch_add(1);  // written, its completion still posted
    EXPECT_TRUE(files::write_draft_at_end(drafts, std::chrono::seconds(60)));
    auto loaded = core::load_project_file(draft, dir.path() / "out");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(core::read_project_json(loaded->project_json)->slides.size(), 3u);
    QCoreApplication::processEvents();

    files::mark_saved(1, core::clone_slides(shell::editor_state().project));
    shell::editor_state().history.revision = 4;
    EXPECT_FALSE(files::write_draft_at_end(drafts, std::chrono::seconds(60)));
    EXPECT_FALSE(fs::exists(draft));
    QCoreApplication::processEvents();
    EXPECT_EQ(files::save_busy_flag().load(), 0);
}

TEST_F(Drafts, AnotherWindowsLockMeansNoDraftAndNoOffer)
{
    write_project_to(draft);
    const auto folder = files::lock_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->filename(), "Quillmere-locks");
    auto other = platform::claim_lock(*files::lock_file_for(draft));
    ASSERT_TRUE(other.has_value());

    const auto before = fs::last_write_time(draft);
    shell::take_pending_status();
    files::check_lock_and_offer_recovery(ctx.main_window, source);
    EXPECT_EQ(shell::take_pending_status(), std::optional<std::string>("Đang mở ở cửa sổ khác — không ghi nháp"));
    EXPECT_TRUE(bridge().dialog_kind().isEmpty());
    EXPECT_FALSE(shell::editor_state().pending_recovery);
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(fs::last_write_time(draft), before);

    // Once the other window is gone this one takes over.
    other = std::unexpected(std::string("gone"));
    EXPECT_EQ(files::claim_document_lock(), draft);
    ASSERT_TRUE(shell::editor_state().document_lock);
    EXPECT_TRUE(shell::editor_state().document_lock->lock.held());
}

TEST_F(Drafts, OneDocumentHasOneLockHoweverItsPathIsWritten)
{
    const fs::path link = dir.path().parent_path() / (dir.path().filename().string() + "-link");
    fs::create_directory_symlink(dir.path(), link);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    // Another window holds the document opened through a link to its folder,
    // by a path relative to where it started, or through "." and "..".
    for (const fs::path& other_draft :
         {link / "deck.pdfqm.autosave", fs::path("deck.pdfqm.autosave"),
          dir.path() / "." / ".." / dir.path().filename() / "deck.pdfqm.autosave"}) {
        SCOPED_TRACE(other_draft.string());
        shell::editor_state().document_lock.reset();
        const auto file = files::lock_file_for(other_draft);
        ASSERT_TRUE(file);
        auto other = platform::claim_lock(*file);
        ASSERT_TRUE(other.has_value());
        EXPECT_EQ(files::claim_document_lock(), std::nullopt);
        other = std::unexpected(std::string("gone"));
        EXPECT_EQ(files::claim_document_lock(), draft);
    }
    fs::current_path(cwd);
    fs::remove(link);
}

TEST_F(Drafts, RecoveryRestoresTheDraftUnderTheDocumentsPath)
{
    const auto written = core::clone_slides(shell::editor_state().project);
    write_project_to(draft);
    shell::editor_state().project = core::new_project();
    shell::editor_state().history = core::UndoHistory{};
    files::mark_saved(0, core::clone_slides(shell::editor_state().project));

    files::check_lock_and_offer_recovery(ctx.main_window, source);
    EXPECT_EQ(bridge().dialog_kind().toStdString(), "recover");
    EXPECT_TRUE(shell::editor_state().recovery_offered);
    files::answer_recovery(ctx, "save");
    const auto& st = shell::editor_state();
    EXPECT_TRUE(bridge().dialog_kind().isEmpty());
    EXPECT_TRUE(core::slides_equal(st.project.slides, written));
    EXPECT_EQ(st.project_path, source);
    EXPECT_EQ(st.history.revision, 1u);
    EXPECT_TRUE(files::has_unsaved_changes());
    EXPECT_FALSE(st.recovery_offered);
    EXPECT_EQ(status(), "Đã khôi phục bản nháp — nhớ Lưu dự án");
    i18n::set_english_ui(true);
    EXPECT_EQ(i18n::translation_lookup(true, "Đã khôi phục bản nháp — nhớ Lưu dự án"),
              "Draft restored — remember to save the project");
    i18n::set_english_ui(false);
}

TEST_F(Drafts, DiscardDeletesAndLaterKeepsTheDraft)
{
    write_project_to(draft);
    files::check_lock_and_offer_recovery(ctx.main_window, source);
    files::answer_recovery(ctx, "discard");
    EXPECT_FALSE(fs::exists(draft));
    EXPECT_TRUE(bridge().dialog_kind().isEmpty());
    EXPECT_FALSE(shell::editor_state().recovery_offered);

    write_project_to(draft);
    const std::string crash = fixtures::slurp(draft);
    files::check_lock_and_offer_recovery(ctx.main_window, source);
    files::answer_recovery(ctx, "cancel");
    EXPECT_TRUE(bridge().dialog_kind().isEmpty());
    EXPECT_TRUE(shell::editor_state().recovery_offered);
    files::delete_draft_at_exit(std::chrono::milliseconds(0));
    EXPECT_EQ(fixtures::slurp(draft), crash);  // kept through the exit

    // Edits after "later": the crash draft goes aside before this run's draft is written.
    shell::editor_state().history.revision = 9;
    shell::editor_state().project.slides.pop_back();
    tick();
    EXPECT_EQ(fixtures::slurp(dir.path() / "deck (nháp cũ).pdfqm"), crash);
    EXPECT_TRUE(fs::exists(draft));
    EXPECT_NE(fixtures::slurp(draft), crash);
    EXPECT_EQ(status(), "Nháp cũ được giữ lại: deck (nháp cũ).pdfqm");
    // This run's own draft goes at the exit.
    files::delete_draft_at_exit(std::chrono::milliseconds(0));
    EXPECT_FALSE(fs::exists(draft));
}

TEST_F(Drafts, AFailedRestoreOrEditsFirstKeepTheDraftAside)
{
    { std::ofstream(draft, std::ios::binary) << "not a project"; }
    shell::editor_state().history.revision = 0;  // nothing edited since the start
    files::check_lock_and_offer_recovery(ctx.main_window, source);
    testing::internal::CaptureStderr();
    files::answer_recovery(ctx, "save");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status(), "Khôi phục thất bại: không đọc được tệp");
    EXPECT_EQ(shell::editor_state().project.slides.size(), 3u);
    // The crash draft is not lost to this run's next draft.
    shell::editor_state().history.revision = 10;
    tick();
    EXPECT_EQ(fixtures::slurp(dir.path() / "deck (nháp cũ).pdfqm"), "not a project");

    // "Restore" after the user already edited: the draft is kept aside, nothing restored.
    fs::remove(draft);
    write_project_to(draft);
    shell::editor_state().history.revision = 11;
    files::check_lock_and_offer_recovery(ctx.main_window, source);
    files::answer_recovery(ctx, "save");
    EXPECT_EQ(status(), "Đang sửa dở — nháp cũ cất cạnh PDF");
    EXPECT_TRUE(fs::exists(dir.path() / "deck (nháp cũ 2).pdfqm"));
    EXPECT_TRUE(bridge().dialog_kind().isEmpty());
    EXPECT_FALSE(shell::editor_state().pending_recovery);
}

TEST_F(Drafts, TheTimerTicksOnceAPeriodPassedOnItsClock)
{
    platform::ManualClock clock;
    int ticks = 0;
    QObject owner;
    files::start_draft_timer(&owner, std::chrono::seconds(60), [&ticks] { ++ticks; }, clock, std::chrono::milliseconds(1));
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    };
    settle();
    EXPECT_EQ(ticks, 0);
    clock.advance(std::chrono::seconds(59));
    settle();
    EXPECT_EQ(ticks, 0);
    clock.advance(std::chrono::seconds(1));
    settle();
    EXPECT_EQ(ticks, 1);
    settle();
    EXPECT_EQ(ticks, 1);
    clock.advance(std::chrono::seconds(60));
    settle();
    EXPECT_EQ(ticks, 2);
}

TEST_F(Drafts, AProjectWhoseSourceCannotBeReadKeepsItsLockDraftsAndRecovery)
{
    // The embedded PDF is damaged beyond repair; the slides and marks are the
    // user's work and must survive a crash like those of any project.
    const std::string damaged = std::string("%PDF-1.7\n") + std::string(3000, '\x9c') + "\n%%EOF trailing junk";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    files::request_save(ctx);
    wait_for_save();
    ASSERT_EQ(status(), "Đã lưu → " + target.string());
    platform::config().set_override("QM_TEST_OPEN", target.string());
    request_open_and_wait(ctx);
    auto& st = shell::editor_state();
    ASSERT_EQ(st.project_path, fs::absolute(target));
    ASSERT_TRUE(st.pdf_path);
    ASSERT_EQ(fixtures::slurp(*st.pdf_path), damaged);

    // Opening claimed the project's lock: another window is refused it.
    const fs::path project_draft = dir.path() / "talk.project.pdfqm.autosave";
    ASSERT_TRUE(st.document_lock);
    EXPECT_EQ(st.document_lock->draft_path, project_draft);
    EXPECT_TRUE(st.document_lock->lock.held());
    EXPECT_FALSE(platform::claim_lock(*files::lock_folder() / core::lock_file_name(project_draft)).has_value());

    // An edit is drafted: a whole project with the source bytes as they were.
    st.project.slides.at(1).marks.clear();
    st.history.revision = 1;
    const auto edited = core::clone_slides(st.project);
    const std::string err = tick();
    ASSERT_NE(err.find("[M5] autosave -> " + project_draft.string()), std::string::npos) << err;
    auto drafted = core::load_project_file(project_draft, dir.path() / "drafted");
    ASSERT_TRUE(drafted.has_value()) << drafted.error();
    EXPECT_EQ(fixtures::slurp(drafted->source_pdf_path), damaged);
    auto record = core::read_project_json(drafted->project_json);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(core::slides_equal(core::slides_from_record(*record).slides, edited));

    // After a crash the next run offers the draft and restores the edit.
    st.document_lock.reset();
    st.project = core::new_project();
    st.history = core::UndoHistory{};
    st.draft_revision.reset();
    files::mark_saved(0, core::clone_slides(st.project));
    files::check_lock_and_offer_recovery(ctx.main_window, fs::absolute(target));
    ASSERT_EQ(bridge().dialog_kind().toStdString(), "recover");
    files::answer_recovery(ctx, "save");
    EXPECT_EQ(status(), "Đã khôi phục bản nháp — nhớ Lưu dự án");
    EXPECT_TRUE(core::slides_equal(st.project.slides, edited));
    ASSERT_TRUE(st.pdf_path);
    EXPECT_EQ(fixtures::slurp(*st.pdf_path), damaged);
    EXPECT_TRUE(files::has_unsaved_changes());

    // Saved over the project, the draft has done its work and goes at the exit.
    bridge().set_status_text({});
    files::request_save(ctx);
    wait_for_save();
    ASSERT_EQ(status(), "Đã lưu → " + target.string());
    auto saved = core::load_project_file(target, dir.path() / "saved");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(fixtures::slurp(saved->source_pdf_path), damaged);
    EXPECT_TRUE(core::slides_equal(core::slides_from_record(*core::read_project_json(saved->project_json)).slides, edited));
    EXPECT_TRUE(fs::exists(project_draft));
    files::delete_draft_at_exit(std::chrono::milliseconds(0));
    EXPECT_FALSE(fs::exists(project_draft));
}

// After a project opens or a draft is restored, a cancel or an undo acts on
// that document alone: a page drag the document before ended with is not
// taken back into it, whatever the new history's count has reached.
TEST_F(Drafts, TheDocumentBeforeAnOpenOrARecoveryLeavesNothingToTakeBack)
{
    const auto& window = main_window();
    write_project_to(target);
    const fs::path draft_copy = dir.path() / "draft copy.pdfqm";
    write_project_to(draft_copy);
    const auto opened = core::clone_slides(shell::editor_state().project);
    for (const bool recovery : {false, true}) {
        SCOPED_TRACE(recovery ? "draft restored" : "project opened");
        auto& st = shell::editor_state();
        st.project_path.reset();
        st.pdf_path = source;
        st.pending_recovery.reset();
        st.project = core::new_project();
        st.history = core::UndoHistory{};
        editor::go_to_slide(results::ui_target(window), *editor::editor(), 0);
        // The document before: a slide, a page on it, and a drag of that page, the last step.
        window.invoke_add_slide();
        window.invoke_place_pdf_page(0);
        const int id = core::ui_id(st.project.slides.back().items.back().id);
        window.invoke_drag_start(id);
        window.invoke_move_placed_page(id, 40, 40);
        window.invoke_drag_end();
        const auto old_revision = st.history.revision;
        files::mark_saved(old_revision, core::clone_slides(st.project));
        if (recovery) {
            // Put back: the open before deleted the draft of the document it left.
            fs::copy_file(draft_copy, draft, fs::copy_options::overwrite_existing);
            files::check_lock_and_offer_recovery(ctx.main_window, source);
            ASSERT_EQ(bridge().dialog_kind().toStdString(), "recover");
            files::answer_recovery(ctx, "save");
        } else {
            platform::config().set_override("QM_TEST_OPEN", target.string());
            request_open_and_wait(ctx);
        }
        ASSERT_TRUE(core::slides_equal(st.project.slides, opened));
        // Edits of the new document until its count meets the old one's.
        int edits = 0;
        while (st.history.revision < old_revision) {
            window.invoke_add_slide();
            ++edits;
        }
        const auto edited = core::clone_slides(st.project);
        window.invoke_cancel_pending_edit();
        EXPECT_TRUE(core::slides_equal(st.project.slides, edited));
        for (int i = 0; i < edits + 1; ++i)
            window.invoke_undo();
        EXPECT_TRUE(core::slides_equal(st.project.slides, opened));
        platform::config().remove("QM_TEST_OPEN");
    }
}

// The unsaved-changes state follows the history: undo back to the saved
// slides is clean, redo away from them is not, also when the save came
// between the steps; a draft written meanwhile brings back that document.
TEST_F(Drafts, UnsavedChangesFollowUndoAndRedoAcrossASaveAndADraftBringsBackItsDocument)
{
    const auto& window = main_window();
    auto& st = shell::editor_state();
    editor::go_to_slide(results::ui_target(window), *editor::editor(), 0);
    files::mark_saved(st.history.revision, core::clone_slides(st.project));
    ASSERT_FALSE(files::has_unsaved_changes());

    const struct {
        const char* step;
        std::function<void()> act;
        bool unsaved;
    } steps[] = {
        {"add a slide", [&] { window.invoke_add_slide(); }, true},
        {"undo to the saved slides", [&] { window.invoke_undo(); }, false},
        {"redo", [&] { window.invoke_redo(); }, true},
        {"save", [&] {
             files::request_save(ctx);
             wait_for_save();
         }, false},
        {"copy a slide", [&] { window.invoke_slide_action("duplicate", 0); }, true},
        {"undo to the second save", [&] { window.invoke_undo(); }, false},
        {"undo past it", [&] { window.invoke_undo(); }, true},
        {"redo to it", [&] { window.invoke_redo(); }, false},
        {"redo past it", [&] { window.invoke_redo(); }, true},
        {"undo and take another way", [&] {
             window.invoke_undo();
             window.invoke_remove_placed_page(core::ui_id(st.project.slides[st.current_slide].items.at(0).id));
         }, true},
        {"undo to the save again", [&] { window.invoke_undo(); }, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        bridge().set_status_text({});
        s.act();
        EXPECT_EQ(files::has_unsaved_changes(), s.unsaved);
    }

    // A draft mid-history: the document it holds comes back whole.
    window.invoke_slide_action("right", 0);
    bridge().set_output_width(1280);
    bridge().set_output_height(720);
    window.invoke_rescale_marks(1280, 720);
    const auto drafted = core::clone_slides(st.project);
    ASSERT_NE(tick().find("[M5] autosave -> " + draft.string()), std::string::npos);
    window.invoke_undo();
    window.invoke_add_slide();
    bridge().set_output_width(1920);
    bridge().set_output_height(1080);
    files::check_lock_and_offer_recovery(ctx.main_window, source);
    ASSERT_EQ(bridge().dialog_kind().toStdString(), "recover");
    files::mark_saved(st.history.revision, core::clone_slides(st.project));  // nothing new since the start
    st.draft_revision = st.history.revision;
    files::answer_recovery(ctx, "save");
    EXPECT_TRUE(core::slides_equal(st.project.slides, drafted));
    EXPECT_EQ(bridge().output_width(), 1280);
    EXPECT_EQ(bridge().output_height(), 720);
    EXPECT_TRUE(files::has_unsaved_changes());
    // Nothing of the history before the restore is left to undo.
    window.invoke_undo();
    EXPECT_TRUE(core::slides_equal(st.project.slides, drafted));
    EXPECT_TRUE(files::has_unsaved_changes());
}

// The transition and the pan-and-zoom flag are saved with the project: a
// change of either is unsaved until the next save, and an open is not one.
TEST_F(ProjectFiles, ATransitionOrPanAndZoomChangeIsUnsavedUntilSaved)
{
    bridge().set_transition("slide");
    bridge().set_ken_burns(false);
    files::request_save(ctx);
    wait_for_save();
    ASSERT_FALSE(files::has_unsaved_changes());
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"transition", [&] { bridge().set_transition("cube"); }},
        {"pan and zoom", [&] { bridge().set_ken_burns(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(files::has_unsaved_changes());
        bridge().set_status_text({});
        files::request_save(ctx);
        wait_for_save();
        EXPECT_FALSE(files::has_unsaved_changes());
    }
    auto loaded = core::load_project_file(target, dir.path() / "check");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    auto record = core::read_project_json(loaded->project_json);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->transition, "cube");
    EXPECT_TRUE(record->ken_burns);
    // Opened over other settings, the project is as saved.
    bridge().set_transition("fade");
    bridge().set_ken_burns(false);
    files::mark_saved(shell::editor_state().history.revision, core::clone_slides(shell::editor_state().project));
    platform::config().set_override("QM_TEST_OPEN", target.string());
    request_open_and_wait(ctx);
    EXPECT_EQ(bridge().transition().toStdString(), "cube");
    EXPECT_FALSE(files::has_unsaved_changes());
}

// A change the slides do not show (the output size, the transition, the
// pan-and-zoom flag) is drafted as the edits are: a crash after it keeps it.
TEST_F(Drafts, ASettingsChangeIsDraftedLikeAnEdit)
{
    const auto& window = main_window();
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<bool(const core::ProjectIo&)> drafted;
    } cases[] = {
        {"output size",
         [&] {
             bridge().set_output_width(1280);
             bridge().set_output_height(720);
             window.invoke_rescale_marks(1280, 720);
         },
         [](const core::ProjectIo& r) { return r.res_w == 1280 && r.res_h == 720; }},
        {"transition", [&] { bridge().set_transition("cube"); },
         [](const core::ProjectIo& r) { return r.transition == "cube"; }},
        {"pan and zoom", [&] { bridge().set_ken_burns(true); }, [](const core::ProjectIo& r) { return r.ken_burns; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bridge().set_output_width(1920);
        bridge().set_output_height(1080);
        window.invoke_rescale_marks(1920, 1080);
        bridge().set_transition("slide");
        bridge().set_ken_burns(false);
        shell::editor_state().history.revision += 1;
        ASSERT_NE(tick().find("[M5] autosave -> "), std::string::npos);
        c.change();
        tick();
        auto loaded = core::load_project_file(draft, dir.path() / "out");
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        auto record = core::read_project_json(loaded->project_json);
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(c.drafted(*record));
    }
}

// Edits that file no undo step of their own (a nudge soon after the nudge
// before, the first text of a new box: each is part of the step before) are
// changes all the same: made right after a save, they leave the document unsaved.
TEST_F(ProjectFiles, EditsThatJoinTheStepBeforeStillCountAsChanges)
{
    const auto& window = main_window();
    auto& st = shell::editor_state();
    ASSERT_TRUE(editor::editor()->results);
    auto& results_state = *editor::editor()->results;
    const auto kept_clock = std::exchange(results_state.clock, std::make_shared<platform::ManualClock>());
    const struct {
        const char* name;
        std::function<void()> step;  // before the save
        std::function<void()> join;  // after it, in the same step
    } cases[] = {
        {"a nudge at the same instant",
         [&] { window.invoke_nudge_placed_page(core::ui_id(st.project.slides[0].items[0].id), 1, 0); },
         [&] { window.invoke_nudge_placed_page(core::ui_id(st.project.slides[0].items[0].id), 1, 0); }},
        {"the first text of a box",
         [&] {
             bridge().set_tool("text");
             window.invoke_begin_tool_gesture(7, 40, 40);
             window.invoke_commit_drawn_mark();
             bridge().set_tool("select");
         },
         [&] {
             bridge().set_edit_text("Kết luận");
             window.invoke_apply_text_style(bridge().selected_mark());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor::go_to_slide(results::ui_target(window), *editor::editor(), 0);
        c.step();
        bridge().set_status_text({});
        files::request_save(ctx);
        wait_for_save();
        ASSERT_FALSE(files::has_unsaved_changes());
        const auto steps = st.history.undo.size();
        const auto saved = core::clone_slides(st.project);
        c.join();
        EXPECT_EQ(st.history.undo.size(), steps);
        ASSERT_FALSE(core::slides_equal(st.project.slides, saved));
        EXPECT_TRUE(files::has_unsaved_changes());
    }
    results_state.clock = kept_clock;
}

// A cancel takes a page drag back without moving the history's count: after a
// save that holds the drag, the slides on screen are not the saved ones.
TEST_F(ProjectFiles, ACancelAfterASaveOfTheDragIsUnsaved)
{
    const auto& window = main_window();
    auto& st = shell::editor_state();
    const struct {
        const char* name;
        bool ended;  // the save came after the drag's release, else during the drag
    } cases[] = {{"after the release", true}, {"during the drag", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor::go_to_slide(results::ui_target(window), *editor::editor(), 0);
        const int id = core::ui_id(st.project.slides[0].items[0].id);
        const auto start = core::clone_slides(st.project);
        window.invoke_drag_start(id);
        window.invoke_move_placed_page(id, 30, 25);
        if (c.ended)
            window.invoke_drag_end();
        bridge().set_status_text({});
        files::request_save(ctx);
        wait_for_save();
        ASSERT_FALSE(files::has_unsaved_changes());
        window.invoke_cancel_pending_edit();
        if (!c.ended)
            window.invoke_drag_end();
        ASSERT_TRUE(core::slides_equal(st.project.slides, start));
        EXPECT_TRUE(files::has_unsaved_changes());
    }
}

// Text typed into a box and not applied is drafted as the window shows it, as
// an apply would write it into the box; the draft leaves the document, its
// history and the open box as they are, and a restore brings the text back.
TEST_F(Drafts, TextTypedIntoAnOpenBoxIsDraftedAsIfApplied)
{
    const auto& window = main_window();
    auto& st = shell::editor_state();
    const auto ui = results::ui_target(window);
    const int box = open_text_box(window);
    ASSERT_GE(box, 0);
    bridge().set_edit_text("Một");
    editor::editor()->flush_text_edit(ui);
    // Saved with that text, and drafted as saved.
    files::mark_saved(st.history.revision, core::clone_slides(st.project));
    st.draft_revision = st.history.revision;
    const core::Mark saved_box = st.project.slides[0].marks.back();
    ASSERT_EQ(saved_box.text, "Một");

    const auto drafted_text = [&]() -> std::string {
        auto loaded = core::load_project_file(draft, dir.path() / "out");
        if (!loaded)
            return "(no draft: " + loaded.error() + ")";
        auto record = core::read_project_json(loaded->project_json);
        if (!record || record->slides.empty() || record->slides[0].marks.empty())
            return "(no box)";
        return record->slides[0].marks.back().text;
    };
    const auto undo_steps = st.history.undo.size();
    const auto revision = st.history.revision;
    const struct {
        const char* typed;
        bool written;         // a draft is written at the tick
        const char* on_disk;  // what the draft holds after it (empty: no draft)
    } rows[] = {
        {"Một hai", true, "Một hai"},
        {"Một hai", false, "Một hai"},        // nothing new: no draft at the next tick
        {"Một hai ba", true, "Một hai ba"},   // more typed: drafted again
        {"Một", false, ""},                   // typed back to the saved text: the draft goes
        {"", false, ""},                      // an empty box text is never written
        {"Một hai", true, "Một hai"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        bridge().set_edit_text(QString::fromUtf8(r.typed));
        const std::string err = tick();
        EXPECT_EQ(err.find("[M5] autosave -> " + draft.string()) != std::string::npos, r.written) << err;
        if (*r.on_disk)
            EXPECT_EQ(drafted_text(), r.on_disk);
        else
            EXPECT_FALSE(fs::exists(draft));
        // The window is as it was: the box open with its text, no step, the mark untouched.
        EXPECT_EQ(bridge().selected_mark(), box);
        EXPECT_EQ(bridge().edit_text().toStdString(), r.typed);
        EXPECT_EQ(st.history.undo.size(), undo_steps);
        EXPECT_EQ(st.history.revision, revision);
        EXPECT_TRUE(core::mark_equal(st.project.slides[0].marks.back(), saved_box));
    }
    // Typed but not applied is unsaved: closing or opening asks first.
    EXPECT_FALSE(files::has_unsaved_changes());
    EXPECT_TRUE(files::has_unsaved_changes(files::seen_document(ctx.main_window)));

    // The draft holds the box as the apply makes it, fitted to its text.
    const std::string draft_json = core::load_project_file(draft, dir.path() / "drafted")->project_json;
    editor::editor()->flush_text_edit(ui);
    ASSERT_EQ(st.project.slides[0].marks.back().text, "Một hai");
    write_project_to(dir.path() / "applied.pdfqm");
    EXPECT_EQ(draft_json, core::load_project_file(dir.path() / "applied.pdfqm", dir.path() / "applied")->project_json);

    // A crash, then the next run restores the typed text.
    const auto applied = core::clone_slides(st.project);
    bridge().set_selected_mark(-1);
    bridge().set_edit_text({});
    st.document_lock.reset();
    st.project = core::new_project();
    st.history = core::UndoHistory{};
    st.draft_revision = 0;
    files::mark_saved(0, core::clone_slides(st.project));
    files::check_lock_and_offer_recovery(ctx.main_window, source);
    ASSERT_EQ(bridge().dialog_kind().toStdString(), "recover");
    files::answer_recovery(ctx, "save");
    EXPECT_EQ(status(), "Đã khôi phục bản nháp — nhớ Lưu dự án");
    EXPECT_TRUE(core::slides_equal(st.project.slides, applied));
}

// The draft an end asked from outside writes (logout, Ctrl+C) takes the typed
// text as the minute's draft does, and keeps the draft for the next start.
TEST_F(Drafts, TheEndsDraftTakesTypedTextAsIfApplied)
{
    const auto& window = main_window();
    auto& st = shell::editor_state();
    const int box = open_text_box(window);
    ASSERT_GE(box, 0);
    files::mark_saved(st.history.revision, core::clone_slides(st.project));
    st.draft_revision = st.history.revision;
    bridge().set_edit_text("Gõ dở");
    const auto steps = st.history.undo.size();
    EXPECT_TRUE(files::write_draft_at_end(drafts, std::chrono::seconds(60)));
    auto loaded = core::load_project_file(draft, dir.path() / "out");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const auto record = core::read_project_json(loaded->project_json);
    ASSERT_TRUE(record && !record->slides.empty() && !record->slides[0].marks.empty());
    EXPECT_EQ(record->slides[0].marks.back().text, "Gõ dở");
    EXPECT_EQ(st.project.slides[0].marks.back().text, "");
    EXPECT_EQ(st.history.undo.size(), steps);
    EXPECT_EQ(bridge().selected_mark(), box);
    EXPECT_EQ(bridge().edit_text().toStdString(), "Gõ dở");
    QCoreApplication::processEvents();
}

// "Restore" while the user has typed into a box since the start: the typed
// text is a change, so the draft goes aside and the text stays in its box.
TEST_F(Drafts, RestoreAfterTypingKeepsTheDraftAsideAndTheText)
{
    const auto& window = main_window();
    auto& st = shell::editor_state();
    write_project_to(draft);
    const std::string crash = fixtures::slurp(draft);
    ASSERT_GE(open_text_box(window), 0);
    files::mark_saved(st.history.revision, core::clone_slides(st.project));
    st.draft_revision = st.history.revision;
    files::check_lock_and_offer_recovery(ctx.main_window, source);
    ASSERT_EQ(bridge().dialog_kind().toStdString(), "recover");
    bridge().set_edit_text("Đang gõ");
    files::answer_recovery(ctx, "save");
    EXPECT_EQ(status(), "Đang sửa dở — nháp cũ cất cạnh PDF");
    EXPECT_EQ(fixtures::slurp(dir.path() / "deck (nháp cũ).pdfqm"), crash);
    EXPECT_EQ(bridge().edit_text().toStdString(), "Đang gõ");
    EXPECT_EQ(st.project.slides[0].marks.back().text, "");
    EXPECT_FALSE(st.pending_recovery);
}

// A window refused the lock takes it over once the window that held it ended:
// a draft that window left (it crashed) is kept, never written over or
// deleted by the window that takes over.
TEST_F(Drafts, ADraftLeftByTheWindowThatHeldTheLockIsKept)
{
    auto& st = shell::editor_state();
    const fs::path aside = dir.path() / "deck (nháp cũ).pdfqm";
    const struct {
        const char* then;
        std::function<void()> act;
        bool left_in_place;  // else moved aside, beside the PDF
    } rows[] = {
        {"closed without an edit", [] { files::delete_draft_at_exit(std::chrono::milliseconds(0)); }, true},
        {"edits led back to the saved slides",
         [&] {
             files::mark_saved(1, core::clone_slides(st.project));
             st.history.revision = 7;
             tick();
             files::delete_draft_at_exit(std::chrono::milliseconds(0));
         },
         false},
        {"edited",
         [&] {
             st.history.revision = 8;
             EXPECT_NE(tick().find("[M5] autosave -> " + draft.string()), std::string::npos);
         },
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.then);
        fs::remove(draft);
        fs::remove(aside);
        st.document_lock.reset();
        st.kept_crash_draft.reset();
        st.lock_refused_draft.reset();
        st.recovery_offered = false;
        files::mark_saved(0, {});
        bridge().set_status_text({});
        write_project_to(draft);
        const std::string crash = fixtures::slurp(draft);
        auto other = platform::claim_lock(*files::lock_file_for(draft));
        ASSERT_TRUE(other.has_value());
        shell::take_pending_status();
        files::check_lock_and_offer_recovery(ctx.main_window, source);
        ASSERT_FALSE(st.pending_recovery);
        other = std::unexpected(std::string("crashed"));  // the kernel lets its lock go
        r.act();
        if (r.left_in_place) {
            EXPECT_EQ(fixtures::slurp(draft), crash);
            EXPECT_FALSE(fs::exists(aside));
        } else {
            EXPECT_EQ(fixtures::slurp(aside), crash);
            EXPECT_EQ(status(), "Nháp cũ được giữ lại: deck (nháp cũ).pdfqm");
        }
    }
}

// The window holds the PDF it opened, so a file renamed over its name changes
// nothing; but a PDF cut short or written again in place (as some editors,
// generators and sync tools do) no longer holds the pages the slides were
// made on. A save and a draft are refused with that reason, write nothing, and
// the project and the draft written before keep their bytes.
TEST_F(Drafts, ASourceWrittenInPlaceSinceItOpenedIsNeitherSavedNorDrafted)
{
    auto& st = shell::editor_state();
    ASSERT_TRUE(hold_source_and_save());
    st.project.slides.at(0).marks.clear();
    ++st.history.revision;
    ASSERT_NE(tick().find("[M5] autosave -> " + draft.string()), std::string::npos);
    const std::string saved = fixtures::slurp(target), drafted = fixtures::slurp(draft);
    const auto names = listing();

    fs::resize_file(source, 1000);
    st.project.slides.at(1).marks.clear();
    ++st.history.revision;
    bridge().set_status_text({});
    testing::internal::CaptureStderr();
    files::request_save(ctx);
    wait_for_save();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status(), "Lưu thất bại: PDF nguồn đã thay đổi trên đĩa kể từ khi mở");
    EXPECT_NE(err.find("[ghi] Lưu: chi tiết lỗi: PDF nguồn đã thay đổi trên đĩa kể từ khi mở"), std::string::npos)
        << err;
    EXPECT_TRUE(files::has_unsaved_changes());
    EXPECT_NE(tick().find("[M5] autosave FAILED: PDF nguồn đã thay đổi trên đĩa kể từ khi mở"), std::string::npos);
    EXPECT_EQ(fixtures::slurp(target), saved);
    EXPECT_EQ(fixtures::slurp(draft), drafted);
    EXPECT_EQ(listing(), names);  // nothing else was written either

    i18n::set_english_ui(true);
    files::request_save(ctx);
    wait_for_save();
    EXPECT_EQ(status(), "Save failed: the source PDF changed on disk since it was opened");
    i18n::set_english_ui(false);
    st.source_held.reset();
}

// Written in place while the save runs, after the window looked: the archive
// made from it is not published, and the project keeps its bytes.
TEST_F(ProjectFiles, ASourceWrittenInPlaceWhileSavingLeavesTheProjectAsItWas)
{
    auto& st = shell::editor_state();
    ASSERT_TRUE(hold_source_and_save());
    const std::string saved = fixtures::slurp(target);

    ctx.writer = [this](const files::SaveJob& job) {
        std::ofstream(source, std::ios::binary | std::ios::app) << "\n% appended by another program\n";
        return files::write_project(job);
    };
    st.project.slides.at(0).marks.clear();
    ++st.history.revision;
    bridge().set_status_text({});
    testing::internal::CaptureStderr();
    files::request_save(ctx);
    wait_for_save();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status(), "Lưu thất bại: PDF nguồn đã thay đổi trên đĩa kể từ khi mở");
    EXPECT_EQ(fixtures::slurp(target), saved);
    EXPECT_EQ(listing(), (std::set<std::string>{"deck.pdf", "talk.pdfqm"}));
    st.source_held.reset();
}

// A pipe (or, for root, a device such as /dev/full) under the project's name
// is not replaced by a regular file, and the save does not say it worked.
TEST_F(ProjectFiles, ASaveOntoAFifoIsRefusedAndTheFifoStays)
{
    const fs::path fifo = dir.path() / "pipe.pdfqm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    platform::config().set_override("QM_TEST_SAVE", fifo.string());
    testing::internal::CaptureStderr();
    files::request_save(ctx);
    wait_for_save();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status(), "Lưu thất bại: không ghi được tệp");
    EXPECT_TRUE(files::has_unsaved_changes());
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(listing(), (std::set<std::string>{"deck.pdf", "pipe.pdfqm"}));
}

// The archive is read and its PDF extracted on a thread of its own: the open
// returns at once with "Opening …", and the project replaces the document when
// its result arrives.
TEST_F(ProjectFiles, AProjectIsReadOffTheWindowsThread)
{
    files::request_save(ctx);
    wait_for_save();
    const auto saved = core::clone_slides(shell::editor_state().project);
    auto& st = shell::editor_state();
    st.project = core::new_project();
    st.history.revision = 0;
    files::mark_saved(0, core::clone_slides(st.project));
    platform::config().set_override("QM_TEST_OPEN", target.string());
    bridge().set_status_text({});
    const std::string shown = "…/" + dir.path().filename().string() + "/talk.pdfqm";

    files::request_open(ctx);
    EXPECT_EQ(status(), "Đang mở " + shown + "…");
    EXPECT_EQ(st.project.slides.size(), 1u);  // nothing of the project yet: its result is still to come
    EXPECT_EQ(st.pdf_path, source);
    wait_for_project_open();
    EXPECT_EQ(status(), "Đã mở " + shown);
    EXPECT_TRUE(core::slides_equal(st.project.slides, saved));

    // Edited while it was read: the unsaved-changes question comes first,
    // and the project read is not shown over the edit.
    st.project = core::new_project();
    st.history.revision = 0;
    files::mark_saved(0, core::clone_slides(st.project));
    const fs::path shown_pdf = *st.pdf_path;
    files::request_open(ctx);
    main_window().invoke_add_slide();
    ASSERT_EQ(st.project.slides.size(), 2u);
    wait_for_project_open();
    EXPECT_EQ(bridge().dialog_kind().toStdString(), "open");
    EXPECT_EQ(st.project.slides.size(), 2u);
    EXPECT_EQ(st.pdf_path, shown_pdf);
    EXPECT_EQ(st.path_to_open, target);
    bridge().set_dialog_kind({});
    st.path_to_open.reset();
    st.project_path.reset();
    st.document_lock.reset();
}
