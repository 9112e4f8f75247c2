#pragma once
// The shared editor case (qm/fixtures/editor_case.hpp) with the presenter
// installed as the program installs it, on the case's manual clock and a
// fixed time of day, its lines recorded. The clock timer is not started: the
// cases tick it themselves. Render jobs run on real threads unless a case
// holds them back (`hold_jobs`) to start them in the order it wants.
#include "qm/export/bitmap.hpp"
#include "qm/fixtures/editor_case.hpp"
#include "qm/presenter/presenter.hpp"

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

class PresenterCase : public fixtures::EditorCase {
protected:
    void SetUp() override;
    void TearDown() override;

    PresenterView& view() const { return *presenter->view(); }

    // Installs the presenter with the case's hooks (SetUp does it once).
    void install();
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

    std::pair<int, int> time_of_day{9, 5};
    bool hold_jobs = false;
    std::vector<std::function<void()>> held;
    PresenterHooks hooks;  // filled by SetUp; a case may change it and install() again
    Presenter* presenter = nullptr;

private:
    mutable std::mutex lines_mutex_;
    std::vector<std::string> lines_;
};

// Bytes of an image as RGBA rows, for exact comparison.
QByteArray rgba_bytes(const QImage& image);

} // namespace qm::presenter::test
