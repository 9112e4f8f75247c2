// Creating the main window before the application object exists fails with a
// message and builds nothing; asking for the fonts before it does nothing,
// and they are there once it exists.
#include "qm/ui/app_window.hpp"

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlEngine>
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

TEST(AppWindowWithoutApplication, FontsAskedForBeforeTheApplicationAreThereOnceItExists)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    qm::ui::begin_font_setup();
    int argc = 1;
    char name[] = "ui_no_app_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    qm::ui::prepare_engine(engine);
    EXPECT_EQ(QGuiApplication::font().family(), "Be Vietnam Pro");
    // Every embedded face, matched exactly (no fallback, no synthesised weight).
    const struct {
        const char* family;
        int weight;
    } faces[] = {{"Baloo 2", 500},        {"Baloo 2", 700},        {"Be Vietnam Pro", 400}, {"Be Vietnam Pro", 500},
                 {"Be Vietnam Pro", 600}, {"Be Vietnam Pro", 700}, {"Noto Sans Mono", 400}, {"Noto Sans Mono", 700}};
    for (const auto& face : faces) {
        QFont font(QString::fromLatin1(face.family));
        font.setPixelSize(13);
        font.setWeight(static_cast<QFont::Weight>(face.weight));
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QString::fromLatin1(face.family)) << face.family << " " << face.weight;
        EXPECT_EQ(info.weight(), face.weight) << face.family << " " << face.weight;
        EXPECT_TRUE(info.exactMatch()) << face.family << " " << face.weight;
    }
}
