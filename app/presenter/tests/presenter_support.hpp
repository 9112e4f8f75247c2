#pragma once
// The shared offscreen main window with the editor's handlers and the
// presenter installed as the program installs them, on a manual clock and a
// fixed time of day, its lines recorded. The clock timer is not started: the
// cases tick it themselves. Render jobs run on real threads unless a case
// holds them back (`hold_jobs`) to start them in the order it wants.
#include "qm/editor/editor.hpp"
#include "qm/export/bitmap.hpp"
#include "qm/fixtures/temp_dir.hpp"
#include "qm/platform/clock.hpp"
#include "qm/presenter/presenter.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm::presenter::test {

using ui_testing::pump_until;
using ui_testing::window;

class PresenterCase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    results::UiTarget ui() const { return results::ui_target(window()); }
    ui::AppBridge& bridge() const { return window().bridge(); }
    ui::SlideNav& nav() const { return window().nav(); }
    shell::EditorState& state() const { return shell::editor_state(); }
    PresenterView& view() const { return *presenter->view(); }

    // Installs the presenter with the case's hooks (SetUp does it once).
    void install();
    // A document of `slides` slides, slide i holding page i of a PDF of flat
    // colour pages, opened as the current PDF.
    void colour_document(int slides);
    // The recorded lines, and how many of them start with `prefix`.
    std::vector<std::string> lines() const;
    std::size_t count_lines(const std::string& prefix) const;
    // Waits for the n-th line starting with `prefix`.
    bool wait_line(const std::string& prefix, std::size_t n = 1);
    // Every render job started so far has ended and what it posted has run.
    bool jobs_settle();
    // Runs the held jobs in order, each to its end.
    void run_held_jobs();
    // What compose_slides gives for `slide` at the presenter's 960 x 540.
    QImage composed(std::size_t slide) const;

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::pair<int, int> time_of_day{9, 5};
    bool hold_jobs = false;
    std::vector<std::function<void()>> held;
    PresenterHooks hooks;  // filled by SetUp; a case may change it and install() again
    std::shared_ptr<results::ResultsState> results;
    std::shared_ptr<editor::Editor> ed;
    Presenter* presenter = nullptr;
    fixtures::TempDir dir{"qm-presenter"};

private:
    mutable std::mutex lines_mutex_;
    std::vector<std::string> lines_;
};

// Bytes of an image as RGBA rows, for exact comparison.
QByteArray rgba_bytes(const QImage& image);

} // namespace qm::presenter::test
