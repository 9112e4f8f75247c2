// A PDF or video export sweeps, from the folder it writes into, what exports
// killed while they wrote left there: the folder of the file a chosen link
// names, where the export's own temporary goes.
#include "qm/exports/jobs.hpp"

#include "test_app.hpp"

#include <gtest/gtest.h>
#include <qm/fixtures/temp_dir.hpp>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A process id that no longer runs.
pid_t gone_pid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A hidden temporary of `name` left by a dead writer two hours ago.
fs::path left_temporary(const fs::path& folder, const std::string& name)
{
    const fs::path temp = folder / fmt::format(".{}.{}-0-0123abcd.tmp", name, gone_pid());
    std::ofstream(temp) << "half a file";
    const timeval old[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ::utimes(temp.c_str(), old);
    return temp;
}

} // namespace

TEST(ExportTemporaries, AnExportThroughALinkSweepsTheFolderOfTheFileItNames)
{
    qm::exports::test::app();
    qm::fixtures::TempDir dir;
    fs::create_directories(dir.path() / "real");
    fs::create_symlink("real/deck.pdf", dir.path() / "deck.pdf");
    fs::create_symlink("real/talk.mp4", dir.path() / "talk.mp4");

    const fs::path pdf_left = left_temporary(dir.path() / "real", "deck.pdf");
    qm::exports::PdfExportJob pdf;
    pdf.destination = dir.path() / "deck.pdf";
    qm::exports::export_pdf_thread(std::move(pdf), [](const qm::exports::PdfExportJob&) -> qm::exports::PdfOutcome {
        return {};
    });
    EXPECT_FALSE(fs::exists(pdf_left));

    const fs::path mp4_left = left_temporary(dir.path() / "real", "talk.mp4");
    qm::exports::Mp4ExportJob mp4;
    mp4.destination = dir.path() / "talk.mp4";
    qm::exports::export_mp4_thread(std::move(mp4),
                                   [](const qm::exports::Mp4ExportJob&, const qm::exports::StageProgressFn&)
                                       -> qm::exports::ExportOutcome { return 0; });
    EXPECT_FALSE(fs::exists(mp4_left));
    QCoreApplication::processEvents();
}
