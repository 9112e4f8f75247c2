// ProgramImage: shows the QImage it is given, placed by its fill mode.
#include "qm/renderer/program_image.hpp"
#include "qm/renderer/register.hpp"
#include "offscreen_app.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using qm::renderer::ProgramImage;

// ProgramImage is tested from its placement arithmetic down to the textures it draws from. The
// placement test calls place directly and needs no window; the others put items in an exposed
// window and either grab it or run the scene-graph update by hand. With UpdatedImage the test
// calls the update and owns the node it returns, while WatchedImage leaves the update to the
// window and notes the texture used. The lifetime of textures is followed through
// QObject::destroyed and the upload and texture counters. The application has to exist before any
// window or engine is made.
QGuiApplication& app()
{
    return qm::renderer::testing::offscreen_app();
}

TEST(ProgramImagePlacement, ByFillMode)
{
    // Fit takes the smaller scale and centres: 50 × 50 in 200 × 100 doubles to 100 × 100, leaving
    // (200 - 100) / 2 = 50 on the left. Crop takes the larger, 4, so only 100 / 4 = 25 image rows
    // fit, starting at (50 - 25) / 2 = 12.5.
    const struct {
        int mode;
        QSizeF item;
        QSize image;
        QRectF target, source;
    } cases[] = {
        {ProgramImage::Stretch, {200, 100}, {50, 50}, {0, 0, 200, 100}, {0, 0, 50, 50}},
        {ProgramImage::Fit, {200, 100}, {50, 50}, {50, 0, 100, 100}, {0, 0, 50, 50}},
        {ProgramImage::Fit, {100, 200}, {100, 50}, {0, 75, 100, 50}, {0, 0, 100, 50}},
        {ProgramImage::Crop, {200, 100}, {50, 50}, {0, 0, 200, 100}, {0, 12.5, 50, 25}},
    };
    for (const auto& c : cases) {
        const auto p = ProgramImage::place(c.item, c.image, c.mode);
        EXPECT_EQ(p.target, c.target) << c.mode;
        EXPECT_EQ(p.source, c.source) << c.mode;
    }
}

TEST(ProgramImageItem, ShowsTheImageSetFromCode)
{
    app();
    qm::renderer::register_qml_types();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillmere.Renderer\n"
                      "Item { width: 40; height: 20\n"
                      "  ProgramImage { objectName: 'shown'; anchors.fill: parent } }",
                      QUrl(QStringLiteral("qrc:/qm_test/Image.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto* item = root->findChild<ProgramImage*>(QStringLiteral("shown"));
    ASSERT_NE(item, nullptr);

    QQuickWindow window;
    window.resize(40, 20);
    window.setColor(Qt::black);
    // Until the root hangs under the content item, the window draws none of it. The cast is not
    // checked, which holds because the text above has an Item as its root.
    qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_FALSE(item->has_image());
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 60));
    // Set up before the first set_image, so that both calls below are counted.
    QSignalSpy changed(item, &ProgramImage::image_changed);
    item->set_image(image);
    item->set_image(image); // the same image: no change
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(item->has_image());
    // The width of the picture, not the 40 of the item it is stretched over.
    EXPECT_EQ(item->source_width(), 4);

    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_NEAR(centre.red(), 200, 2);
    EXPECT_NEAR(centre.green(), 30, 2);
    EXPECT_NEAR(centre.blue(), 60, 2);

    // A null image clears the item, so the window's black has to show where the picture was.
    item->set_image(QImage());
    const QImage empty = window.grabWindow();
    EXPECT_EQ(empty.pixelColor(empty.width() / 2, empty.height() / 2), QColor(Qt::black));
}

// Calls the scene-graph update the render thread would.
class UpdatedImage : public ProgramImage
{
public:
    // The data argument is null, so ProgramImage's update must not read it. A node returned for a
    // null old belongs to the caller, not to the window.
    QSGNode* update(QSGNode* old) { return updatePaintNode(old, nullptr); }
};

TEST(ProgramImageItem, ANewPictureUnderARoundedClipLeavesNoPieceOnTheOldTexture)
{
    app();
    QQuickWindow window;
    window.resize(80, 60);
    UpdatedImage item;
    item.setParentItem(window.contentItem());
    item.setSize(QSizeF(80, 60));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    (void)window.grabWindow();
    // A clip with round corners is drawn in several pieces from one texture.
    item.set_clip_rect(QRectF(0, 0, 80, 60));
    item.set_clip_radius(14);
    QImage first(8, 6, QImage::Format_RGB32);
    first.fill(Qt::red);
    item.set_image(first);
    // The pieces of the rounded clip are children of this node, so freeing it frees them too.
    std::unique_ptr<QSGNode> node(item.update(nullptr));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->firstChild(), nullptr);
    auto* shown = static_cast<QSGSimpleTextureNode*>(node.get());

    // The second round starts from a node that has already changed its texture once, not from a
    // fresh one.
    for (const QColor colour : {QColor(Qt::green), QColor(Qt::blue)}) {
        // Whenever a texture goes, no piece may still be drawing from it: the
        // scene graph reads the pieces' materials while the new one is set.
        QSGTexture* old = shown->texture();
        ASSERT_NE(old, nullptr);
        // Stays -1 if the old texture is never destroyed, so expecting 0 below asks for two
        // things: that the texture went, and that no piece was using it at that moment.
        int pieces_on_it = -1;
        // Runs inside the update, at the moment the texture is destroyed. By then old is only an
        // address to compare with, and must not be dereferenced.
        QObject::connect(old, &QObject::destroyed, [&, old] {
            pieces_on_it = 0;
            for (QSGNode* piece = node->firstChild(); piece; piece = piece->nextSibling())
                pieces_on_it += static_cast<QSGSimpleTextureNode*>(piece)->texture() == old;
        });
        QImage next(8, 6, QImage::Format_RGB32);
        next.fill(colour);
        item.set_image(next);
        // The update has to hand back the same node: the unique_ptr still owns it, and shown
        // points to it.
        ASSERT_EQ(item.update(node.get()), node.get());
        EXPECT_EQ(pieces_on_it, 0) << colour.name().toStdString();
        for (QSGNode* piece = node->firstChild(); piece; piece = piece->nextSibling())
            EXPECT_EQ(static_cast<QSGSimpleTextureNode*>(piece)->texture(), shown->texture());
    }
}

} // namespace

namespace {

TEST(ProgramImageItem, ItemsShowingOneImageDrawFromOneTextureThatGoesWithTheLastOfThem)
{
    app();
    QQuickWindow window;
    window.resize(80, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    (void)window.grabWindow();
    QImage shared(8, 6, QImage::Format_RGB32);
    shared.fill(Qt::red);
    QImage other(8, 6, QImage::Format_RGB32);
    other.fill(Qt::red);  // equal pixels, another image

    UpdatedImage items[3];
    std::unique_ptr<QSGNode> nodes[3];
    // Copying a QImage shares its pixel data, so the first two entries are one image. The third
    // has equal pixels in its own memory and must not share their texture.
    const QImage shown[3] = {shared, shared, other};
    for (int i = 0; i < 3; ++i) {
        items[i].setParentItem(window.contentItem());
        items[i].setSize(QSizeF(20, 20));
        items[i].set_image(shown[i]);
        nodes[i].reset(items[i].update(nullptr));
        ASSERT_NE(nodes[i], nullptr) << i;
    }
    // Looks the texture up at each call, so the same expression gives the new one after an update.
    const auto texture = [&](int i) { return static_cast<QSGSimpleTextureNode*>(nodes[i].get())->texture(); };
    EXPECT_EQ(texture(0), texture(1));
    EXPECT_NE(texture(0), texture(2));
    // The count is kept per item: the second is expected to count one as well, though it draws
    // from the first item's texture.
    for (const auto& item : items)
        EXPECT_EQ(item.texture_uploads(), 1);

    bool gone = false;
    // At this point texture(0) is also texture(1), so gone tells of the texture the two items
    // share.
    QObject::connect(texture(0), &QObject::destroyed, [&] { gone = true; });
    // The first item changes picture: the second still draws from the texture.
    QImage next(8, 6, QImage::Format_RGB32);
    next.fill(Qt::blue);
    items[0].set_image(next);
    ASSERT_EQ(items[0].update(nodes[0].get()), nodes[0].get());
    EXPECT_NE(texture(0), texture(1));
    EXPECT_FALSE(gone);
    // The node was the last user of the shared texture, which has to go at once, without waiting
    // for a frame, although the item still has its image.
    nodes[1].reset();
    EXPECT_TRUE(gone);
    // The image shown again makes a texture again.
    items[1].set_image(QImage());
    // The item's earlier node was deleted above, so there is no old one to pass. With no image the
    // update makes no node.
    EXPECT_EQ(items[1].update(nullptr), nullptr);
    items[1].set_image(shared);
    nodes[1].reset(items[1].update(nullptr));
    ASSERT_NE(nodes[1], nullptr);
    EXPECT_NE(texture(1), nullptr);
    for (auto& node : nodes)
        node.reset();
}

} // namespace

namespace {

// Notes the texture of every node the window's scene graph asks it for.
class WatchedImage : public ProgramImage
{
public:
    // Borrowed from the node and set anew at each update; null when the item drew nothing. It may
    // point to a destroyed texture later, so the test only compares it.
    QSGTexture* texture = nullptr;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override
    {
        QSGNode* node = ProgramImage::updatePaintNode(old, data);
        texture = node ? static_cast<QSGSimpleTextureNode*>(node)->texture() : nullptr;
        return node;
    }
};

TEST(ProgramImageItem, APictureLetGoAndShownAgainInOneFrameKeepsItsTexture)
{
    app();
    QQuickWindow window;
    window.resize(80, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);

    // The backdrop's item of the next slide ...
    auto* ahead = new WatchedImage;
    ahead->setParentItem(window.contentItem());
    ahead->setSize(QSizeF(1, 1));
    ahead->set_image(picture);
    (void)window.grabWindow();
    QSGTexture* first = ahead->texture;
    ASSERT_NE(first, nullptr);
    bool gone = false;
    QObject::connect(first, &QObject::destroyed, [&] { gone = true; });
    // The counter is static and also counts textures of earlier tests, so only the difference from
    // this value means anything.
    const int made = ProgramImage::textures_made();

    // ... goes as the slide's own view of the picture comes, before one frame.
    delete ahead;
    // No frame is drawn between the deletion above and this item taking the picture, so the
    // texture has to outlive its only user until the next frame.
    auto* shown = new WatchedImage;
    shown->setParentItem(window.contentItem());
    shown->setSize(QSizeF(40, 30));
    shown->set_image(picture);
    const QImage frame = window.grabWindow();
    EXPECT_FALSE(gone);
    // Equal pointers alone would not prove it, as a new texture could be given the address of a
    // freed one. The checks of gone and of the count close that gap.
    EXPECT_EQ(shown->texture, first);
    EXPECT_EQ(ProgramImage::textures_made(), made) << "the picture needed no new texture";
    EXPECT_EQ(frame.pixelColor(20, 15), QColor(Qt::darkCyan));

    // Let go with nothing taking it up, it goes with that frame.
    delete shown;
    (void)window.grabWindow();
    EXPECT_TRUE(gone);
    // Shown again later, it is made again.
    WatchedImage later;
    // This item lives on the stack and is declared after the window, so it is destroyed before it.
    later.setParentItem(window.contentItem());
    later.setSize(QSizeF(40, 30));
    later.set_image(picture);
    (void)window.grabWindow();
    EXPECT_NE(later.texture, nullptr);
    // Exactly one more than the count taken at the start: the handover made none, and this showing
    // made one.
    EXPECT_EQ(ProgramImage::textures_made(), made + 1);
}

} // namespace
