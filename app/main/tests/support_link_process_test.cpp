// The support links in the built program: a click on the top bar's "Join
// Discord" logs the address and starts the desktop's opener with it; when the
// browser cannot be opened, standard error says why, not which address.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;

TEST(SupportLinkProcess, ABrowserThatCannotBeOpenedIsReportedWithItsCause)
{
    qm::fixtures::TempDir dir("support-link");
    const fs::path pdf = dir.path() / "fixture.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(1)));
    // An opener that finds no browser, as xdg-open does on a desktop without one.
    const fs::path failing = dir.path() / "failing" / "xdg-open";
    fs::create_directories(failing.parent_path());
    std::ofstream(failing) << "#!/bin/sh\necho \"opener: no method available for opening '$1'\" >&2\nexit 3\n";
    ::chmod(failing.c_str(), 0755);
    fs::create_directories(dir.path() / "empty");

    struct Case {
        fs::path path;
        std::string cause;
    };
    for (const Case& c : {Case{failing.parent_path(), failing.string() + " exited with status 3"},
                          Case{dir.path() / "empty", "xdg-open: No such file or directory"}}) {
        SCOPED_TRACE(c.cause);
        DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()}, {{"PATH", c.path.string()}});
        ASSERT_TRUE(h.started());
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) { return r.value("pages", 0) == 1; }))
            << h.stderr_text();
        const auto link = qm::fixtures::find_text(h.shown_texts(), "Join Discord");
        ASSERT_TRUE(link) << h.stderr_text();
        ASSERT_TRUE(h.send("{\"act\":\"click\",\"x\":" + std::to_string(link->cx()) +
                           ",\"y\":" + std::to_string(link->cy()) + "}"));
        const std::string line = "[support] Cannot open browser: " + c.cause + "\n";
        ASSERT_TRUE(h.wait_for_stderr(line)) << h.stderr_text();
        const std::string err = h.stderr_text();
        EXPECT_EQ(err.find("Cannot open browser: https://"), std::string::npos) << err;
        // The address is in the launch log, and the opener was given it.
        EXPECT_NE(qm::fixtures::slurp(h.launch_log()).find("support-link kind=1 url=https://quillmere.app/discord"),
                  std::string::npos);
        if (c.path == failing.parent_path()) {
            const auto own = err.find("opener: no method available for opening 'https://quillmere.app/discord'");
            EXPECT_NE(own, std::string::npos) << err;
            EXPECT_LT(own, err.find(line)) << err;
        }
        EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    }
}
