// The action dispatcher on the real window, offscreen: every id with its
// dialogs recorded, and the exports: run-action → 60 ms timer → dispatcher →
// export thread → status line.
#include "qm/app/actions.hpp"

#include "qm/export/stop.hpp"
#include "qm/exports/jobs.hpp"
#include "qm/exports/stop.hpp"

#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/fixtures/temp_dir.hpp"
#include "qm/fixtures/wait.hpp"
#include "qm/files/project_files.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/held_file.hpp"
#include "qm/platform/memory.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <QFileDialog>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace qm;

namespace {

const ui::AppWindow& main_window() { return ui_testing::window(); }

// Three slides, each with a placed page and a mark.
core::Project three_slides()
{
    core::Project p;
    p.slides.resize(3);
    for (std::size_t i = 0; i < 3; ++i) {
        core::PlacedPage page;
        // Slide i shows page i, counted from zero, so pages 0 to 2 are used and the PDF written in
        // SetUp needs at least three pages.
        page.page = static_cast<uint32_t>(i);
        page.x = 10;
        page.y = 10;
        page.w = 60;
        page.aspect = 2;
        p.slides[i].items.push_back(page);
        core::Mark m;
        m.kind = core::ToolKind::Arrow;
        m.pts = {{20, 80}, {70, 60}};
        m.arrows = 1;
        p.slides[i].marks.push_back(m);
    }
    return p;
}

// Shared fixture for the export tests: a three-page source, the slides above in the process-wide
// editor state, and switches that name the output folders so that image exports run without a
// dialog. Status changes of the main window are gathered in `statuses` in the order they come, and
// most tests compare that list with the texts they expect. The window, the editor state and the
// configuration outlive a test, so whatever a test changes there has to be put back or set anew by
// SetUp.
class ExportActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto& window = main_window();
        // The expected texts are the Vietnamese ones, and a test may have left the interface in
        // English, so the language is set before each test.
        i18n::set_english_ui(false);
        source = dir.path() / "deck.pdf";
        ASSERT_TRUE(fixtures::write_pdf(source, fixtures::blue_square_pages(3)).has_value());
        auto& editor = shell::editor_state();
        editor.pdf_path = source;
        editor.project = three_slides();
        folder = dir.path() / "img";
        platform::config().set_override("QM_TEST_EXPORT_IMG", folder.string());
        platform::config().set_override("QM_TEST_EXPORT_USB", (dir.path() / "usb").string());
        ctx = app::make_action_context(window);
        // Stands in for the folder dialog and answers as if cancelled. A test that reaches it
        // unexpectedly exports nothing and shows up in `dialogs`.
        ctx->choose_folder = [this](const std::string&) {
            ++dialogs;
            return std::optional<fs::path>();
        };
        // A small picture size keeps the real exports quick; LowMemoryFailsCleanly raises it again
        // for itself.
        window.bridge().set_output_width(640);
        window.bridge().set_output_height(360);
        // Emptied before the signal is connected, so this change is not recorded and `statuses`
        // starts empty.
        window.bridge().set_status_text({});
        // The lambda holds `this` and the connection has no receiver object that would end it, so
        // the handle is kept for TearDown to disconnect by hand.
        connection = QObject::connect(&window.bridge(), &ui::AppBridge::status_text_changed, [this] {
            statuses.push_back(main_window().bridge().status_text().toStdString());
        });
    }
    void TearDown() override
    {
        // First of all, because the bridge lives on after the fixture: a later status change would
        // otherwise call into a destroyed test.
        QObject::disconnect(connection);
        // An empty function takes out the probe that LowMemoryFailsCleanly installs, so its zero
        // does not reach the next test.
        platform::install_memory_probe({});
        platform::config().remove("QM_TEST_EXPORT_IMG");
        platform::config().remove("QM_TEST_EXPORT_USB");
        // SetUp does not set this switch or the PDF one below; single tests do, and removing them
        // here spares those tests their own clean-up.
        platform::config().remove("QM_TEST_EXPORT_MP4");
        platform::config().remove("QM_TEST_EXPORT_PDF");
        shell::editor_state().pdf_path.reset();
    }

    // The folder "out", made, into which the PDF export writes "deck.pdf" and
    // the video export "v.mp4" without a dialog.
    fs::path export_files_into_out()
    {
        const fs::path out = dir.path() / "out";
        fs::create_directories(out);
        platform::config().set_override("QM_TEST_EXPORT_PDF", (out / "deck.pdf").string());
        platform::config().set_override("QM_TEST_EXPORT_MP4", (out / "v.mp4").string());
        return out;
    }

    // The real exports, each calling `hook` once its output is all written,
    // right before it publishes; the context goes with the test.
    void export_with(const exports::BeforePublish& hook)
    {
        // The hook is captured by value, so the argument may go once this returns. What the hook
        // itself refers to must still live until the export has ended, since it is called on the
        // export thread.
        ctx->image_exporter = [hook](const exports::ImageExportJob& job, const exports::ProgressFn& progress) {
            return exports::run_image_export_with(job, progress, hook);
        };
        ctx->pdf_exporter = [hook](const exports::PdfExportJob& job) { return exports::run_pdf_export_with(job, hook); };
        ctx->mp4_exporter = [hook](const exports::Mp4ExportJob& job, const exports::StageProgressFn& progress) {
            return exports::run_mp4_export_with(job, progress, hook);
        };
    }

    // Runs the event loop until the export has ended and its result arrived.
    void wait_for_export_end()
    {
        // The bound only ends a hang. Running into it is not reported here; the caller's checks on
        // the statuses or the flag then fail.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < give_up) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The flag alone is not enough, as the result text reaches the window through the
            // event loop. The last status must also have stopped being a running one: "Đang xuất
            // PNG… 100%" keeps the loop going, "Đã xuất 3 slide → img" ends it. The busy notice
            // contains "Đang xuất" too, so a wait begun after a refusal does not end on that
            // notice.
            if (exports::export_busy_flag().load() == 0 && !statuses.empty() &&
                statuses.back().find("Đang xuất") == std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One more round for tasks that were posted together with the result.
        QCoreApplication::processEvents();
    }

    // Declared first and so destroyed last, after the context and its exporters.
    fixtures::TempDir dir;
    fs::path source, folder;
    // Shared, because run-action keeps the context until its timer fires; dispatch_action takes it
    // by reference and acts at once.
    std::shared_ptr<app::ActionContext> ctx;
    std::vector<std::string> statuses;
    QMetaObject::Connection connection;
    // How often the folder dialog was asked for; 0 shows that the switch was used instead.
    int dialogs = 0;
};

} // namespace

TEST_F(ExportActions, ImagesShowProgressThenTheResult)
{
    // Started before the action, since the first log line is written as soon as the export starts,
    // and read once the export has ended.
    testing::internal::CaptureStderr();
    app::handle_run_action(ctx, "img");
    EXPECT_TRUE(statuses.empty());  // nothing runs inside the callback
    wait_for_export_end();
    const std::string err = testing::internal::GetCapturedStderr();
    // Three slides count as six steps, two for each slide, and the percentage is cut, not rounded:
    // 1 of 6 is 16.67 and shows 16%, 4 of 6 shows 66%, 5 of 6 shows 83%. The whole list is
    // compared, so a repeated or missing step fails too.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Đang xuất PNG… 0%", "Đang xuất PNG… 16%", "Đang xuất PNG… 33%",
                                                  "Đang xuất PNG… 50%", "Đang xuất PNG… 66%", "Đang xuất PNG… 83%",
                                                  "Đang xuất PNG… 100%", "Đã xuất 3 slide → img"}));
    EXPECT_NE(err.find("[M5] Đang xuất PNG… 0%\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[M5] export images: Ok(3)\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(folder / "Slide 03.png"));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(exports::export_busy_flag().load(), 0);
}

TEST_F(ExportActions, UsbShowsJpgAndWritesNumberedJpegs)
{
    // Goes straight to the dispatcher, without the run-action timer, so the export has been
    // started when this returns.
    app::dispatch_action(*ctx, "usb");
    wait_for_export_end();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), "Đang xuất JPG… 0%");
    EXPECT_EQ(statuses.back(), "Đã xuất 3 slide → usb");
    // The TV names are bare two-digit numbers, where the "img" action writes "Slide 03.png".
    EXPECT_TRUE(fs::exists(dir.path() / "usb" / "01.jpg"));
    EXPECT_TRUE(fs::exists(dir.path() / "usb" / "03.jpg"));
}

TEST_F(ExportActions, BusyExportIsRefusedWithoutAThread)
{
    int runs = 0;
    ctx->image_exporter = [&runs](const exports::ImageExportJob&, const exports::ProgressFn&) {
        ++runs;
        return exports::ExportOutcome(0);
    };
    {
        // Taking the claim makes the process look busy without a real export. It is given back at
        // the end of this block, which is why the flag is 0 below and the second dispatch gets
        // through.
        auto running = exports::ExportBusyClaim::take();
        app::dispatch_action(*ctx, "img");
        QCoreApplication::processEvents();
        EXPECT_EQ(statuses, (std::vector<std::string>{"Đang xuất — đợi xong rồi xuất tiếp"}));
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(exports::export_busy_flag().load(), 0);
    // Once the first has ended, the next one starts.
    app::dispatch_action(*ctx, "img");
    // The busy notice is still the last status here, so this wait lasts until the new export's
    // result replaces it.
    wait_for_export_end();
    EXPECT_EQ(runs, 1);
}

// The running export's progress comes many times a second: it must not hide
// the notice of a refused second export before the notice can be read.
TEST_F(ExportActions, TheBusyNoticeKeepsTheStatusLineForItsTicksBeforeTheProgressTakesItBack)
{
    // Two counters keep the threads in step: the test raises `step` to let the exporter report
    // progress i, and the exporter raises `done` once it has reported it. Both are atomic because
    // they are shared between the export thread and this one.
    std::atomic<int> step{0}, done{0};
    ctx->image_exporter = [&](const exports::ImageExportJob&, const exports::ProgressFn& progress) {
        for (int i = 1; i <= 3; ++i) {
            while (step.load() < i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Out of a total of 4, so step 1 reads 25%, step 2 would read 50% and step 3 reads
            // 75%.
            progress(static_cast<std::uint64_t>(i), 4);
            // Set after the progress call and not before: when the test sees `done` reach i, the
            // progress is already posted and one round of the event loop delivers it.
            done = i;
        }
        // Keeps the export running after its last progress, so the flag stays taken and the result
        // cannot replace the text under test.
        while (step.load() < 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return exports::ExportOutcome(3);
    };
    auto& bridge = main_window().bridge();
    const auto progress_shown = [&](int i) {
        // Lets the exporter go on to progress i, waits until it was reported, handles the posted
        // task and returns what the status line then shows. The wait itself handles no events, so
        // the text cannot change before the processEvents below.
        step = i;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (done.load() < i && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::processEvents();  // the posted progress
        return bridge.status_text().toStdString();
    };
    app::dispatch_action(*ctx, "img");
    EXPECT_EQ(progress_shown(1), "Đang xuất PNG… 25%");
    app::dispatch_action(*ctx, "img");  // refused: one runs
    EXPECT_EQ(bridge.status_text().toStdString(), "Đang xuất — đợi xong rồi xuất tiếp");
    // The age is set by hand instead of waiting for real ticks. One tick short of the limit the
    // notice stays and the 50% of step 2 is dropped; at the limit the next progress, 75%, takes
    // the line back.
    bridge.set_status_age_ticks(exports::k_busy_notice_ticks - 1);
    EXPECT_EQ(progress_shown(2), "Đang xuất — đợi xong rồi xuất tiếp");
    bridge.set_status_age_ticks(exports::k_busy_notice_ticks);
    EXPECT_EQ(progress_shown(3), "Đang xuất PNG… 75%");
    // Releases the exporter's last wait, so that it returns 3 and the result can arrive.
    step = 4;
    wait_for_export_end();
    EXPECT_EQ(statuses.back(), "Đã xuất 3 slide → img");
}

TEST_F(ExportActions, ThrowingJobReportsFailureAndFreesTheFlag)
{
    // The return type has to be written out: the body only throws, so it would be deduced as void
    // and not fit the exporter.
    ctx->image_exporter = [](const exports::ImageExportJob&, const exports::ProgressFn&) -> exports::ExportOutcome {
        throw std::runtime_error("boom \"quoted\"");
    };
    testing::internal::CaptureStderr();
    app::dispatch_action(*ctx, "img");
    wait_for_export_end();
    const std::string err = testing::internal::GetCapturedStderr();
    // The window gets a general reason; the exception's own text goes to the log alone.
    EXPECT_EQ(statuses.back(), "Xuất thất bại: không ghi được tệp");
    // The log shows the error as a quoted string, so the quotes inside it are escaped. The job's
    // name is put before the exception's text, which gives "export images: boom" and then the
    // escaped word.
    EXPECT_NE(err.find("[M5] export images: Err(\"export images: boom \\\"quoted\\\"\")"), std::string::npos) << err;
    EXPECT_EQ(exports::export_busy_flag().load(), 0);
}

TEST_F(ExportActions, LowMemoryFailsCleanly)
{
    // A probe that reports zero makes the memory check fail whatever the machine has free.
    // TearDown takes it out again.
    platform::install_memory_probe([] { return std::optional<uint64_t>(0); });
    main_window().bridge().set_output_width(1920);
    main_window().bridge().set_output_height(1080);
    app::dispatch_action(*ctx, "img");
    wait_for_export_end();
    EXPECT_EQ(statuses.back(), "Xuất thất bại: không đủ bộ nhớ");
    EXPECT_FALSE(fs::exists(folder / "Slide 01.png"));
}

TEST_F(ExportActions, ClosedWindowGetsNoTextButTheLineIsWritten)
{
    // On the heap, so that the test can destroy the window at a chosen moment while its export
    // runs. The slides and the source come from the shared editor state, so this window exports
    // the same three slides.
    auto other = new ui::AppWindow(*ui::AppWindow::create());
    auto other_ctx = app::make_action_context(*other);
    testing::internal::CaptureStderr();
    app::dispatch_action(*other_ctx, "img");
    delete other;  // before any progress or result task runs
    // wait_for_export_end does not fit here: it waits for a status of the main window, and none is
    // expected. The busy flag is watched instead.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (exports::export_busy_flag().load() != 0 && std::chrono::steady_clock::now() < give_up) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Runs the tasks still posted for the closed window while stderr is captured, so their log
    // line is caught and a write to the main window would show in `statuses`.
    QCoreApplication::processEvents();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[M5] export images: Ok(3)"), std::string::npos) << err;
    EXPECT_TRUE(statuses.empty());  // the main window saw nothing
}

TEST_F(ExportActions, NoPdfAndCancelledDialog)
{
    shell::editor_state().pdf_path.reset();
    app::dispatch_action(*ctx, "img");
    app::dispatch_action(*ctx, "save");
    app::dispatch_action(*ctx, "some-other-id");
    // The check for a source comes before the id is looked at: without a PDF even an unknown id
    // gets the export text, and "save" has a text of its own. With a PDF, further down, the
    // unknown id is silent.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Chưa có trang PDF nào để xuất", "Chưa có trang PDF nào để lưu",
                                                  "Chưa có trang PDF nào để xuất"}));
    statuses.clear();
    shell::editor_state().pdf_path = source;
    // Without the switch the export asks for a folder, and the fixture's stub answers with a
    // cancel.
    platform::config().remove("QM_TEST_EXPORT_IMG");
    app::dispatch_action(*ctx, "img");  // the dialog is cancelled
    app::dispatch_action(*ctx, "some-other-id");
    QCoreApplication::processEvents();
    // One dialog, for "img"; the unknown id asked for nothing.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(exports::export_busy_flag().load(), 0);
}

// Four slides of 640 × 360 into "v.mp4": 360 frames.
TEST_F(ExportActions, Mp4ShowsEachBuiltSlideThenTheFrameCount)
{
    // A copy of the first slide is added to the fixture's three, which makes the four slides
    // counted in the texts below.
    shell::editor_state().project.slides.push_back(core::clone_slides(shell::editor_state().project).front());
    const auto out = dir.path() / "v.mp4";
    platform::config().set_override("QM_TEST_EXPORT_MP4", out.string());
    testing::internal::CaptureStderr();
    app::handle_run_action(ctx, "mp4");
    wait_for_export_end();
    const std::string err = testing::internal::GetCapturedStderr();
    // The first text comes at the start, before a slide is built, then one for each built slide,
    // 1/4 to 4/4. The number in the result counts frames, where the image exports count slides.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Đang xuất MP4…", "Đang xuất MP4… dựng slide 1/4",
                                                  "Đang xuất MP4… dựng slide 2/4", "Đang xuất MP4… dựng slide 3/4",
                                                  "Đang xuất MP4… dựng slide 4/4", "Đã xuất MP4 (360 khung) → v.mp4"}));
    EXPECT_NE(err.find("[M8] export mp4: Ok(360)\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_EQ(exports::export_busy_flag().load(), 0);
}

TEST_F(ExportActions, PdfShowsItsStartAndTheFileName)
{
    fs::create_directories(dir.path() / "out");
    const auto out = dir.path() / "out" / "deck.pdf";
    platform::config().set_override("QM_TEST_EXPORT_PDF", out.string());
    testing::internal::CaptureStderr();
    app::handle_run_action(ctx, "pdf");
    wait_for_export_end();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(statuses, (std::vector<std::string>{"Đang xuất PDF…", "Đã xuất PDF → deck.pdf"}));
    // On success the log carries the full path, while the status line names only the file.
    EXPECT_NE(err.find("[M5] export pdf: Ok(\"" + out.string() + "\")\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_regular_file(out));

    // The source itself as the destination is refused and left as it was.
    statuses.clear();
    platform::config().set_override("QM_TEST_EXPORT_PDF", source.string());
    app::dispatch_action(*ctx, "pdf");
    wait_for_export_end();
    EXPECT_EQ(statuses.back(), "Xuất thất bại: không ghi được tệp");
}

// Without its module (or with one that cannot be opened) the PDF export says
// so in the status line and leaves no file.
TEST_F(ExportActions, PdfWithoutItsModuleSaysSo)
{
    fs::create_directories(dir.path() / "out");
    const auto out = dir.path() / "out" / "deck.pdf";
    // Two ways of failing to load: a path where nothing exists, and a file that exists but is no
    // library. Both must end in the same status text.
    const fs::path broken = dir.path() / "libqm-vector-pdf.so";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // module is tried.
    std::ofstream(broken) << "not a shared library";
    platform::config().set_override("QM_TEST_EXPORT_PDF", out.string());
    for (const fs::path& module : {dir.path() / "gone" / "libqm-vector-pdf.so", broken}) {
        statuses.clear();
        platform::config().set_override("QM_VECTOR_PDF_MODULE", module.string());
        testing::internal::CaptureStderr();
        app::dispatch_action(*ctx, "pdf");
        wait_for_export_end();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(statuses, (std::vector<std::string>{"Đang xuất PDF…", "Xuất thất bại: không nạp được phần xuất PDF"}))
            << module;
        // The log keeps what the status line leaves out: the loader's reason and, checked next,
        // the path that was tried.
        EXPECT_NE(err.find("[M5] export pdf: Err(\"pdf export module: "), std::string::npos) << err;
        EXPECT_NE(err.find(module.string()), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(exports::export_busy_flag().load(), 0);
    }
    // TearDown does not remove this switch, so it goes here; left in place, it would make the PDF
    // exports of later tests fail.
    platform::config().remove("QM_VECTOR_PDF_MODULE");
}

// The folder's own reason is shown, not the encoder's; nothing is left there.
TEST_F(ExportActions, Mp4IntoAFolderThatCannotBeWrittenShowsThePermissionReason)
{
    const fs::path out = "/sys/qm-actions-test.mp4";  // not writable, even for root
    platform::config().set_override("QM_TEST_EXPORT_MP4", out.string());
    testing::internal::CaptureStderr();
    app::dispatch_action(*ctx, "mp4");
    wait_for_export_end();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(statuses.back(), "Xuất thất bại: không có quyền ghi ở đó");
    EXPECT_NE(err.find("[M8] export mp4: Err("), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".qm_probe_", 0), std::string::npos);
}

TEST_F(ExportActions, Mp4WithoutTheSwitchAsksForAFileAndACancelStartsNothing)
{
    // Keeps the whole request, not just a count, so that title, filter, extension and proposed
    // name can be checked.
    std::vector<app::SaveDialog> asked;
    ctx->choose_save_file = [&](const app::SaveDialog& d) {
        asked.push_back(d);
        return std::optional<fs::path>();
    };
    app::dispatch_action(*ctx, "mp4");
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Xuất video MP4 cho TV");
    EXPECT_EQ(asked[0].filter_name, "Video MP4");
    EXPECT_EQ(asked[0].extension, "mp4");
    EXPECT_EQ(asked[0].default_name, "slides.mp4");
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(exports::export_busy_flag().load(), 0);
}

namespace {

// Every entry in `folder` (hidden ones too) with its bytes, a special file's
// as its kind: reading a FIFO would wait for a writer.
std::map<std::string, std::string> files_in(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    // With an error code a missing folder gives an empty map instead of an exception, so callers
    // need not make the folder first.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        // lstat looks at the entry itself and does not follow a link, so a symbolic link is noted
        // as "(special)" and its target is not read.
        struct stat node {};
        if (::lstat(e.path().c_str(), &node) == 0 && !S_ISREG(node.st_mode)) {
            out[e.path().filename().string()] = S_ISFIFO(node.st_mode) ? "(fifo)" : "(special)";
            continue;
        }
        // Read as binary and in full, so two maps are equal only when the names and every byte
        // match.
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// `folder` made afresh with the earlier files `earlier` (name, bytes).
void lay_earlier_files(const fs::path& folder, const std::map<std::string, std::string>& earlier)
{
    // Removes what the previous case left, so that a later comparison with `earlier` covers
    // everything in the folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : earlier)
        std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Holds the export thread until the window's stop has reached it; false
// after a bound that only guards against a hang.
bool hold_until_stop_requested()
{
    // Called on the export thread. It cannot fail the test from there in a useful way, so callers
    // store the result in `hold_ok` and the test's own thread checks it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!exporter::export_stop_requested()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

// Each kind of export, stopped from the window midway (the images and the
// video after they have written part of their output): the status says so,
// nothing of the run is left, the earlier files of the same names keep their
// bytes, and the next export of that kind runs to its end.
TEST_F(ExportActions, AnExportStoppedFromTheWindowLeavesTheEarlierFilesAndTheNextOneRuns)
{
    // Four slides leave work to do when the image export is held after its second, so the stop
    // really comes midway.
    shell::editor_state().project.slides.push_back(core::clone_slides(shell::editor_state().project).front());
    const fs::path out = export_files_into_out();
    // One row for each action: where it writes, what lies there before, and what a finished run
    // must leave.
    struct Case {
        const char* id;
        fs::path folder;                                 // what the export writes into
        std::map<std::string, std::string> earlier;      // there before it
        const char* written;                             // a file the finished export writes
        const char* result;                              // the finished export's status
    };
    // The earlier files cover both kinds of name: "Slide 01.png" is one the export would replace,
    // while "Slide 07.png" lies beyond its four slides and has to survive the finished run as well
    // as the stopped one. The last two columns belong to the second, unheld run.
    const Case cases[] = {
        {"img", folder, {{"Slide 01.png", "earlier 1"}, {"Slide 07.png", "earlier 7"}}, "Slide 04.png",
         "Đã xuất 4 slide → img"},
        {"usb", dir.path() / "usb", {{"02.jpg", "earlier 2"}}, "04.jpg", "Đã xuất 4 slide → usb"},
        {"pdf", out, {{"deck.pdf", "earlier deck"}}, "deck.pdf", "Đã xuất PDF → deck.pdf"},
        {"mp4", out, {{"v.mp4", "earlier video"}}, "v.mp4", "Đã xuất MP4 (360 khung) → v.mp4"},
    };
    auto& bridge = main_window().bridge();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        lay_earlier_files(c.folder, c.earlier);
        // The real export, held at a point past its first written output until the stop comes.
        std::atomic<bool> held{false}, hold_ok{true};
        // Run on the export thread. `held` is raised first, which tells the test that the export
        // has come to the point where it waits; after that the export goes on only when the stop
        // is requested or the bound runs out.
        auto hold = [&] {
            held = true;
            hold_ok = hold_until_stop_requested();
        };
        ctx->image_exporter = [&](const exports::ImageExportJob& job, const exports::ProgressFn& progress) {
            // Wraps the real progress function: the window hears of the step first, then the
            // export is held. With two steps to a slide, step 4 of 8 is the end of slide 2.
            return exports::run_image_export(job, [&](std::uint64_t done, std::uint64_t total) {
                progress(done, total);
                if (done == 4)  // slide 2's part is written
                    hold();
            });
        };
        // The PDF export has no progress to hang on to, so it is held before it begins. Nothing is
        // written by then, which is why the check for a hidden part below leaves out "pdf".
        ctx->pdf_exporter = [&](const exports::PdfExportJob& job) {
            hold();
            return exports::run_pdf_export(job);
        };
        ctx->mp4_exporter = [&](const exports::Mp4ExportJob& job, const exports::StageProgressFn& progress) {
            return exports::run_mp4_export(job, [&](const std::string& stage, std::uint64_t done, std::uint64_t total) {
                // Passed on before the hold, as above, so the window's text is current when the
                // stop is asked for.
                progress(stage, done, total);
                if (stage == "compose" && done == 2)  // slide 1's frames are in the hidden file
                    hold();
            });
        };
        statuses.clear();
        testing::internal::CaptureStderr();
        app::dispatch_action(*ctx, c.id);
        EXPECT_TRUE(bridge.export_running());
        // Pumps the event loop instead of just sleeping, because progress posted by the export
        // thread has to be handled while waiting.
        ASSERT_TRUE(ui_testing::pump_until([&] { return held.load(); }));
        EXPECT_TRUE(bridge.export_stop_offered());
        if (std::string(c.id) != "pdf") {
            // More entries than were laid out means that the run has begun its own files. Without
            // this check the test could pass on an export stopped before it wrote anything.
            EXPECT_GT(files_in(c.folder).size(), c.earlier.size()) << "a hidden part is written";
        }

        // Goes through the same dispatcher as the exports. The text and the two properties change
        // inside this call, before the export thread has answered.
        app::dispatch_action(*ctx, "stop-export");
        EXPECT_EQ(bridge.status_text().toStdString(), "Đang dừng xuất…");
        EXPECT_TRUE(bridge.export_stopping());
        EXPECT_FALSE(bridge.export_stop_offered());
        ASSERT_TRUE(ui_testing::pump_until([&] { return !bridge.export_running(); }));
        // The window's property and the process-wide flag are separate, so both are waited for:
        // the next dispatch would be refused while the flag is still taken.
        ASSERT_TRUE(ui_testing::pump_until([] { return exports::export_busy_flag().load() == 0; }));
        const std::string err = testing::internal::GetCapturedStderr();
        // Shows that the hold ended because the stop arrived and not because its 120 seconds ran
        // out.
        EXPECT_TRUE(hold_ok.load());
        EXPECT_EQ(bridge.status_text().toStdString(), "Đã dừng xuất — không ghi tệp nào");
        EXPECT_FALSE(bridge.export_stopping());
        EXPECT_FALSE(bridge.export_stop_offered());
        EXPECT_NE(err.find("export stopped"), std::string::npos) << err;
        // Equality covers three things at once: no hidden part left, no finished file added, and
        // the earlier bytes unchanged.
        EXPECT_EQ(files_in(c.folder), c.earlier);

        // The same export again, not held: the stop asked of the first does not reach it.
        ctx->image_exporter = exports::run_image_export;
        // The plain export functions replace the wrappers, which refer to this pass's locals and
        // would hold the second run as well.
        ctx->pdf_exporter = exports::run_pdf_export;
        ctx->mp4_exporter = exports::run_mp4_export;
        app::dispatch_action(*ctx, c.id);
        ASSERT_TRUE(ui_testing::pump_until([&] { return !bridge.export_running(); }));
        ASSERT_TRUE(ui_testing::pump_until([] { return exports::export_busy_flag().load() == 0; }));
        EXPECT_EQ(bridge.status_text().toStdString(), c.result);
        const auto after = files_in(c.folder);
        ASSERT_TRUE(after.contains(c.written));
        // A file that was there before must have new bytes, and a new one must not be empty:
        // "deck.pdf" may no longer read "earlier deck", while "Slide 04.png" had no earlier
        // content and is compared with an empty string.
        EXPECT_NE(after.at(c.written), c.earlier.contains(c.written) ? c.earlier.at(c.written) : std::string());
        // The exports keep unfinished output under names that begin with a dot, so such a name
        // would be a part left behind.
        for (const auto& [name, bytes] : after)
            EXPECT_NE(name.front(), '.') << name;
    }
}

// The stop taken at each export's last point of stopping, once its output is
// all written and synced and right before the rename onto the user's files:
// the window says it stops and it does, and the earlier files keep their bytes.
TEST_F(ExportActions, AStopTakenAfterTheLastWriteAndBeforeTheRenameIsHonoured)
{
    const fs::path out = export_files_into_out();
    struct Case {
        const char* id;
        fs::path folder;
        std::map<std::string, std::string> earlier;
    };
    const Case cases[] = {
        {"img", folder, {{"Slide 01.png", "earlier 1"}, {"Slide 03.png", "earlier 3"}}},
        {"pdf", out, {{"deck.pdf", "earlier deck"}}},
        {"mp4", out, {{"v.mp4", "earlier video"}}},
    };
    auto& bridge = main_window().bridge();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        lay_earlier_files(c.folder, c.earlier);
        std::atomic<bool> held{false}, hold_ok{true};
        // Runs on the export thread at the last moment before publishing. In contrast to the test
        // before, the output is complete here, so this proves that finished work is thrown away
        // too.
        const exports::BeforePublish hold = [&] {
            held = true;
            hold_ok = hold_until_stop_requested();
        };
        // Set again for each case, because the hook refers to this pass's `held` and `hold_ok`;
        // the exporters of the last pass must not be used any more.
        export_with(hold);
        app::dispatch_action(*ctx, c.id);
        ASSERT_TRUE(ui_testing::pump_until([&] { return held.load(); }));
        // Handles whatever the export posted up to the hold, so the next check sees the window's
        // state as it is at that point.
        QCoreApplication::processEvents();
        EXPECT_TRUE(bridge.export_stop_offered()) << "the stop is there until the rename";
        app::dispatch_action(*ctx, "stop-export");
        EXPECT_EQ(bridge.status_text().toStdString(), "Đang dừng xuất…");
        ASSERT_TRUE(ui_testing::pump_until([&] { return !bridge.export_running(); }));
        ASSERT_TRUE(ui_testing::pump_until([] { return exports::export_busy_flag().load() == 0; }));
        // A hold that ran out of time would have let the export publish, and the remaining checks
        // would then fail for the wrong reason.
        EXPECT_TRUE(hold_ok.load());
        EXPECT_EQ(bridge.status_text().toStdString(), "Đã dừng xuất — không ghi tệp nào");
        EXPECT_EQ(files_in(c.folder), c.earlier);
    }
}

// The PDF written in place while an export ran, once its output is all
// written: the export ends unpublished with that reason, the earlier files
// keep their bytes and nothing of the run is left.
TEST_F(ExportActions, ASourceWrittenInPlaceDuringTheExportEndsItUnpublished)
{
    const fs::path out = export_files_into_out();
    struct Case {
        const char* id;
        fs::path folder;
        std::map<std::string, std::string> earlier;
    };
    const Case cases[] = {
        {"img", folder, {{"Slide 01.png", "earlier 1"}}},
        {"pdf", out, {{"deck.pdf", "earlier deck"}}},
        {"mp4", out, {{"v.mp4", "earlier video"}}},
    };
    auto& st = shell::editor_state();
    auto& bridge = main_window().bridge();
    // Changes the size of the file itself, on the export thread, and does not put a new file in
    // its place. The file held open by the editor state is therefore the one that changes.
    const exports::BeforePublish cut_source = [&] { fs::resize_file(source, 1000); };
    export_with(cut_source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        lay_earlier_files(c.folder, c.earlier);
        // The previous pass cut the source to 1000 bytes, so it is written whole again.
        ASSERT_TRUE(fixtures::write_pdf(source, fixtures::blue_square_pages(3)).has_value());
        // Opened after the rewrite, so that the file counts as unchanged when the export starts
        // and the cut is the first difference it can find.
        st.source_held = platform::HeldFile::open(source);
        ASSERT_TRUE(st.source_held);
        app::dispatch_action(*ctx, c.id);
        ASSERT_TRUE(ui_testing::pump_until([&] { return bridge.export_running(); }));
        ASSERT_TRUE(ui_testing::pump_until([&] { return !bridge.export_running(); }));
        ASSERT_TRUE(ui_testing::pump_until([] { return exports::export_busy_flag().load() == 0; }));
        EXPECT_EQ(bridge.status_text().toStdString(), "Xuất thất bại: PDF nguồn đã thay đổi trên đĩa kể từ khi mở");
        EXPECT_EQ(files_in(c.folder), c.earlier);
    }
    // The editor state is shared and TearDown does not reset this member, so a later test would
    // otherwise be measured against this test's file.
    st.source_held.reset();
}

// Once the export has passed its last point of stopping its file is being
// published: the stop is withdrawn, and one taken in the moment before the
// window hears of it is refused, so "Đang dừng xuất…" never precedes the
// export's success.
TEST_F(ExportActions, AStopTakenOnceTheExportPublishesIsRefusedAndTheControlGoes)
{
    const fs::path out = export_files_into_out();
    std::ofstream(out / "deck.pdf", std::ios::binary) << "earlier deck";
    auto& bridge = main_window().bridge();
    // `claimed` tells the test that publishing has been claimed; `go` lets the export thread
    // continue. Both are captured by reference and used again in the second half.
    std::atomic<bool> claimed{false}, go{false};
    // The real export, held just past its claim until the test lets it go.
    ctx->pdf_exporter = [&](const exports::PdfExportJob& job) {
        return exports::run_pdf_export_with(job, [&] {
            // The hook makes the claim itself and then waits. This stretches the short moment
            // between claim and rename, so the test can act inside it.
            claimed = exports::claim_publish_for(job.main_window);
            fixtures::wait_until([&] { return go.load(); }, std::chrono::seconds(120));
        });
    };
    app::dispatch_action(*ctx, "pdf");
    // Not a single event handled meanwhile: the window has not heard of the claim.
    ASSERT_TRUE(fixtures::wait_until([&] { return claimed.load(); }, std::chrono::seconds(120)));
    // The control is still shown although the claim is made, because the news of it waits in the
    // event queue. This is the state in which a late stop can be asked for.
    EXPECT_TRUE(bridge.export_stop_offered());
    // Drops the start text, so that anything recorded from here on comes from the stop.
    statuses.clear();
    app::dispatch_action(*ctx, "stop-export");
    // The message after the check is built only on failure, when there is a first entry to show.
    EXPECT_TRUE(statuses.empty()) << statuses.front();
    EXPECT_FALSE(bridge.export_stopping());
    EXPECT_FALSE(bridge.export_stop_offered());
    EXPECT_TRUE(bridge.export_running());
    // No request was left behind, so the export has nothing to react to when it is let go.
    EXPECT_FALSE(exporter::export_stop_requested());
    // The window hearing of the claim later changes nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bridge.export_stop_offered());
    go = true;
    ASSERT_TRUE(ui_testing::pump_until([&] { return !bridge.export_running(); }));
    ASSERT_TRUE(ui_testing::pump_until([] { return exports::export_busy_flag().load() == 0; }));
    EXPECT_EQ(bridge.status_text().toStdString(), "Đã xuất PDF → deck.pdf");
    // The first five bytes of a PDF file show that the earlier text was replaced by a real
    // document; the size check after it shows that no hidden part stayed.
    EXPECT_EQ(files_in(out).at("deck.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(files_in(out).size(), 1u);

    // Without a stop asked, the claim alone withdraws the control once the window hears of it.
    claimed = false;
    go = false;
    // Both flags are false again before this run. A `go` left true would let the hook pass at
    // once, and the state checked below might be over before it was seen.
    app::dispatch_action(*ctx, "pdf");
    // Pumps events, where the first half only waited: here the window is meant to hear of the
    // claim and withdraw the control by itself.
    ASSERT_TRUE(ui_testing::pump_until([&] { return claimed.load() && !bridge.export_stop_offered(); }));
    EXPECT_TRUE(bridge.export_running());
    go = true;
    ASSERT_TRUE(ui_testing::pump_until([] { return exports::export_busy_flag().load() == 0; }));
    ASSERT_TRUE(ui_testing::pump_until([&] { return !bridge.export_running(); }));
}

// An export is refused before it starts, and writes nothing, when the PDF the
// window holds was written in place since it opened (its pages are no longer
// the slides'), or when a pipe or a device has the name of a file it would
// write; earlier files keep their bytes and the node stays what it was.
TEST_F(ExportActions, ASourceWrittenInPlaceOrASpecialTargetRefusesEachExport)
{
    const fs::path out = export_files_into_out();
    // Each of the four actions is tried against both causes of refusal, which makes eight passes.
    struct Kind {
        const char* id;
        fs::path folder;
        // The name at which the pipe is made. For the image exports it is one of three files, not
        // the first, so a check of the first name alone would miss it.
        const char* target;  // a file the export writes
    };
    const Kind kinds[] = {
        {"img", folder, "Slide 02.png"},
        {"usb", dir.path() / "usb", "03.jpg"},
        {"pdf", out, "deck.pdf"},
        {"mp4", out, "v.mp4"},
    };
    struct Case {
        const char* what;
        bool fifo;
        const char* status;
    };
    const Case cases[] = {
        {"source written in place", false, "Xuất thất bại: PDF nguồn đã thay đổi trên đĩa kể từ khi mở"},
        {"a fifo in the target's place", true, "Xuất thất bại: không ghi được tệp"},
    };
    auto& st = shell::editor_state();
    // The exporters are replaced by counters. A count of 0 at the end proves that the refusals
    // came before an export was started and not from inside one.
    int runs = 0;
    ctx->image_exporter = [&](const exports::ImageExportJob&, const exports::ProgressFn&) {
        ++runs;
        return exports::ExportOutcome(0);
    };
    ctx->pdf_exporter = [&](const exports::PdfExportJob&) {
        ++runs;
        return exports::PdfOutcome();
    };
    ctx->mp4_exporter = [&](const exports::Mp4ExportJob&, const exports::StageProgressFn&) {
        ++runs;
        return exports::ExportOutcome(0);
    };
    for (const Case& c : cases) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(c.what) + ", " + k.id);
            fs::remove_all(k.folder);
            fs::create_directories(k.folder);
            std::ofstream(k.folder / "earlier.txt") << "earlier";
            // Whole again in each pass, since passes of the first kind cut it, and held again so
            // that its recorded state is fresh.
            ASSERT_TRUE(fixtures::write_pdf(source, fixtures::blue_square_pages(3)).has_value());
            st.source_held = platform::HeldFile::open(source);
            ASSERT_TRUE(st.source_held);
            // Done after the source was opened: either a pipe takes the name of an output file, or
            // the held source is cut. The other condition stays in order, so each status has one
            // possible cause.
            if (c.fifo)
                ASSERT_EQ(::mkfifo((k.folder / k.target).c_str(), 0600), 0);
            else
                fs::resize_file(source, 1000);
            // Taken after the pipe was made, so the map contains it as "(fifo)" and the comparison
            // covers it too.
            const auto before = files_in(k.folder);
            // Passes in a row end with the same text, so the line is emptied first to make the
            // next refusal a change. The list is cleared afterwards, because emptying the line may
            // itself be recorded.
            main_window().bridge().set_status_text({});
            statuses.clear();
            testing::internal::CaptureStderr();
            app::dispatch_action(*ctx, k.id);
            const std::string err = testing::internal::GetCapturedStderr();
            // Checked without running the event loop: the refusal is given inside the dispatch.
            // Being the sole entry, it also shows that no start text came before it.
            EXPECT_EQ(statuses, std::vector<std::string>{c.status});
            // Refusals carry the same log mark for every action, even for "mp4", whose results are
            // logged under another one.
            EXPECT_NE(err.find(std::string("[M5] ") + c.status), std::string::npos) << err;
            EXPECT_EQ(exports::export_busy_flag().load(), 0);
            EXPECT_FALSE(main_window().bridge().export_running());
            EXPECT_EQ(files_in(k.folder), before);
            if (c.fifo) {
                struct stat node {};
                // lstat again, to ask about the node itself; opening a pipe for reading would wait
                // for a writer.
                ASSERT_EQ(::lstat((k.folder / k.target).c_str(), &node), 0);
                EXPECT_TRUE(S_ISFIFO(node.st_mode));
            }
        }
    }
    EXPECT_EQ(runs, 0);
    st.source_held.reset();
}

// With no export running the stop does nothing: no text, and no request left
// for the next export to meet.
TEST_F(ExportActions, AStopWithNoExportRunningDoesNothing)
{
    app::dispatch_action(*ctx, "stop-export");
    QCoreApplication::processEvents();
    EXPECT_TRUE(statuses.empty());
    EXPECT_FALSE(exporter::export_stop_requested());
    EXPECT_FALSE(main_window().bridge().export_stopping());
    app::dispatch_action(*ctx, "img");
    // Watches the flag and not the text, then runs the event loop once more for the posted result.
    ASSERT_TRUE(ui_testing::pump_until([] { return exports::export_busy_flag().load() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(statuses.back(), "Đã xuất 3 slide → img");
}

TEST(ExportSaveDialog, ANameTypedWithoutAnExtensionGetsTheExportsOne)
{
    // Called for its effect alone: Qt needs its application object before a dialog can be made,
    // and this test has no fixture to see to that.
    main_window();
    fixtures::TempDir dir;
    struct Row {
        const char* typed;
        const char* extension;
        const char* written;
    };
    // An extension already typed is kept as it is, in capitals as well: "deck.PDF" does not become
    // "deck.PDF.pdf". Spaces and accented letters in a name do not count as an extension.
    const Row rows[] = {
        {"deck", "pdf", "deck.pdf"},
        {"deck.pdf", "pdf", "deck.pdf"},
        {"deck.PDF", "pdf", "deck.PDF"},
        {"Bài giảng tuần 3", "pdf", "Bài giảng tuần 3.pdf"},
        {"loop", "mp4", "loop.mp4"},
        {"slides.mp4", "mp4", "slides.mp4"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        QFileDialog dialog;
        // Qt's own dialog answers selectedFiles without being shown; a native one would depend on
        // the desktop.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        app::prepare_save_dialog(dialog, app::SaveDialog{"Export", "Files", r.extension, dir.path(), r.typed});
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        const QStringList chosen = dialog.selectedFiles();
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(fs::path(chosen[0].toStdString()), dir.path() / r.written);
    }
}

TEST(ExportTexts, Mp4ProbeKeepsAFileItDidNotMake)
{
    fixtures::TempDir dir;
    // A writable folder: the export's own error is the detail, and the probe is gone.
    EXPECT_EQ(exports::mp4_failure_detail(dir.path() / "v.mp4", "WriteSample: x"), "WriteSample: x");
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // Here the folder refuses the probe, so the system's reason takes the place of the encoder's
    // text. In the writable folder above the text passes through unchanged.
    const auto detail = exports::mp4_failure_detail("/sys/v.mp4", "WriteSample: x");
    EXPECT_NE(detail.find("Permission denied"), std::string::npos) << detail;
    EXPECT_EQ(exports::mp4_progress_text(2, 4), "Đang xuất MP4… dựng slide 2/4");
}

TEST(ExportTexts, ProgressResultLinesAndNames)
{
    i18n::set_english_ui(false);
    // 1 of 6 is 16.67 percent and is cut to 16. A total of zero, in the next line, gives 0%
    // instead of a division by zero.
    EXPECT_EQ(exports::image_progress_text("PNG", 1, 6), "Đang xuất PNG… 16%");
    EXPECT_EQ(exports::image_progress_text("JPG", 0, 0), "Đang xuất JPG… 0%");
    EXPECT_EQ(exports::outcome_debug_text(exports::ExportOutcome(3)), "Ok(3)");
    // Backslashes and quotes inside an error are both escaped, so the quoted text in the log stays
    // on one line and can be told from its frame.
    EXPECT_EQ(exports::outcome_debug_text(std::unexpected(std::string(R"(ghi C:\x "y")"))),
              R"(Err("ghi C:\\x \"y\""))");
    EXPECT_EQ(exports::last_component("/media/usb/Slides"), "Slides");
    // A trailing slash does not lead to an empty name; only the root, which has no last part,
    // gives one.
    EXPECT_EQ(exports::last_component("/media/usb/Slides/"), "Slides");
    EXPECT_EQ(exports::last_component("/"), "");
}

namespace {

// Every dialog and hand-off of the dispatcher recorded, none shown.
class Dispatcher : public ExportActions {
protected:
    void SetUp() override
    {
        // The base comes first, because the lines below undo part of it: the two image switches
        // are removed so that those actions reach their dialogs.
        ExportActions::SetUp();
        platform::config().remove("QM_TEST_EXPORT_IMG");
        platform::config().remove("QM_TEST_EXPORT_USB");
        auto& editor = shell::editor_state();
        // The shared editor state may carry undo steps, a running job or an unanswered question
        // from an earlier test, each of which would change what an action does.
        editor.history = core::UndoHistory{};
        editor.source_job_running = false;
        editor.pending_confirm = nullptr;
        editor.document_title = "deck.pdf";
        // Revision 0 with the present slides is the saved state, so a later change of revision
        // counts as unsaved.
        files::mark_saved(0, core::clone_slides(editor.project));
        pdf::sources_set(std::vector<pdf::PdfSource>{{"deck.pdf", 3}});
        main_window().bridge().set_dialog_kind({});
        main_window().bridge().set_source_list_open(false);
        // Records the title and, for each filter, its name with its first extension, as in "open
        // Mở PDF | PDF:pdf". The empty answer counts as a cancel.
        ctx->files.dialogs.open = [this](const files::OpenFileDialog& d) {
            std::string filters;
            for (const auto& [name, exts] : d.filters)
                filters += " | " + name + ":" + (exts.empty() ? std::string() : exts.front());
            seen.push_back("open " + d.title + filters);
            return std::optional<fs::path>();
        };
        ctx->files.dialogs.save = [this](const files::SaveFileDialog& d) {
            seen.push_back("save " + d.title);
            return std::optional<fs::path>();
        };
        // Replaces the base's counting stub, so in these tests `dialogs` stays 0 and `seen` has
        // the record.
        ctx->choose_folder = [this](const std::string& title) {
            seen.push_back("folder " + title);
            return std::optional<fs::path>();
        };
        ctx->choose_save_file = [this](const app::SaveDialog& d) {
            seen.push_back("file " + d.title + " | " + d.filter_name + ":" + d.extension + " | " + d.default_name);
            return std::optional<fs::path>();
        };
        main_window().on_add_pdf([this] { seen.push_back("add-pdf"); });
        // Notes the first path and adds nothing, so the tests see the state in which the document
        // is handed to the add, not the one after it.
        editor.add_source_action = [this](std::vector<fs::path> paths) {
            seen.push_back("add source " + paths.front().filename().string());
        };
    }
    void TearDown() override
    {
        // These handlers hold `this`, while the window and the editor state outlive the test, so
        // they are replaced before the fixture goes.
        main_window().on_add_pdf([] {});
        shell::editor_state().add_source_action = nullptr;
        shell::editor_state().source_job_running = false;
        shell::editor_state().pending_confirm = nullptr;
        platform::config().remove("QM_TEST_OPEN_PDF");
        pdf::sources_set(std::nullopt);
        // Last, so the base's own clean-up runs after that of this class, in the reverse order of
        // SetUp.
        ExportActions::TearDown();
    }
    // Dialogs and hand-offs in the order they were asked for, one text each.
    std::vector<std::string> seen;
};

} // namespace

TEST_F(Dispatcher, EveryIdReachesItsWork)
{
    struct Case {
        const char* id;
        std::vector<std::string> seen;
    };
    // An empty list means that nothing was asked: "remove-pdf" opens the list of sources in the
    // window, checked after the loop, and the unknown id does nothing. The PDF name comes from the
    // document title "deck.pdf" with its extension moved behind the added words; the video's name
    // is fixed.
    const Case cases[] = {
        {"open", {"open Mở dự án hoặc PDF | Dự án Quillmere / PDF:pdfqm | Quillmere:pdfqm | PDF:pdf"}},
        {"open-pdf", {"open Mở PDF | PDF:pdf"}},
        {"add-pdf", {"add-pdf"}},
        {"remove-pdf", {}},
        {"save", {"save Lưu dự án"}},
        {"pdf", {"file Xuất tệp PDF | PDF:pdf | deck (trình chiếu).pdf"}},
        {"img", {"folder Chọn thư mục ảnh"}},
        {"usb", {"folder Chọn thư mục USB cho TV"}},
        {"mp4", {"file Xuất video MP4 cho TV | Video MP4:mp4 | slides.mp4"}},
        {"no-such-action", {}},
    };
    for (const auto& c : cases) {
        seen.clear();
        app::dispatch_action(*ctx, c.id);
        EXPECT_EQ(seen, c.seen) << c.id;
    }
    EXPECT_TRUE(main_window().bridge().source_list_open());
    EXPECT_EQ(main_window().bridge().source_rows()->count(), 1);
    EXPECT_TRUE(statuses.empty());  // cancelled dialogs say nothing
    EXPECT_EQ(exports::export_busy_flag().load(), 0);
    // The titles follow the language.
    i18n::set_english_ui(true);
    seen.clear();
    app::dispatch_action(*ctx, "usb");
    app::dispatch_action(*ctx, "mp4");
    EXPECT_EQ(seen, (std::vector<std::string>{"folder Choose USB folder for TV",
                                              "file Export MP4 video for TV | MP4 video:mp4 | slides.mp4"}));
}

TEST_F(Dispatcher, ASecondPdfWhileTheFirstRunsGetsTheBusyText)
{
    fs::create_directories(dir.path() / "out");
    platform::config().set_override("QM_TEST_EXPORT_PDF", (dir.path() / "out" / "deck.pdf").string());
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    // Blocks until released, so the first export is certain to be running when the second action's
    // timer fires.
    ctx->pdf_exporter = [&](const exports::PdfExportJob&) -> exports::PdfOutcome {
        ++runs;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {};
    };
    app::handle_run_action(ctx, "pdf");
    app::handle_run_action(ctx, "pdf");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // wait_for_export_end would not return while the exporter is blocked, so this loop waits for
    // the two expected texts.
    while (statuses.size() < 2 && std::chrono::steady_clock::now() < give_up)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "Đang xuất PDF…");
    EXPECT_EQ(statuses[1], "Đang xuất — đợi xong rồi xuất tiếp");
    // The refused action has not given back the claim of the running one.
    EXPECT_EQ(exports::export_busy_flag().load(), 1);
    release = true;
    wait_for_export_end();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(statuses.back(), "Đã xuất PDF → deck.pdf");
    EXPECT_EQ(exports::export_busy_flag().load(), 0);
}

TEST_F(Dispatcher, AnEmptyPdfSwitchLeavesTheDialogInPlace)
{
    platform::config().set_override("QM_TEST_EXPORT_PDF", "");
    app::dispatch_action(*ctx, "pdf");
    EXPECT_EQ(seen, (std::vector<std::string>{"file Xuất tệp PDF | PDF:pdf | deck (trình chiếu).pdf"}));
}

TEST_F(Dispatcher, UsbStartsWithJpgAndBothImageFlags)
{
    platform::config().set_override("QM_TEST_EXPORT_USB", (dir.path() / "usb").string());
    std::atomic<bool> jpeg{false}, tv{false};
    // Starts at -1, so a job that did not run can be told from one that ran with the flag at 0.
    std::atomic<int> flag_seen{-1};
    ctx->image_exporter = [&](const exports::ImageExportJob& job, const exports::ProgressFn&) {
        jpeg = job.jpeg;
        tv = job.tv_names;
        flag_seen = exports::export_busy_flag().load();
        return exports::ExportOutcome(3);
    };
    app::dispatch_action(*ctx, "usb");
    // The stub reports no progress, so the 0% text must come from the dispatcher itself, before
    // the event loop runs.
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), "Đang xuất JPG… 0%");
    wait_for_export_end();
    EXPECT_TRUE(jpeg.load());
    EXPECT_TRUE(tv.load());
    EXPECT_EQ(flag_seen.load(), 1);
    EXPECT_TRUE(seen.empty());  // no dialog
}

TEST_F(Dispatcher, OpenPdfWhileASourceJobRunsDoesNothing)
{
    // The test's PDF switch is not set, so an action that got past this guard would open the
    // dialog and appear in `seen`.
    shell::editor_state().source_job_running = true;
    app::dispatch_action(*ctx, "open-pdf");
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(main_window().bridge().dialog_kind().isEmpty());
    EXPECT_EQ(shell::editor_state().project.slides[0].items.size(), 1u);
}

TEST_F(Dispatcher, SlidesWithOnlyMarksAreReplacedAtOnce)
{
    auto& editor = shell::editor_state();
    for (auto& s : editor.project.slides)
        s.items.clear();
    // Puts an entry on the undo stack, so that finding the stack empty below proves it was
    // cleared.
    core::push_undo_snapshot(editor.project, editor.history);
    const fs::path other = dir.path() / "other.pdf";
    // The file need not exist: the path is handed to the recording add action, which does not open
    // it.
    platform::config().set_override("QM_TEST_OPEN_PDF", other.string());
    app::dispatch_action(*ctx, "open-pdf");
    EXPECT_TRUE(main_window().bridge().dialog_kind().isEmpty());
    EXPECT_EQ(seen, (std::vector<std::string>{"add source other.pdf"}));
    for (const auto& s : editor.project.slides)
        EXPECT_EQ(s.marks.size(), 1u);
    EXPECT_TRUE(editor.history.undo.empty());
    // Differs from the revision 0 marked as saved in SetUp, so the replaced document counts as
    // unsaved.
    EXPECT_EQ(editor.history.revision, 1u);
    EXPECT_TRUE(files::has_unsaved_changes());
    // The old source and its list are gone at once; the new ones are left to the add action, which
    // is only recorded here.
    EXPECT_FALSE(editor.pdf_path);
    EXPECT_FALSE(pdf::sources_get());
}

TEST_F(Dispatcher, PlacedPagesAskBeforeTheReplacementAndAJobStartedMeanwhileWins)
{
    auto& editor = shell::editor_state();
    const fs::path other = dir.path() / "other.pdf";
    platform::config().set_override("QM_TEST_OPEN_PDF", other.string());
    // Read before the question is asked, to show below that the document was replaced exactly
    // once.
    const auto generation = editor.document_generation;
    app::dispatch_action(*ctx, "open-pdf");
    EXPECT_EQ(main_window().bridge().dialog_kind().toStdString(), "replace-source");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(editor.project.slides[0].items.size(), 1u);
    ASSERT_TRUE(editor.pending_confirm);

    // Confirmed while an add runs: nothing happens.
    editor.source_job_running = true;
    // Called in place, so the answer stays stored and can be given again once the job has ended.
    editor.pending_confirm();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(editor.project.slides[0].items.size(), 1u);
    editor.source_job_running = false;

    // Takes the function out of the state before calling it, so no answered question is left
    // pending while it runs.
    std::exchange(editor.pending_confirm, {})();
    EXPECT_EQ(seen, (std::vector<std::string>{"add source other.pdf"}));
    for (const auto& s : editor.project.slides) {
        EXPECT_TRUE(s.items.empty());
        EXPECT_EQ(s.marks.size(), 1u);
    }
    // One step up after two confirmations: the one given while a job ran did not count.
    EXPECT_EQ(editor.document_generation, generation + 1);
}

TEST_F(Dispatcher, AnActionArrivingDuringADialogRunsAfterIt)
{
    int nested = 0;
    ctx->choose_folder = [&](const std::string& title) {
        seen.push_back("folder " + title);
        // Only the first call dispatches again, so a repeated dialog could not nest without end.
        if (nested++ == 0)
            app::dispatch_action(*ctx, "mp4");  // its timer fired in the dialog's loop
        return std::optional<fs::path>();
    };
    app::dispatch_action(*ctx, "img");
    // The inner action had been asked for by now but has not opened its dialog: it was put off,
    // not run inside the first one and not dropped.
    EXPECT_EQ(seen, (std::vector<std::string>{"folder Chọn thư mục ảnh"}));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The postponed action comes through the event loop, so the loop has to run until the second
    // entry appears.
    while (seen.size() < 2 && std::chrono::steady_clock::now() < give_up)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(seen, (std::vector<std::string>{"folder Chọn thư mục ảnh",
                                              "file Xuất video MP4 cho TV | Video MP4:mp4 | slides.mp4"}));
}

TEST_F(Dispatcher, AnExportStartedDuringTheDialogGetsTheBusyText)
{
    // Optional, so the test can hold the claim past the dialog and give it back at a chosen line.
    std::optional<exports::ExportBusyClaim> other;
    int runs = 0;
    ctx->mp4_exporter = [&](const exports::Mp4ExportJob&, const exports::StageProgressFn&) {
        ++runs;
        return exports::ExportOutcome(0);
    };
    ctx->choose_save_file = [&](const app::SaveDialog&) {
        // The flag was free when the action began and is taken while the dialog is open. A check
        // made only before the dialog would miss this and start a second export.
        other = exports::ExportBusyClaim::take();
        return std::optional<fs::path>(dir.path() / "v.mp4");
    };
    app::dispatch_action(*ctx, "mp4");
    QCoreApplication::processEvents();
    EXPECT_EQ(statuses, (std::vector<std::string>{"Đang xuất — đợi xong rồi xuất tiếp"}));
    EXPECT_EQ(runs, 0);
    // The refused action must leave the flag alone; clearing it would let another export run
    // beside the one that holds it.
    EXPECT_EQ(exports::export_busy_flag().load(), 1);  // still the other job's
    other.reset();
    EXPECT_EQ(exports::export_busy_flag().load(), 0);
}
