// The memory a software window's first frame is drawn into, reserved and
// made ready ahead: given back at the first expose, the frame unchanged.
#include "qm/renderer/surface_ahead.hpp"
#include "offscreen_app.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using qm::renderer::give_back_at_first_expose;
using qm::renderer::reserve_held;
using qm::renderer::reserve_surface;

TEST(SurfaceAhead, TheSurfaceTakesFourBytesAPixelAndItsBlockALittleMore)
{
    struct Row {
        int width, height;
        std::size_t surface;
    };
    const Row rows[] = {{1456, 859, 5002816}, {1, 1, 4}, {0, 859, 0}, {1456, 0, 0}, {-3, 10, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        EXPECT_EQ(qm::renderer::surface_bytes(row.width, row.height), row.surface);
        const std::size_t block = qm::renderer::surface_block_bytes(row.surface);
        if (row.surface == 0) {
            EXPECT_EQ(block, 0u);
        } else {
            EXPECT_GT(block, row.surface);
            EXPECT_LE(block, row.surface + (std::size_t(1) << 20));
        }
    }
}

// A window of a few rounded, bordered and plain rectangles and a text: what
// the software renderer's fills and glyphs write into the surface.
struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();

    Scene()
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Rectangle { width: 320; height: 200; color: '#eef1f6'\n"
                          "  Rectangle { x: 10; y: 10; width: 120; height: 40; radius: 999; color: 'white';"
                          "              border.width: 1; border.color: '#e3e7ef' }\n"
                          "  Rectangle { x: 150; y: 20; width: 100; height: 60; radius: 14; color: '#1f5faf' }\n"
                          "  Rectangle { x: 0; y: 150; width: 320; height: 1; color: '#98a2b3' }\n"
                          "  Text { x: 20; y: 100; text: 'Quillmere'; font.pixelSize: 20; color: '#1b2433' } }",
                          QUrl(QStringLiteral("qrc:/qm_test/Surface.qml")));
        root.reset(component.create());
        EXPECT_NE(root, nullptr) << component.errorString().toStdString();
        window->resize(320, 200);
        if (auto* item = qobject_cast<QQuickItem*>(root.get()))
            item->setParentItem(window->contentItem());
    }

    // The first frame's picture, read once it is swapped.
    QImage first_frame()
    {
        bool swapped = false;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&swapped] { swapped = true; });
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
        EXPECT_TRUE(QTest::qWaitFor([&swapped] { return swapped; }, 10000));
        return window->grabWindow();
    }
};

// The windows' back end as the program chooses it where no display offers
// hardware drawing (the offscreen platform's tests are drawn that way anyway).
QGuiApplication& software_app()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return qm::renderer::testing::offscreen_app();
}

TEST(SurfaceAhead, AReserveIsGivenBackAtTheFirstExposeAndTheFrameIsTheSame)
{
    software_app();
    Scene plain;
    const QImage expected = plain.first_frame();
    ASSERT_FALSE(expected.isNull());

    Scene ahead;
    const auto reserve = reserve_surface({320, 200});
    ASSERT_NE(reserve, nullptr);
    give_back_at_first_expose(*ahead.window, reserve);
    // Held while the window is made and placed; the touching thread may be
    // anywhere in it.
    EXPECT_TRUE(reserve_held(*reserve));
    const QImage shot = ahead.first_frame();
    EXPECT_FALSE(reserve_held(*reserve));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

TEST(SurfaceAhead, AWindowThatGoesBeforeItIsShownGivesItsReserveBack)
{
    software_app();
    Scene scene;
    const auto reserve = reserve_surface({320, 200});
    ASSERT_NE(reserve, nullptr);
    give_back_at_first_expose(*scene.window, reserve);
    EXPECT_TRUE(reserve_held(*reserve));
    scene.window.reset();
    EXPECT_FALSE(reserve_held(*reserve));
    // No window, nothing: a null reserve is accepted and ignored.
    Scene other;
    give_back_at_first_expose(*other.window, nullptr);
    EXPECT_FALSE(other.first_frame().isNull());
}

} // namespace
