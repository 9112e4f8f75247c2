// The probe and auto-export runners on a manual clock, and the layout probe.
#include "qm/diag/runners.hpp"
#include "qm/diag/perf.hpp"

#include "ui_support.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/bridge_tables.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <qm/fixtures/temp_dir.hpp>

#include <QQuickWindow>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace std::chrono_literals;
using qm::diag::test::window;

namespace {

std::string pid_suffix() { return " pid=" + std::to_string(::getpid()); }

qm::ui::RowModel& canvas_model()
{
    // The model is made once and never deleted, so pointers handed to a probe stay valid. Its rows
    // carry over between cases, so each case that uses it sets or clears them first.
    static auto* model = new qm::ui::RowModel({QM_CANVAS_PAGE_ROW_FIELDS});
    return *model;
}

} // namespace

TEST(Runners, PhaseLengthsAndCurves)
{
    // A phase is a third of the requested seconds in whole numbers, but at least 4: 6 gives 4
    // rather than 2, 13 gives 4, 15 gives 5.
    const std::pair<uint32_t, uint32_t> cases[] = {{6, 4}, {12, 4}, {13, 4}, {15, 5}, {300, 100}};
    for (const auto& [n, secs] : cases)
        EXPECT_EQ(qm::diag::probe_phase_seconds(n), secs) << n;
    // The swing starts at the base position and is 6 units away after 0.375 s. The zoom starts at
    // 1.0 and reaches 1.25 after 1.5 s.
    EXPECT_FLOAT_EQ(qm::diag::probe_swing_x(30, 0), 30);
    EXPECT_NEAR(qm::diag::probe_swing_x(30, 0.375f), 36, 1e-4);
    EXPECT_DOUBLE_EQ(qm::diag::probe_zoom(0), 1.0);
    EXPECT_DOUBLE_EQ(qm::diag::probe_zoom(1.5), 1.25);
}

TEST(Runners, ProbeRunOnAManualClock)
{
    const auto& w = window();
    auto& bridge = w.bridge();
    w.nav().set_current_slide(0);
    canvas_model().set_rows({QVariantMap{{"id", 9}, {"x", 30.0}}});
    qm::platform::ManualClock clock;
    std::vector<std::string> lines;
    int placed = 0;
    // The sum grows only for page 0 at 33, 20. A call with other arguments leaves it at 0 and a
    // repeated call makes it 2, so the later check for 1 catches both.
    w.on_place_pdf_page([&placed](int page, double x, double y) { placed += page == 0 && x == 33 && y == 20; });

    qm::diag::ProbeContext ctx;
    ctx.window = &w.window();
    ctx.models = [] { return std::vector<qm::ui::RowModel*>{&canvas_model()}; };
    ctx.clock = &clock;
    ctx.out = [&lines](const std::string& l) { lines.push_back(l); };
    // Six seconds give two phases of 4 s each, drag and then zoom, so the run ends at 8 s.
    // Beginning it already places the page, writes the first line and turns zoom measuring on.
    auto run = qm::diag::begin_probe(ctx, 6);
    ASSERT_TRUE(run);
    EXPECT_EQ(placed, 1);
    EXPECT_TRUE(qm::diag::zoom_measuring());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[probe] bat_dau secs=6 drag=4s zoom=4s" + pid_suffix());

    clock.advance(375ms);  // a quarter of the 1.5 s swing
    // The same step function serves both phases and picks by elapsed time. Here it is still in the
    // drag phase and moves the row from 30 to 36.
    qm::diag::probe_zoom_step(*run);
    EXPECT_NEAR(canvas_model().value(0, "x").toDouble(), 36, 1e-4);

    // The manual clock adds up, so the 375 ms already spent are taken off to land on exactly 4 s.
    // The step that changes phase also puts the row back at its starting x of 30.
    clock.advance(4s - 375ms);  // t = 4.0: the preview opens at zoom 1.0
    qm::diag::probe_zoom_step(*run);
    EXPECT_EQ(lines.back(), "[probe] zoom begin" + pid_suffix());
    EXPECT_DOUBLE_EQ(canvas_model().value(0, "x").toDouble(), 30);
    EXPECT_TRUE(bridge.page_preview_open());
    EXPECT_DOUBLE_EQ(bridge.preview_zoom(), 1.0);

    clock.advance(1500ms);  // t = 5.5
    qm::diag::probe_zoom_step(*run);
    EXPECT_NEAR(bridge.preview_zoom(), 1.25, 1e-9);

    clock.advance(2500ms);  // t = 8.0
    qm::diag::probe_zoom_step(*run);
    // A step after the end must do nothing: the count of three lines below would show a second
    // closing line.
    qm::diag::probe_zoom_step(*run);  // finished once
    EXPECT_EQ(lines.back(), "[probe] ket_thuc t=8.0s" + pid_suffix());
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_FALSE(bridge.page_preview_open());
    EXPECT_FALSE(qm::diag::zoom_measuring());
}

TEST(Runners, ProbeSkipsASlideWithoutPages)
{
    // With no rows there is nothing to drag, so no run is returned, one line gives the reason and
    // zoom measuring stays off.
    canvas_model().clear();
    std::vector<std::string> lines;
    qm::diag::ProbeContext ctx;
    ctx.window = &window().window();
    ctx.models = [] { return std::vector<qm::ui::RowModel*>{&canvas_model()}; };
    ctx.out = [&lines](const std::string& l) { lines.push_back(l); };
    EXPECT_FALSE(qm::diag::begin_probe(ctx, 6));
    EXPECT_EQ(lines, std::vector<std::string>{"[probe] bo qua: slide khong co item" + pid_suffix()});
    EXPECT_FALSE(qm::diag::zoom_measuring());
    // An unset model source is handled like an empty slide: again no run and one more line.
    ctx.models = {};
    EXPECT_FALSE(qm::diag::begin_probe(ctx, 6));
    EXPECT_EQ(lines.size(), 2u);
}

TEST(Runners, AutoExportEntryRunsItsAction)
{
    std::vector<std::string> lines, actions;
    window().on_run_action([&actions](const QString& id) { actions.push_back(id.toStdString()); });
    qm::diag::run_autoexport_entry("usb", &window().window(), [&lines](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(lines, std::vector<std::string>{"[autoexport] chạy: usb"});
    EXPECT_EQ(actions, std::vector<std::string>{"usb"});
    // The handler above refers to a local vector, so it is replaced before that vector goes away;
    // the window is shared with other cases.
    window().on_run_action([](const QString&) {});
}

TEST(LayoutProbe, LineFormat)
{
    // The 26 values are five rectangles of four numbers, the window's width and height at 20 and
    // 21, and one more rectangle. Values are rounded to whole numbers: 0.4 becomes 0 and 858.6
    // becomes 859.
    std::vector<double> v(26, 0.0);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<double>(i) + 0.4;
    v[20] = 1456;
    v[21] = 858.6;
    EXPECT_EQ(qm::diag::layout_probe_line(v),
              "hdr=0,1,2,3 strip=4,5,6,7 rack=8,9,10,11 stage=12,13,14,15 ftr=16,17,18,19 win=1456x859 "
              "props=22,23,24,25");
}

TEST(LayoutProbe, AppendsOnlyIntoAnExistingFolder)
{
    qm::fixtures::TempDir dir("layout-probe");
    const auto file = dir.path() / "proof" / "GIONG_MAU" / "layout_probe.log";
    // The folder does not exist yet, and the tick must neither create it nor write anything. Once
    // it exists, each of the two ticks appends one line, hence the count of 2.
    qm::diag::layout_probe_tick(window().window(), file);
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
    std::filesystem::create_directories(file.parent_path());
    qm::diag::layout_probe_tick(window().window(), file);
    qm::diag::layout_probe_tick(window().window(), file);
    std::ifstream in(file);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        EXPECT_NE(line.find(" win=1456x859 "), std::string::npos) << line;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // line's beginning.
        EXPECT_EQ(line.rfind("hdr=0,0,1456,144 ", 0), 0u) << line;
    }
    EXPECT_EQ(count, 2);
}
