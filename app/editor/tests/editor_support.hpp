#pragma once
// The shared offscreen application and main window, with the editor's
// handlers wired as the program wires them, a manual clock, timers run
// by hand, and every render request recorded (and passed on to a running service).
#include "qm/editor/editor.hpp"
#include "qm/platform/clock.hpp"
#include "qm/render/messages.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qm::editor::test {

using ui_testing::app;
using ui_testing::pump_until;
using ui_testing::test_tmp;
using ui_testing::window;

class EditorCase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    UiTarget ui() const { return results::ui_target(window()); }
    ui::AppBridge& bridge() const { return window().bridge(); }
    ui::SlideNav& nav() const { return window().nav(); }
    shell::EditorState& state() const { return shell::editor_state(); }
    core::Project& project() const { return shell::editor_state().project; }
    ui::RowModel& rows(std::size_t slide) const { return *page_model(slide); }

    // Page-image requests sent since the last take.
    std::vector<render::request::PageImage> take_page_requests();
    // Runs the single-shot timers armed so far, in order.
    void run_timers();
    bool has_line(std::string_view part) const;
    // Fills the page strip's rows and aspects as an open document would.
    void fake_document(int pages, float aspect = 1.414f);

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<results::ResultsState> results;
    std::shared_ptr<Editor> ed;
    std::vector<render::RenderRequest> sent;
    std::vector<std::function<void()>> timers;
    std::vector<std::string> lines;
    std::pair<double, double> canvas{960, 540};  // the slide canvas on screen
};

// An editor case on the shown window: exposed and settled before each case.
class ShownEditorCase : public EditorCase {
protected:
    void SetUp() override;
    // Lets bindings, polish and queued calls run before the next event.
    static void settle();
};

// Appends the items named `name` below `item`, searching the visual tree
// (a repeater's delegates are not QObject children of their view).
void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out);

} // namespace qm::editor::test
