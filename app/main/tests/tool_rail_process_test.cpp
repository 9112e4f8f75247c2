// The tool rail in the built program, driven through its command folder: the
// window opens at 1456 x 859, so the rail is 651 px tall (buttons 44 px high,
// rows 4 px apart, cells 6 px apart) and starts at y 144.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>

#include <cstdio>
#include <string>

using qm::fixtures::DriverHarness;

namespace {

std::string rgb_at(const std::string& frame, int x, int y)
{
    const size_t i = (size_t(y) * 1456 + size_t(x)) * 4;
    if (frame.size() < i + 4)
        return "none";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", static_cast<unsigned char>(frame[i]),
                  static_cast<unsigned char>(frame[i + 1]), static_cast<unsigned char>(frame[i + 2]));
    return buf;
}

bool has_tool(const nlohmann::json& r) { return r.contains("tool"); }

} // namespace

TEST(ToolRailProcess, PenButtonAndQuickColour)
{
    DriverHarness h(QM_QUILLMERE_EXE, {});
    ASSERT_TRUE(h.started());
    const auto first = h.send_until(R"({"act":"state"})", has_tool);
    ASSERT_TRUE(first) << h.stderr_text();
    EXPECT_EQ(first->record["tool"], "select");

    // Pen: the right button of the first row, x 80..144, y 150..194.
    const auto pen = h.send(R"({"act":"click","x":112,"y":172})");
    ASSERT_TRUE(pen) << h.stderr_text();
    EXPECT_EQ(pen->record["tool"], "pen");

    // The stroke sample in the pill (y 463..503) starts red; the fifth quick
    // colour (second row, middle: x 64..88, y 539..563) has no ring yet.
    const auto before = h.send(R"({"act":"state"})");
    ASSERT_TRUE(before);
    EXPECT_EQ(rgb_at(before->frame, 45, 483), "e5484d");
    EXPECT_EQ(rgb_at(before->frame, 62, 551), "f4f6fa");

    const auto chip = h.send(R"({"act":"click","x":76,"y":551})");
    ASSERT_TRUE(chip) << h.stderr_text();
    const auto after = h.send(R"({"act":"state"})");
    ASSERT_TRUE(after);
    EXPECT_EQ(rgb_at(after->frame, 45, 483), "2d7ff9");
    EXPECT_EQ(rgb_at(after->frame, 62, 551), "1f5faf");  // the ring, 3 px outside the chip
    EXPECT_EQ(after->record["tool"], "pen");

    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
