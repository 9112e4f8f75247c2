#include <gtest/gtest.h>

#include "qm/shell/handler_timer.hpp"

using namespace qm::shell;
using namespace std::chrono;

TEST(HandlerTimer, WritesOnlyAboveEightMilliseconds)
{
    struct Case { microseconds took; std::string line; };
    const Case cases[] = {
        {microseconds(12000), "[ui-slow] t=1012ms dur=12.0ms tone_hint 3"},
        {microseconds(8000), ""},
        {microseconds(8001), "[ui-slow] t=1008ms dur=8.0ms tone_hint 3"},
        {microseconds(8050), "[ui-slow] t=1008ms dur=8.1ms tone_hint 3"},
    };
    for (const auto& c : cases) {
        qm::platform::ManualClock clock;
        const auto reference = clock.now();
        clock.advance(milliseconds(1000));
        std::vector<std::string> lines;
        {
            HandlerTimer t("tone_hint 3", reference, clock, [&](const std::string& l) { lines.push_back(l); });
            clock.advance(c.took);
        }
        if (c.line.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}
