// Export progress reaches the launcher entry as well as the status line, and
// is cleared when the export ends, whatever its outcome.
#include "qm/exports/jobs.hpp"

#include "test_app.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using qm::exports::export_fraction;

// Stands in as the process-wide launcher callback for its own lifetime and keeps each value in
// order of arrival, nullopt meaning the entry was cleared. The callback holds `this`, so a
// Recorder must stay where it was built: a copy or move would leave it pointing at the old object.
struct Recorder {
    std::vector<std::optional<double>> seen;
    Recorder()
    {
        qm::exports::set_launcher_progress([this](std::optional<double> f) { seen.push_back(f); });
    }
    // The empty function replaces the callback before `seen` is destroyed; a later report would
    // otherwise write through a dangling pointer.
    ~Recorder() { qm::exports::set_launcher_progress({}); }
};

using qm::exports::test::app;

TEST(LauncherProgress, Fraction)
{
    struct Case {
        std::uint64_t done, total;
        double want;
    };
    // More done than total is held at full (5 of 4 gives 1.0), and a total of zero gives 0.0
    // instead of a division by zero.
    for (const Case c : {Case{0, 4, 0.0}, Case{1, 4, 0.25}, Case{4, 4, 1.0}, Case{5, 4, 1.0}, Case{3, 0, 0.0}})
        EXPECT_DOUBLE_EQ(export_fraction(c.done, c.total), c.want) << c.done << "/" << c.total;
}

TEST(LauncherProgress, ProgressLeavesTheBusyNoticeItsTicks)
{
    using qm::exports::k_busy_notice_ticks;
    using qm::exports::progress_takes_status;
    const std::string notice = "busy";
    struct Case {
        const char* shown;
        int age;
        bool takes;
    };
    // The notice keeps the status line up to one tick short of the limit and yields at the limit
    // itself. The match is on the whole text, so "busy!" and an empty line give way at age 0.
    for (const Case c : {Case{"busy", 0, false}, Case{"busy", k_busy_notice_ticks - 1, false},
                         Case{"busy", k_busy_notice_ticks, true}, Case{"busy", 8, true}, Case{"Exporting… 10%", 0, true},
                         Case{"", 0, true}, Case{"busy!", 0, true}})
        EXPECT_EQ(progress_takes_status(c.shown, c.age, notice), c.takes) << c.shown << " " << c.age;
}

TEST(LauncherProgress, ImageExportReportsEachStepAndClearsAtTheEnd)
{
    app();
    Recorder rec;
    qm::exports::ImageExportJob job;
    job.format_label = "PNG";
    qm::exports::export_images_thread(std::move(job), [](const qm::exports::ImageExportJob&,
                                                         const qm::exports::ProgressFn& progress) {
        progress(1, 4);
        progress(2, 4);
        progress(4, 4);
        return qm::exports::ExportOutcome(4);
    });
    // Delivers what the export posted to the application; `rec` has to be alive still, and `seen`
    // is complete only after this.
    QCoreApplication::processEvents();
    // 1/4, 2/4 and 4/4 as fractions, then the clearing.
    const std::vector<std::optional<double>> want = {0.25, 0.5, 1.0, std::nullopt};
    EXPECT_EQ(rec.seen, want);
}

TEST(LauncherProgress, FailedMp4ExportClearsToo)
{
    app();
    Recorder rec;
    qm::exports::Mp4ExportJob job;
    qm::exports::export_mp4_thread(std::move(job), [](const qm::exports::Mp4ExportJob&,
                                                      const qm::exports::StageProgressFn& progress) {
        progress("compose", 1, 2);
        progress("encode", 1, 2);  // only the composing stage is shown
        return qm::exports::ExportOutcome(std::unexpected(std::string("disk full")));
    });
    QCoreApplication::processEvents();
    // Compose at 1 of 2 gives 0.5; had the encode stage been passed on, a second 0.5 would stand
    // before the clearing. The error outcome clears the entry just as success does.
    const std::vector<std::optional<double>> want = {0.5, std::nullopt};
    EXPECT_EQ(rec.seen, want);
}

TEST(LauncherProgress, PdfExportClearsAtTheEnd)
{
    app();
    Recorder rec;
    qm::exports::PdfExportJob job;
    qm::exports::export_pdf_thread(std::move(job), [](const qm::exports::PdfExportJob&) {
        return qm::exports::PdfOutcome();
    });
    QCoreApplication::processEvents();
    // The PDF callback is handed no progress function, so the clearing is the one report expected.
    const std::vector<std::optional<double>> want = {std::nullopt};
    EXPECT_EQ(rec.seen, want);
}

} // namespace
