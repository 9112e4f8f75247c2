// Creating the main window before the application object exists fails with a
// message and builds nothing.
#include "qm/ui/app_window.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(AppWindowWithoutApplication, CreateReportsMissingBackEnd)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    auto win = qm::ui::AppWindow::create();
    ASSERT_FALSE(win.has_value());
    EXPECT_EQ(win.error(), "no UI back end: the application object does not exist");
}

TEST(AppWindowWithoutApplication, CreateFailsWithOnlyACoreApplication)
{
    int argc = 1;
    char name[] = "ui_no_app_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto win = qm::ui::AppWindow::create();
    ASSERT_FALSE(win.has_value());
    EXPECT_EQ(win.error(), "no UI back end: the application object does not exist");
}
