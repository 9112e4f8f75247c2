#pragma once
// The shared offscreen window with the editor's handlers and presenting
// installed as the program installs them, on a manual clock, with the pointer,
// the screen count, the single-shot timers and the pointer trace recorded. The
// timers are not started: the cases drive the ticks themselves.
#include "qm/editor/editor.hpp"
#include "qm/fixtures/temp_dir.hpp"
#include "qm/platform/clock.hpp"
#include "qm/presenting/presenting.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::presenting::test {

using ui_testing::pump_until;
using ui_testing::window;

class PresentingCase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    results::UiTarget ui() const { return results::ui_target(window()); }
    ui::AppBridge& bridge() const { return window().bridge(); }
    ui::SlideNav& nav() const { return window().nav(); }
    shell::EditorState& state() const { return shell::editor_state(); }

    // A document of `slides` slides, slide i holding page i of a PDF of flat
    // colour pages, opened as the current PDF.
    void colour_document(int slides);
    // Moves the clock and runs one tick of each timer.
    void advance(std::chrono::milliseconds by);
    // Runs the single-shot timers armed so far, in order.
    void run_timers();
    // Waits until every cube job started so far has ended and posted.
    bool cube_jobs_settle();

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<results::ResultsState> results;
    std::shared_ptr<editor::Editor> ed;
    Presenting* presenting = nullptr;
    std::optional<PointerPos> pointer = PointerPos{400, 300};
    std::optional<int> screens;  // empty: the real screens
    std::vector<std::string> trace;  // "arm" and the notes
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    std::vector<render::RenderRequest> sent;
    std::pair<double, double> canvas{960, 540};
    fixtures::TempDir dir{"qm-presenting"};
};

} // namespace qm::presenting::test
