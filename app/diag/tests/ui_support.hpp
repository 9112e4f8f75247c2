#pragma once
// The shared offscreen application and the real main window, shown at the
// program's start size, and a private command folder for driver steps on it.
#include "qm/diag/driver.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <qm/fixtures/temp_dir.hpp>
#include "qm/fixtures/read_file.hpp"

#include <QCoreApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace qm::diag::test {

using ui_testing::app;
using ui_testing::pump_until;
using fixtures::slurp;

inline const ui::AppWindow& window() { return ui_testing::shown_window(1456, 859); }

// A 0700 command folder of the case's own; each run writes one command and
// carries out one driver step on the main window.
class DriverSteps {
public:
    explicit DriverSteps(const char* name) : dir_(name)
    {
        EXPECT_FALSE(dir_.path().empty());
        ::chmod(dir_.path().c_str(), 0700);
        io.quit = [] {};
    }

    // The result record's text after the step; events the step posted are processed first.
    std::string run(const std::string& json)
    {
        std::ofstream(dir_.path() / "command.json") << json;
        EXPECT_TRUE(driver_step(dir_.path(), {&window().window()}, io)) << json;
        QCoreApplication::processEvents();
        return slurp(dir_.path() / "result.json");
    }
    std::string frame() const { return slurp(dir_.path() / "frame.rgba"); }

    DriverIo io;

private:
    fixtures::TempDir dir_;
};

} // namespace qm::diag::test
