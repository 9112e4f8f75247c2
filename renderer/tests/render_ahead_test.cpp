// The shadows made ahead of a window's first frame: the ones its shown
// items will draw, with the pixels they would have made themselves.
#include "qm/renderer/box_shadow_image.hpp"
#include "qm/renderer/dot_band.hpp"
#include "qm/renderer/register.hpp"
#include "qm/renderer/render_ahead.hpp"
#include "offscreen_app.hpp"
#include "../src/box_shadow.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

using qm::renderer::BoxShadow;

// The markup's items, made and put into a window that is not shown: what
// render_ahead reads before the first frame.
struct Ahead {
    QGuiApplication& app = qm::renderer::testing::offscreen_app();  // before the engine
    QQmlEngine engine;
    // Members go in reverse order: the window first, then the items, then the engine that made
    // them.
    std::unique_ptr<QObject> root;
    QQuickWindow window;

    Ahead(const char* body, const char* url)
    {
        // The markup imports Quillmere.Renderer, so the types are registered before setData
        // compiles it.
        qm::renderer::register_qml_types();
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Quillmere.Renderer\n") + body,
                          QUrl(QString::fromLatin1(url)));
        root.reset(component.create());
        // A constructor cannot use ASSERT, so each test checks root again before it reads the
        // items.
        EXPECT_NE(root, nullptr) << component.errorString().toStdString();
        window.resize(400, 300);
        // The content item becomes the visual parent only; root still owns the item.
        if (auto* item = qobject_cast<QQuickItem*>(root.get()))
            item->setParentItem(window.contentItem());
    }
};

// The cache size is the witness here: looking up a missing key adds an entry, so an unchanged size
// means the image was already there.
TEST(RenderAhead, MakesTheShadowsOfTheShownItemsOnlyWithTheirOwnPixels)
{
    // Two shown shadows of one look and size (one image), one of another
    // look, one hidden and one with nothing to draw (transparent).
    Ahead scene("Item { width: 400; height: 300\n"
                "  BoxShadow { objectName: 'a'; x: 20; y: 20; width: 120; height: 80; radius: 14; blur: 18;"
                "              offset_y: 6; color: '#40203040' }\n"
                "  BoxShadow { objectName: 'twin'; x: 200; y: 20; width: 120; height: 80; radius: 14; blur: 18;"
                "              offset_y: 6; color: '#40203040' }\n"
                "  BoxShadow { objectName: 'inner'; x: 20; y: 150; width: 90; height: 60; radius: 8; blur: 6;"
                "              inset: true; color: '#80000000' }\n"
                "  BoxShadow { objectName: 'hidden'; visible: false; x: 200; y: 150; width: 70; height: 50;"
                "              blur: 10; color: '#ff000000' }\n"
                "  BoxShadow { objectName: 'clear'; x: 300; y: 150; width: 70; height: 50; blur: 10;"
                "              color: 'transparent' }\n"
                "}",
                "qrc:/qm_test/Ahead.qml");
    ASSERT_NE(scene.root, nullptr);
    QObject* root = scene.root.get();
    QQuickWindow& window = scene.window;

    auto& cache = qm::renderer::box_shadow_cache();
    // The cache outlives a single test, so entries left by earlier ones would spoil the counts
    // below.
    cache.clear();
    const std::shared_future<void> done = qm::renderer::render_ahead(window);
    ASSERT_TRUE(done.valid());
    done.wait();
    EXPECT_EQ(cache.size(), 2u);  // "a" with its twin, and "inner"

    for (const char* name : {"a", "twin", "inner"}) {
        const auto key = root->findChild<BoxShadow*>(QString::fromLatin1(name))->image_key();
        ASSERT_TRUE(key.has_value()) << name;
        const QImage made = cache.lookup_pieces(*key).image;
        EXPECT_EQ(cache.size(), 2u) << name << ": not made ahead";
        // The same key is drawn again without lookup_pieces, so the kept image is compared with a
        // second rendering and not with itself.
        EXPECT_EQ(made, qm::renderer::render_box_shadow_pieces(*key).image) << name;
    }
    // With nothing to draw there is no key at all, while a hidden shadow still has one.
    EXPECT_FALSE(root->findChild<BoxShadow*>(QStringLiteral("clear"))->image_key().has_value());
    const auto hidden = root->findChild<BoxShadow*>(QStringLiteral("hidden"))->image_key();
    ASSERT_TRUE(hidden.has_value());
    // Called for its side effect: it makes the missing image, which takes the size from 2 to 3.
    cache.lookup_pieces(*hidden);
    EXPECT_EQ(cache.size(), 3u) << "a hidden shadow is left to its own first frame";
}

// Nothing is cleared here, unlike in the shadow test, so the colours must be new to the process
// for the first check to hold.
TEST(RenderAhead, DrawsTheSheetsOfTheShownDotBands)
{
    // Looks no other test uses: two shown bands of one look, one hidden, one
    // transparent.
    Ahead scene("Item { width: 400; height: 300\n"
                "  DotBand { x: 0; y: 0; width: 400; height: 40; color: '#3a0b0c0d' }\n"
                "  DotBand { x: 0; y: 260; width: 400; height: 40; color: '#3a0b0c0d' }\n"
                "  DotBand { visible: false; x: 0; y: 40; width: 40; height: 220; color: '#3b0b0c0d' }\n"
                "  DotBand { x: 360; y: 40; width: 40; height: 220; color: 'transparent' }\n"
                "}",
                "qrc:/qm_test/AheadBands.qml");
    ASSERT_NE(scene.root, nullptr);
    QQuickWindow& window = scene.window;

    using qm::renderer::DotBand;
    const double scale = window.effectiveDevicePixelRatio();
    // QML writes the alpha first, as in '#3a0b0c0d', while qRgba takes it last; the two colours
    // differ in alpha only, 0x3a against 0x3b.
    const QColor shown = QColor::fromRgba(qRgba(0x0b, 0x0c, 0x0d, 0x3a)),
                 hidden = QColor::fromRgba(qRgba(0x0b, 0x0c, 0x0d, 0x3b));
    // Were the sheet already kept, finding it after render_ahead would prove nothing.
    ASSERT_FALSE(DotBand::sheet_kept(scale, shown));
    const std::shared_future<void> done = qm::renderer::render_ahead(window);
    ASSERT_TRUE(done.valid());
    done.wait();
    EXPECT_TRUE(DotBand::sheet_kept(scale, shown));
    EXPECT_FALSE(DotBand::sheet_kept(scale, hidden)) << "a hidden band is left to its own first frame";
    EXPECT_FALSE(DotBand::sheet_kept(scale, Qt::transparent));
    const int side = DotBand::sheet_side(scale);
    // The sheet must equal a square band of its own side, drawn from the origin at the same scale.
    EXPECT_EQ(DotBand::sheet(scale, shown), DotBand::band_image(QSize(side, side), scale, QPointF(0, 0), shown));
}

}  // namespace
