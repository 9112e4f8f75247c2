// The image items on whole pixels, opaque uploads, and drawing again after
// the window let its graphics resources go.
#include "qm/renderer/program_image.hpp"
#include "qm/renderer/register.hpp"
#include "offscreen_app.hpp"
#include "../src/pixel_snap.hpp"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using qm::renderer::ProgramImage;

// Small QML scenes are drawn in a real window and checked by comparing blocks of grabbed pixels,
// or by asking an item for its snap shift or its last upload. Scene's constructor registers the
// types, compiles the text, puts the root under the window's content item and waits until the
// window is exposed, so a test can grab at once. Tests then reach items by objectName, change them
// and grab again. The icons of a process share one SVG file, written the first time with_icon
// builds a scene's text.
struct Scene {
    QGuiApplication& app = qm::renderer::testing::offscreen_app();  // before the engine
    QQmlEngine engine;
    // Members are destroyed in reverse order: the window, then this root, then the engine that
    // made it. setParentItem gives the root a visual parent only, so this pointer stays its owner.
    std::unique_ptr<QObject> root;
    QQuickWindow window;

    explicit Scene(const QByteArray& body, QSize size)
    {
        // Comes before the text is compiled, because the import of Quillmere.Renderer is resolved
        // then.
        qm::renderer::register_qml_types();
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Quillmere.Renderer\n") + body,
                          QUrl(QStringLiteral("qrc:/qm_test/Painted.qml")));
        root.reset(component.create());
        // An EXPECT, as a gtest ASSERT cannot return from a constructor. If the text fails to
        // compile, the scene goes on with a null root: the window shows empty and find gives
        // nullptr.
        EXPECT_NE(root, nullptr) << component.errorString().toStdString();
        window.resize(size);
        window.setColor(Qt::white);
        if (auto* item = qobject_cast<QQuickItem*>(root.get()))
            item->setParentItem(window.contentItem());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    }
    template <typename T = QQuickItem>
    T* find(const char* name) const
    {
        // Searches all descendants of the root but never matches the root itself, so the name has
        // to sit on an item inside it.
        return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
};

// A 24 × 24 icon drawn in black (a cross and a ring), as a file the items read.
QString icon_file()
{
    // The lambda runs on the first call only; later calls get the same path and write nothing.
    static const QString path = [] {
        const char* tmp = std::getenv("TMPDIR");
        // Named after this process: tests of this file run as processes side by
        // side, and one rewriting a shared file could let another read it empty.
        const QString file = QString::fromLocal8Bit(tmp && *tmp ? tmp : "/tmp") +
                             QStringLiteral("/painted_icon_%1.svg").arg(QCoreApplication::applicationPid());
        static const QString* const made = new QString(file);  // outlives every static
        // The handler is registered before path is finished, so at exit path is destroyed before
        // the handler runs. It therefore reads the heap copy, through a static because a lambda
        // given to atexit cannot capture.
        std::atexit([] { QFile::remove(*made); });
        // Closed and flushed when the lambda returns, so the file is complete before a caller sees
        // its path.
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write("<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
                      "<path d='M12 3v18M3 12h18' stroke='black' stroke-width='2.3' fill='none'/>"
                      "<circle cx='12' cy='12' r='7.4' stroke='black' stroke-width='1.3' fill='none'/></svg>");
        return file;
    }();
    return path;
}

// The body with every "ICON" replaced by the icon file's path.
QByteArray with_icon(const char* body)
{
    // The match is case sensitive, so TintedIcon and an objectName of 'icon' are left alone.
    return QString::fromUtf8(body).replace(QStringLiteral("ICON"), icon_file()).toUtf8();
}

// The pixels of a w × h block at (x, y).
QImage block(const QImage& shot, int x, int y, int w, int h)
{
    // One format for both sides of a comparison, since QImage's == holds images of different
    // formats unequal.
    return shot.copy(x, y, w, h).convertToFormat(QImage::Format_ARGB32);
}

TEST(PaintedItems, IconsAndImagesOnAHalfPixelDrawAsOnAWholeOne)
{
    Scene scene(with_icon("Item { width: 200; height: 400\n"
                "  TintedIcon { x: 10; y: 335; width: 24; height: 24; source: 'ICON'; color: 'black' }\n"
                "  TintedIcon { x: 50; y: 335.5; width: 24; height: 24; source: 'ICON'; color: 'black' }\n"
                "  Item { x: 90.5; y: 300.5\n"
                "    TintedIcon { x: 0; y: 34.5; width: 24; height: 24; source: 'ICON'; color: 'black' } }\n"
                "  ProgramImage { objectName: 'whole'; x: 130; y: 10; width: 8; height: 8 }\n"
                "  ProgramImage { objectName: 'half'; x: 150.5; y: 10.5; width: 8; height: 8 } }"),
                {200, 400});
    // Neighbouring pixels differ, red where x + y is even and black elsewhere, so a blend over
    // half a pixel or a shift by one shows up in the comparison.
    QImage checker(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 0, 0));
    scene.find<ProgramImage>("whole")->set_image(checker);
    scene.find<ProgramImage>("half")->set_image(checker);
    const QImage shot = scene.window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    // The blocks below use item coordinates as pixel positions, which holds only at a ratio of 1.
    ASSERT_EQ(shot.devicePixelRatio(), 1.0);
    const QImage whole = block(shot, 10, 335, 24, 24);
    // The block at 176, 0 is bare background. Without this check, a shot with no icons at all
    // would pass the comparisons that follow.
    EXPECT_NE(whole, block(shot, 200 - 24, 0, 24, 24));  // the icon drew something
    // 335.5 rounds away from zero to 336; 90.5 + 0 to 91, 300.5 + 34.5 to 335.
    EXPECT_EQ(block(shot, 50, 336, 24, 24), whole);
    // The sum is what gets rounded: rounding parent and child apart would give 301 + 35 = 336, one
    // row too low.
    EXPECT_EQ(block(shot, 91, 335, 24, 24), whole);
    EXPECT_EQ(block(shot, 151, 11, 8, 8), block(shot, 130, 10, 8, 8));
}

TEST(PaintedItems, OnlyAPureTranslationIsSnapped)
{
    // The software back end draws images unfiltered, so the rule is read
    // where it is decided: the shift each item would be drawn with.
    Scene scene("Item { width: 100; height: 100\n"
                "  ProgramImage { objectName: 'plain'; x: 60.5; y: 20.25; width: 16; height: 16 }\n"
                "  ProgramImage { objectName: 'scaled'; x: 20.5; y: 20.5; width: 8; height: 8; scale: 2 }\n"
                "  Item { x: 0.5; rotation: 10\n"
                "    ProgramImage { objectName: 'turned'; x: 5; y: 5; width: 8; height: 8 } }\n"
                "  Item { x: 0.5; y: 0.5; scale: 1.5\n"
                "    ProgramImage { objectName: 'in_scaled'; x: 5; y: 5; width: 8; height: 8 } } }",
                {100, 100});
    struct Row {
        const char* name;
        qreal dpr;
        // In item units, not device pixels: at a ratio of 2, y 20.25 lies at 40.5 and rounds to
        // 41, and that half device pixel is 0.25 here.
        QPointF shift;
    };
    // 'scaled' grows about its centre at 24.5, so its left edge lies at 16.5. A rule that looked
    // at the edge alone would shift it by 0.5, but a scaled or turned item must get 0, whether the
    // transform is its own or its parent's.
    const Row rows[] = {
        {"plain", 1.0, {0.5, -0.25}},   // to 61, 20
        {"plain", 2.0, {0.0, 0.25}},    // 121, 40.5 device px → 121, 41
        {"scaled", 1.0, {0, 0}},
        {"turned", 1.0, {0, 0}},
        {"in_scaled", 1.0, {0, 0}},
        {"in_scaled", 2.0, {0, 0}},
    };
    for (const Row& r : rows) {
        auto* item = scene.find<ProgramImage>(r.name);
        ASSERT_NE(item, nullptr) << r.name;
        const QPointF got = qm::renderer::pixel_snap_shift(*item, r.dpr);
        EXPECT_NEAR(got.x(), r.shift.x(), 1e-9) << r.name << " at " << r.dpr;
        EXPECT_NEAR(got.y(), r.shift.y(), 1e-9) << r.name << " at " << r.dpr;
    }
}

TEST(PaintedItems, AnImageWithEveryAlphaAt255GoesUpOpaque)
{
    Scene scene("Item { width: 40; height: 20\n"
                "  ProgramImage { objectName: 'shown'; anchors.fill: parent } }",
                {40, 20});
    auto* item = scene.find<ProgramImage>("shown");
    ASSERT_NE(item, nullptr);
    struct Row {
        const char* name;
        QImage::Format format;
        int alpha_of_one;  // -1: every pixel opaque
        bool opaque;
        QPoint at{2, 1};   // the pixel given that alpha
    };
    // In a 37 × 5 image, 36, 4 is the last pixel and 0, 0 the first, so a scan that starts late or
    // stops early is caught. The argb4444 row uses alpha 0 because four bits cannot tell 254 from
    // 255.
    const Row rows[] = {
        {"argb all 255", QImage::Format_ARGB32, -1, true},
        {"rgba all 255", QImage::Format_RGBA8888, -1, true},
        {"rgba premultiplied all 255", QImage::Format_RGBA8888_Premultiplied, -1, true},
        {"rgb", QImage::Format_RGB32, -1, true},
        {"argb one 254", QImage::Format_ARGB32, 254, false},
        {"rgba one 0", QImage::Format_RGBA8888, 0, false},
        {"rgba last pixel 254", QImage::Format_RGBA8888, 254, false, {36, 4}},
        {"argb premultiplied first pixel 0", QImage::Format_ARGB32_Premultiplied, 0, false, {0, 0}},
        {"argb4444 all opaque", QImage::Format_ARGB4444_Premultiplied, -1, true},
        {"argb4444 one 0", QImage::Format_ARGB4444_Premultiplied, 0, false, {36, 4}},
    };
    for (const Row& row : rows) {
        // An odd width leaves a remainder for a scan that takes several pixels at a time. At 16
        // bits a row is 74 bytes padded to 76, and the padding is not part of the picture.
        QImage image(37, 5, row.format);
        image.fill(QColor(20, 40, 60));
        if (row.alpha_of_one >= 0)
            image.setPixelColor(row.at, QColor(20, 40, 60, row.alpha_of_one));
        // Read before set_image, as the upload comes with a later frame. Until the count has
        // risen, last_upload_opaque would still answer for the row before.
        const int uploads = item->texture_uploads();
        item->set_image(image);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->texture_uploads() > uploads; }, 5000)) << row.name;
        EXPECT_EQ(item->last_upload_opaque(), row.opaque) << row.name;
    }
}

TEST(PaintedItems, ShadowsAndIconsDrawAgainAfterTheResourcesWereReleased)
{
    Scene scene(with_icon("Item { width: 120; height: 80\n"
                "  BoxShadow { x: 20; y: 20; width: 40; height: 30; blur: 6; color: 'black' }\n"
                "  TintedIcon { x: 80; y: 20; width: 24; height: 24; source: 'ICON'; color: 'black' } }"),
                {120, 80});
    const QImage before = scene.window.grabWindow();
    ASSERT_FALSE(before.isNull());
    // Hiding and showing the window after the release makes it expose again, so the second grab
    // has to draw with resources built anew.
    scene.window.releaseResources();
    scene.window.hide();
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window, 10000));
    const QImage after = scene.window.grabWindow();
    ASSERT_FALSE(after.isNull());
    // The shadow's middle and the icon's centre are dark again.
    EXPECT_LT(qGray(after.pixel(40, 35)), 200);
    EXPECT_EQ(block(after, 80, 20, 24, 24), block(before, 80, 20, 24, 24));
    // Takes in the 40 × 30 box and 10 pixels around it, so the blurred edge is compared too.
    EXPECT_EQ(block(after, 10, 10, 60, 50), block(before, 10, 10, 60, 50));
}

// A hidden icon makes no image in the syncs it is hidden through; shown, it
// draws what it holds then, a tint changed meanwhile included.
TEST(PaintedItems, AHiddenIconDrawsOnceShownWithItsLatestTint)
{
    // The icon at 10, 10 is blue and visible from the start, and serves as the reference for the
    // hidden one once that has turned blue.
    Scene scene(with_icon("Item { width: 120; height: 60\n"
                "  TintedIcon { objectName: 'shown'; x: 10; y: 10; width: 24; height: 24; source: 'ICON'; color: 'blue' }\n"
                "  Item { objectName: 'panel'; visible: false\n"
                "    TintedIcon { objectName: 'icon'; x: 60; y: 10; width: 24; height: 24; source: 'ICON'; color: 'black' } } }"),
                {120, 60});
    const QImage hidden = scene.window.grabWindow();
    ASSERT_FALSE(hidden.isNull());
    EXPECT_EQ(block(hidden, 60, 10, 24, 24), block(hidden, 90, 30, 24, 24));  // nothing there yet
    scene.find("icon")->setProperty("color", QColor(Qt::blue));
    // Draws a frame between the tint change and the showing, so the new colour has to be kept
    // through a sync in which the icon is still hidden.
    scene.window.grabWindow();
    // Only the parent changes; nothing is set on the icon itself, which has to notice that it
    // became visible through the panel.
    scene.find("panel")->setVisible(true);
    const QImage shown = scene.window.grabWindow();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(block(shown, 60, 10, 24, 24), block(shown, 10, 10, 24, 24));
    // Rules out that both icons are blank, in which case the line above would pass as well.
    EXPECT_NE(block(shown, 60, 10, 24, 24), block(hidden, 60, 10, 24, 24));
}

} // namespace
