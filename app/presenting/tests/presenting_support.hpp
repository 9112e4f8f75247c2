#pragma once
// The shared editor case (qm/fixtures/editor_case.hpp) with presenting
// installed as the program installs it, with the pointer, the screen count,
// the single-shot timers and the pointer trace recorded. The timers are not
// started: the cases drive the ticks themselves.
#include "qm/fixtures/editor_case.hpp"
#include "qm/presenting/presenting.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::presenting::test {

using ui_testing::pump_until;
using ui_testing::window;

class PresentingCase : public fixtures::EditorCase {
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the clock and runs one tick of each timer.
    void advance(std::chrono::milliseconds by);
    // Runs the single-shot timers armed so far, in order.
    void run_timers();
    // Waits until every cube job started so far has ended and posted.
    bool cube_jobs_settle();

    Presenting* presenting = nullptr;
    std::optional<PointerPos> pointer = PointerPos{400, 300};
    std::optional<int> screens;  // empty: the real screens
    std::vector<std::string> trace;  // "arm" and the notes
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
};

} // namespace qm::presenting::test
