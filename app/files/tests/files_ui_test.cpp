// Saving and opening projects on the real window, offscreen, through the
// bridge: the writer thread, the archive on disk, and loading it back.
#include "qm/files/project_files.hpp"

#include "qm/core/archive.hpp"
#include "qm/core/project_json.hpp"
#include "qm/editor/editor.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/fixtures/temp_dir.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/platform/config.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace qm;

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

QApplication* the_app = nullptr;
ui::AppWindow* the_window = nullptr;

const ui::AppWindow& main_window()
{
    static int argc = 3;
    static char a0[] = "files_tests", a1[] = "-platform", a2[] = "offscreen";
    static char* argv[] = {a0, a1, a2, nullptr};
    if (!the_app)
        the_app = new QApplication(argc, argv);
    if (!the_window) {
        the_window = new ui::AppWindow(*ui::AppWindow::create());
        editor::install_editor_handlers(*the_window, editor::editor());
    }
    return *the_window;
}

class UiEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete the_window;
        the_window = nullptr;
        if (the_app) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete the_app;
            the_app = nullptr;
        }
    }
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

std::string read_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

class ProjectFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto& window = main_window();
        i18n::set_english_ui(false);
        source = dir.path() / "deck.pdf";
        std::vector<fixtures::PageSpec> pages(3);
        for (auto& p : pages) p.content = "0 0 1 rg 50 50 300 300 re f";
        ASSERT_TRUE(fixtures::write_pdf(source, fixtures::build_pdf(pages)).has_value());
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

    const std::string zip = read_bytes(target);
    auto names = zip_entries(zip);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"project.json", "source.pdf", "thumb.png"}));
    auto loaded = core::load_project_file(target, dir.path() / "out");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(read_bytes(loaded->source_pdf_path), read_bytes(source));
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

TEST_F(ProjectFiles, AFailedSaveLeavesThePreviousFileAndStaysUnsaved)
{
    files::request_save(ctx);
    wait_for_save();
    const std::string before = read_bytes(target);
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
    EXPECT_EQ(read_bytes(target), before);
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
    EXPECT_EQ(read_bytes(target), before);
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
    files::request_open(ctx);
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
    EXPECT_EQ(read_bytes(*st.pdf_path), read_bytes(source));
    EXPECT_EQ(main_window().nav().previous_slide(), 2);
}

TEST_F(ProjectFiles, UnsavedChangesAskBeforeOpening)
{
    platform::config().set_override("QM_TEST_OPEN", target.string());
    files::request_open(ctx);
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

    files::mark_saved(3, core::clone_slides(shell::editor_state().project));
    struct Row {
        fs::path file;
        std::string status;
        std::string detail;
    };
    const std::vector<Row> rows{
        {newer, "Mở thất bại: tệp mới hơn phiên bản app này", "[open] chi tiết lỗi: newer file format v2"},
        {broken, "Mở thất bại: không đọc được tệp", "[open] chi tiết lỗi: "},
    };
    for (const auto& r : rows) {
        platform::config().set_override("QM_TEST_OPEN", r.file.string());
        testing::internal::CaptureStderr();
        files::open_document(ctx);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status(), r.status) << r.file;
        EXPECT_NE(err.find(r.detail), std::string::npos) << err;
        EXPECT_EQ(shell::editor_state().project.slides.size(), 3u);
        EXPECT_EQ(shell::editor_state().pdf_path, source);
    }
}
