// With two screens, entering a presentation asks the presenter window to open.
#include "presenting_support.hpp"

#include <QGuiApplication>

namespace {

using namespace qm::presenting::test;

// Leaves the fixture's screen count empty, so the hook reports the real screens of the platform
// configuration.
class TwoScreens : public PresentingCase {};

TEST_F(TwoScreens, EnteringOpensThePresenterAndLeavingClosesIt)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the offscreen configuration gives two screens";
    // Records the argument of each call, so one comparison checks both that there was a single
    // call and that it passed true.
    std::vector<bool> opened;
    int closed = 0;
    state().open_presenter = [&](bool presenting) { opened.push_back(presenting); };
    state().close_presenter = [&] { ++closed; };
    bridge().set_presenting(true);
    EXPECT_EQ(opened, std::vector<bool>{true});
    EXPECT_EQ(closed, 0);
    bridge().set_presenting(false);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(closed, 1);
}

// SetUp leaves both presenter callbacks empty. Calling an empty std::function throws, so entering
// and leaving must skip them.
TEST_F(TwoScreens, NoCellNoCall)
{
    bridge().set_presenting(true);
    EXPECT_TRUE(bridge().presenting());
    bridge().set_presenting(false);
    EXPECT_FALSE(bridge().presenting());
}

} // namespace
