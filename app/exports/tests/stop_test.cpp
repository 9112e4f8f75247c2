// The exit's stop of a running export: the job is asked to stop and waited
// for, so that what it removes on its way out is gone before the program is.
#include "qm/export/stop.hpp"
#include "qm/exports/jobs.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "stop_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

struct AllowAfter {
    AllowAfter() { qm::exports::set_launcher_progress([](std::optional<double>) {}); }
    ~AllowAfter()
    {
        qm::exporter::allow_exports();
        qm::exports::set_launcher_progress({});
    }
};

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
