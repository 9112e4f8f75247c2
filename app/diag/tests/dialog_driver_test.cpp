// The confirmation dialog through the command-file driver, in the real main
// window at 1456 x 859. The program's own answer handler comes with the
// project-file flows; until then a stand-in does what it does for these
// steps: with unsaved changes "close-request" asks "close", "cancel" clears it.
#include "qm/diag/driver.hpp"

#include "ui_support.hpp"

#include "qm/ui/app_bridge.hpp"

#include <qm/fixtures/temp_dir.hpp>

#include <QQuickWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using qm::diag::test::window;

namespace {

// "rr gg bb aa" of the frame's pixel at (x, y), logical pixels.
std::string pixel(const std::string& frame, double dpr, int width, int x, int y)
{
    const size_t row = static_cast<size_t>(std::lround(width * dpr));
    const size_t at = (static_cast<size_t>(std::lround(y * dpr)) * row + static_cast<size_t>(std::lround(x * dpr))) * 4;
    if (at + 4 > frame.size())
        return "outside";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x %02x %02x %02x", static_cast<unsigned char>(frame[at]),
                  static_cast<unsigned char>(frame[at + 1]), static_cast<unsigned char>(frame[at + 2]),
                  static_cast<unsigned char>(frame[at + 3]));
    return buf;
}

} // namespace

TEST(DialogThroughTheDriver, CloseRequestAsksAndAShortcutKeyChangesNothing)
{
    const auto& w = window();
    auto& bridge = w.bridge();
    QStringList answers;
    bool unsaved = false;
    w.on_commit_drawn_mark([&] { unsaved = true; });
    w.on_dialog_action([&](const QString& answer) {
        answers.append(answer);
        const QString kind = bridge.dialog_kind();
        if (answer == QLatin1String("close-request") && kind.isEmpty() && unsaved)
            bridge.set_dialog_kind(QStringLiteral("close"));
        else if (answer == QLatin1String("cancel") && !kind.isEmpty())
            bridge.set_dialog_kind(QString());
    });

    qm::diag::test::DriverSteps driver("dialog-driver");
    auto run = [&](const std::string& json) { return driver.run(json); };

    run(R"({"act":"mark"})");
    const std::string asked = run(R"({"act":"answer","op":"close-request"})");
    EXPECT_NE(asked.find("\"confirm\": \"close\""), std::string::npos) << asked;
    const std::string frame = driver.frame();
    const double dpr = w.window().devicePixelRatio();
    // The card's white fill at (530, 345); the dimmed window around it.
    EXPECT_EQ(pixel(frame, dpr, 1456, 530, 345), "ff ff ff ff");
    EXPECT_NE(pixel(frame, dpr, 1456, 10, 10), "ff ff ff ff");

    const std::string after_delete = run(R"({"act":"key","op":"delete"})");
    EXPECT_NE(after_delete.find("\"confirm\": \"close\""), std::string::npos) << after_delete;
    EXPECT_EQ(answers, QStringList{QStringLiteral("close-request")});

    // Answered, the program clears the kind and the dialog goes.
    run(R"({"act":"answer","op":"cancel"})");
    const std::string cleared = run(R"({"act":"state"})");
    EXPECT_NE(cleared.find("\"confirm\": \"\""), std::string::npos) << cleared;
    EXPECT_EQ(pixel(driver.frame(), dpr, 1456, 10, 10), "ff ff ff ff");
}
