// The exit's stop of a running export: the job is asked to stop and waited
// for, so that what it removes on its way out is gone before the program is.
#include "qm/export/stop.hpp"
#include "qm/exports/jobs.hpp"
#include "qm/exports/stop.hpp"
#include "qm/i18n/tr.hpp"

#include "test_app.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/read_file.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <thread>

namespace {

using namespace std::chrono_literals;

using qm::exports::test::app;

struct AllowAfter {
    AllowAfter() { qm::exports::set_launcher_progress([](std::optional<double>) {}); }
    ~AllowAfter()
    {
        qm::exporter::allow_exports();
        qm::exporter::clear_current_export_stop();
        qm::exports::set_launcher_progress({});
    }
};

// Two slides, page 0 on the first and page 1 on the second.
std::vector<qm::core::Slide> two_slides()
{
    std::vector<qm::core::Slide> slides(2);
    for (std::uint32_t i = 0; i < 2; ++i) {
        qm::core::PlacedPage page;
        page.id = i + 1;
        page.page = i;
        page.x = 10;
        page.y = 10;
        page.w = 50;
        page.aspect = 1.4f;
        slides[i].items = {page};
    }
    return slides;
}

} // namespace

TEST(ExportStop, NoRunningExportIsLeftAloneAndLaterExportsRun)
{
    AllowAfter allow;
    ASSERT_EQ(qm::exports::export_busy_flag().load(), 0);
    EXPECT_TRUE(qm::exports::stop_running_export(0ms));
    EXPECT_FALSE(qm::exporter::export_stop_requested());
}

TEST(ExportStop, ARunningImageExportIsAskedToStopAndWaitedFor)
{
    app();
    AllowAfter allow;
    auto claim = qm::exports::ExportBusyClaim::try_take();
    ASSERT_TRUE(claim);
    qm::exports::ImageExportJob job;
    job.format_label = "PNG";
    job.busy = std::move(*claim);
    std::atomic<bool> started{false}, cleaned{false};
    // A stand-in that works until told to stop, then removes its files.
    ASSERT_TRUE(qm::exports::start_image_export(
        std::move(job), [&](const qm::exports::ImageExportJob&, const qm::exports::ProgressFn&) {
            started = true;
            while (!qm::exporter::export_stop_requested())
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(50ms);
            cleaned = true;
            return qm::exports::ExportOutcome(std::unexpected(std::string(qm::exporter::k_export_stopped_text)));
        }));
    while (!started)
        std::this_thread::sleep_for(1ms);
    // A bound far beyond the stand-in's own time: a guard against a hang, not a timing.
    EXPECT_TRUE(qm::exports::stop_running_export(60s));
    EXPECT_TRUE(cleaned);
    EXPECT_EQ(qm::exports::export_busy_flag().load(), 0);
    QCoreApplication::processEvents();
}

// The vector PDF is written in its module, which holds its own copy of the
// stop flag: the program's stop reaches it through the job's options, and the
// export ends with no file and no temporary.
TEST(ExportStop, TheProgramsStopReachesThePdfExportInItsModule)
{
    AllowAfter allow;
    qm::fixtures::TempDir dir{"pdf-stop"};
    const auto source = dir.path() / "source.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(source, qm::fixtures::pages(2)));
    qm::exports::PdfExportJob job;
    job.source_path = source.string();
    job.slides = two_slides();
    job.destination = dir.path() / "deck.pdf";
    job.width = 1920;
    job.height = 1080;

    qm::exporter::request_export_stop();
    const auto stopped = qm::exports::run_pdf_export(job);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), qm::exporter::k_export_stopped_text);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1u) << "only the source";

    qm::exporter::allow_exports();
    const auto done = qm::exports::run_pdf_export(job);
    EXPECT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(std::filesystem::exists(job.destination));
}

// Each export first removes, from the folder it writes into, the temporaries
// that exports killed midway left there (an hour old, of a process gone).
TEST(ExportStop, AnExportRemovesWhatKilledExportsLeftInItsFolder)
{
    app();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    for (const std::string kind : {"images", "pdf", "mp4"}) {
        SCOPED_TRACE(kind);
        qm::fixtures::TempDir dir{"export-left"};
        const auto left = dir.path() / fmt::format(".Slide 01.png.{}-0-0badf00d.tmp", child);
        { std::ofstream(left) << "half an image"; }
        std::filesystem::last_write_time(left, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
        if (kind == "images") {
            qm::exports::ImageExportJob job;
            job.folder = dir.path();
            qm::exports::export_images_thread(std::move(job), [](const auto&, const auto&) {
                return qm::exports::ExportOutcome(0);
            });
        } else if (kind == "pdf") {
            qm::exports::PdfExportJob job;
            job.destination = dir.path() / "deck.pdf";
            qm::exports::export_pdf_thread(std::move(job), [](const auto&) { return qm::exports::PdfOutcome(); });
        } else {
            qm::exports::Mp4ExportJob job;
            job.destination = dir.path() / "loop.mp4";
            qm::exports::export_mp4_thread(std::move(job), [](const auto&, const auto&) {
                return qm::exports::ExportOutcome(0);
            });
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(std::filesystem::exists(left));
    }
}

// ---- the window's stop ------------------------------------------------------

TEST(WindowStop, OfferedWhileAnExportRunsAndReachesOnlyAJobStillHoldingTheFlag)
{
    using qm::exports::ExportUiState;
    struct Case {
        bool running, stopping, busy;
        bool offered, reaches;
    };
    for (const Case c : {Case{false, false, false, false, false}, Case{false, false, true, false, false},
                         Case{true, false, true, true, true},
                         // The job has ended; its result is on its way.
                         Case{true, false, false, true, false},
                         // Asked once already: no second request, no control.
                         Case{true, true, true, false, false}, Case{true, true, false, false, false},
                         Case{false, true, true, false, false}}) {
        const ExportUiState state{c.running, c.stopping};
        EXPECT_EQ(qm::exports::stop_offered(state), c.offered) << c.running << c.stopping;
        EXPECT_EQ(qm::exports::stop_reaches_job(state, c.busy), c.reaches) << c.running << c.stopping << c.busy;
    }
}

TEST(WindowStop, AJobEndsFinishedStoppedOrFailed)
{
    using qm::exports::ExportEnd;
    const std::string stopped(qm::exporter::k_export_stopped_text), other = "rename a: No space left on device",
                      near = std::string(qm::exporter::k_export_stopped_text) + "!";
    EXPECT_EQ(qm::exports::export_end_of(nullptr), ExportEnd::finished);
    EXPECT_EQ(qm::exports::export_end_of(&stopped), ExportEnd::stopped);
    EXPECT_EQ(qm::exports::export_end_of(&other), ExportEnd::failed);
    EXPECT_EQ(qm::exports::export_end_of(&near), ExportEnd::failed);
}

// Once the job winds down, its last progress texts would say it still runs.
TEST(WindowStop, ProgressNeverTakesTheStatusWhileTheJobIsStopping)
{
    using qm::exports::progress_takes_status;
    for (const int age : {0, qm::exports::k_busy_notice_ticks, 8}) {
        EXPECT_FALSE(progress_takes_status("Đang dừng xuất…", age, "busy", true)) << age;
        EXPECT_FALSE(progress_takes_status("busy", age, "busy", true)) << age;
        EXPECT_TRUE(progress_takes_status("Đang dừng xuất…", age, "busy", false)) << age;
    }
}

TEST(WindowStop, TextsInBothLanguages)
{
    qm::i18n::set_english_ui(false);
    EXPECT_EQ(qm::exports::stopping_text(), "Đang dừng xuất…");
    EXPECT_EQ(qm::exports::stopped_text(), "Đã dừng xuất — không ghi tệp nào");
    qm::i18n::set_english_ui(true);
    EXPECT_EQ(qm::exports::stopping_text(), "Stopping export…");
    EXPECT_EQ(qm::exports::stopped_text(), "Export stopped — no file written");
    qm::i18n::set_english_ui(false);
}

// The window's request belongs to the export running when it was made: the
// next export's claim clears it. The exit's request outlives claims.
TEST(WindowStop, TheNextExportsClaimClearsTheWindowsRequestButNotTheExits)
{
    AllowAfter allow;
    ASSERT_EQ(qm::exports::export_busy_flag().load(), 0);
    qm::exporter::request_current_export_stop();
    EXPECT_TRUE(qm::exporter::export_stop_requested());
    {
        auto claim = qm::exports::ExportBusyClaim::try_take();
        ASSERT_TRUE(claim);
        EXPECT_FALSE(qm::exporter::export_stop_requested());
    }
    qm::exporter::request_current_export_stop();
    { auto claim = qm::exports::ExportBusyClaim::take(); }
    EXPECT_FALSE(qm::exporter::export_stop_requested());

    qm::exporter::request_export_stop();
    { auto claim = qm::exports::ExportBusyClaim::try_take(); }
    EXPECT_TRUE(qm::exporter::export_stop_requested());
}

// ---- the last point of stopping ---------------------------------------------

// The window's request and an export's publish claim are decided once between
// them: whichever comes first holds, and the exit's stop always ends an export
// that has not claimed yet.
TEST(ExportPublishClaim, AStopAndTheClaimExcludeEachOther)
{
    AllowAfter allow;
    using namespace qm::exporter;
    clear_current_export_stop();
    EXPECT_TRUE(request_current_export_stop());
    EXPECT_TRUE(request_current_export_stop()) << "asked again, still standing";
    EXPECT_FALSE(claim_publish());
    EXPECT_TRUE(export_stop_requested());

    clear_current_export_stop();
    EXPECT_TRUE(claim_publish());
    EXPECT_TRUE(claim_publish()) << "an export claims once for all its files";
    EXPECT_FALSE(request_current_export_stop());
    EXPECT_FALSE(export_stop_requested());

    clear_current_export_stop();  // the next export's start
    EXPECT_TRUE(request_current_export_stop());

    clear_current_export_stop();
    request_export_stop();
    EXPECT_FALSE(claim_publish());
}

namespace {

// A deck, images and a video from two slides, each run to its last point of
// stopping, where `before_publish` runs.
struct LastPoint {
    const char* kind;
    std::function<std::string(const std::filesystem::path& out, const qm::exports::BeforePublish&)> run;
};

// An export's outcome as its error, or "finished".
template <typename Outcome>
std::string error_of(const Outcome& outcome)
{
    return outcome ? "finished" : outcome.error();
}

std::vector<LastPoint> last_points(const std::string& source)
{
    return {
        {"pdf",
         [source](const std::filesystem::path& out, const qm::exports::BeforePublish& hook) {
             qm::exports::PdfExportJob job;
             job.source_path = source;
             job.slides = two_slides();
             job.destination = out / "deck.pdf";
             job.width = 640;
             job.height = 360;
             return error_of(qm::exports::run_pdf_export_with(job, hook));
         }},
        {"img",
         [source](const std::filesystem::path& out, const qm::exports::BeforePublish& hook) {
             qm::exports::ImageExportJob job;
             job.source_path = source;
             job.slides = two_slides();
             job.width = 320;
             job.height = 180;
             job.folder = out;
             job.format_label = "PNG";
             return error_of(qm::exports::run_image_export_with(job, {}, hook));
         }},
        {"mp4",
         [source](const std::filesystem::path& out, const qm::exports::BeforePublish& hook) {
             qm::exports::Mp4ExportJob job;
             job.source_path = source;
             job.slides = two_slides();
             job.width = 128;
             job.height = 72;
             job.transition = "fade";
             job.destination = out / "v.mp4";
             return error_of(qm::exports::run_mp4_export_with(job, {}, hook));
         }},
    };
}

std::map<std::string, std::string> files_with_bytes(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out[e.path().filename().string()] = qm::fixtures::slurp(e.path());
    return out;
}

} // namespace

// Asked after the export's last write, right before it renames its output
// onto the user's files, a stop still ends it: the earlier files keep their
// bytes and nothing of the run is left.
TEST(ExportPublishClaim, AStopAskedAfterTheLastWriteAndBeforeTheRenameEndsEachExport)
{
    app();
    AllowAfter allow;
    qm::fixtures::TempDir dir{"last-point"};
    const auto source = dir.path() / "source.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(source, qm::fixtures::pages(2)));
    const std::map<std::string, std::map<std::string, std::string>> earlier{
        {"pdf", {{"deck.pdf", "earlier deck"}}},
        {"img", {{"Slide 01.png", "earlier 1"}, {"Slide 02.png", "earlier 2"}}},
        {"mp4", {{"v.mp4", "earlier video"}}}};
    for (const auto& point : last_points(source.string())) {
        SCOPED_TRACE(point.kind);
        const auto out = dir.path() / point.kind;
        std::filesystem::create_directories(out);
        for (const auto& [name, bytes] : earlier.at(point.kind))
            std::ofstream(out / name, std::ios::binary) << bytes;
        qm::exporter::clear_current_export_stop();  // as the job's claim does
        bool reached = false;
        const std::string end = point.run(out, [&] {
            reached = true;
            // Everything is written: only hidden temporaries besides the earlier files.
            EXPECT_GT(files_with_bytes(out).size(), earlier.at(point.kind).size());
            EXPECT_TRUE(qm::exporter::request_current_export_stop());
        });
        EXPECT_TRUE(reached);
        EXPECT_EQ(end, qm::exporter::k_export_stopped_text);
        EXPECT_EQ(files_with_bytes(out), earlier.at(point.kind));

        // Not stopped, the same export publishes.
        qm::exporter::clear_current_export_stop();
        EXPECT_EQ(point.run(out, {}), "finished");
        EXPECT_NE(files_with_bytes(out), earlier.at(point.kind));
        QCoreApplication::processEvents();
    }
}
