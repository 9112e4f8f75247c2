// BoxShadow in an offscreen window: a new colour on a shadow drawn in nine
// pieces swaps the pieces' shared texture without any piece left pointing at
// the texture that was just freed (a theme switch did exactly this).
#include "qm/renderer/box_shadow_image.hpp"
#include "qm/renderer/register.hpp"
#include "../src/box_shadow.hpp"
#include "offscreen_app.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

void ensure_app() { qm::renderer::testing::offscreen_app(); }

// A texture that tells when it is deleted.
class WatchedTexture : public QSGTexture {
public:
  explicit WatchedTexture(std::function<void(QSGTexture*)> gone) : gone_(std::move(gone)) {}
  ~WatchedTexture() override { gone_(this); }
  qint64 comparisonKey() const override { return 1; }
  QSize textureSize() const override { return {8, 8}; }
  bool hasAlphaChannel() const override { return true; }
  bool hasMipmaps() const override { return false; }

private:
  std::function<void(QSGTexture*)> gone_;
};

// Calls the item's own updatePaintNode, as the scene graph would: the
// protected member is named through this class and called on the item as it
// is, never cast to a type it is not.
class PaintNodeAccess : public QQuickItem {
public:
  static QSGNode* update(QQuickItem* item, QSGNode* old) {
    auto paint = &PaintNodeAccess::updatePaintNode;
    return (item->*paint)(old, nullptr);
  }
};

}  // namespace

TEST(BoxShadowItem, ANewColourHandsEveryPieceTheNewTexture) {
  ensure_app();
  qm::renderer::register_qml_types();
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Quillmere.Renderer\n"
                    "Item { width: 600; height: 400\n"
                    "  BoxShadow { objectName: 'shadow'; x: 40; y: 40; width: 500; height: 300;\n"
                    "    color: '#80000000'; blur: 28; offset_y: 10; radius: 12 } }",
                    QUrl(QStringLiteral("qrc:/qm_test/Shadow.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_NE(root, nullptr) << component.errorString().toStdString();
  auto* shadow = root->findChild<QQuickItem*>(QStringLiteral("shadow"));
  ASSERT_NE(shadow, nullptr);
  QQuickWindow window;
  window.resize(600, 400);
  qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  (void)window.grabWindow();  // the render context exists from here on

  // Built on this thread with the window's own node factory, so the pieces
  // can be read between two updates.
  std::unique_ptr<QSGNode> node(PaintNodeAccess::update(shadow, nullptr));
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->childCount(), 9);  // a shadow this large is stretched from pieces
  // The pieces share the first piece's texture, which that piece owns: when a
  // new colour replaces it, no piece may still hold it at the moment it goes.
  int deleted = 0;
  auto* watched = new WatchedTexture([&](QSGTexture* gone) {
    ++deleted;
    for (int i = 1; i < node->childCount(); ++i)  // the first piece is its owner
      EXPECT_NE(static_cast<QSGImageNode*>(node->childAtIndex(i))->texture(), gone) << "piece " << i;
  });
  for (int i = node->childCount() - 1; i >= 0; --i)
    static_cast<QSGImageNode*>(node->childAtIndex(i))->setTexture(watched);
  for (const char* colour : {"#80203040", "#ff000000"}) {
    shadow->setProperty("color", QColor(QString::fromLatin1(colour)));
    QSGNode* same = PaintNodeAccess::update(shadow, node.get());
    ASSERT_EQ(same, node.get());
    auto* first = static_cast<QSGImageNode*>(node->firstChild());
    ASSERT_NE(first->texture(), nullptr);
    for (int i = 0; i < node->childCount(); ++i)
      EXPECT_EQ(static_cast<QSGImageNode*>(node->childAtIndex(i))->texture(), first->texture()) << colour << " " << i;
  }
  EXPECT_EQ(deleted, 1);
  node.reset();
  // The window draws the changed shadow too.
  shadow->setProperty("color", QColor(QStringLiteral("#ff0000ff")));
  const QImage shot = window.grabWindow();
  ASSERT_FALSE(shot.isNull());
  const QColor below = shot.pixelColor(290, 350);
  EXPECT_GT(below.blue(), below.red()) << below.name().toStdString();
}

// A hidden shadow (a hover card's, faded out) is updated by the scene graph
// like any item, the first frame's sync included: it makes no image until it
// is shown, and is drawn once it is.
TEST(BoxShadowItem, AHiddenShadowMakesItsImageOnlyOnceShown) {
  ensure_app();
  qm::renderer::register_qml_types();
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Quillmere.Renderer\n"
                    "Item { width: 400; height: 300\n"
                    "  Item { objectName: 'card'; visible: false; x: 60; y: 60; width: 280; height: 180\n"
                    "    BoxShadow { objectName: 'shadow'; width: 280; height: 180;\n"
                    "      color: '#ff0000ff'; blur: 21; offset_y: 7; radius: 13 } } }",
                    QUrl(QStringLiteral("qrc:/qm_test/HiddenShadow.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_NE(root, nullptr) << component.errorString().toStdString();
  auto* card = root->findChild<QQuickItem*>(QStringLiteral("card"));
  auto* shadow = root->findChild<qm::renderer::BoxShadow*>(QStringLiteral("shadow"));
  ASSERT_NE(shadow, nullptr);
  QQuickWindow window;
  window.resize(400, 300);
  qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto& cache = qm::renderer::box_shadow_cache();
  cache.clear();
  const QImage hidden = window.grabWindow();
  ASSERT_FALSE(hidden.isNull());
  EXPECT_EQ(cache.size(), 0u) << "a hidden shadow made its image";
  EXPECT_EQ(PaintNodeAccess::update(shadow, nullptr), nullptr);
  EXPECT_EQ(cache.size(), 0u);

  card->setVisible(true);
  const QImage shown = window.grabWindow();
  EXPECT_EQ(cache.size(), 1u);
  // Below the card, where only the shadow reaches.
  const QColor below = shown.pixelColor(200, 247);
  EXPECT_GT(below.blue(), below.red()) << below.name().toStdString();
  EXPECT_NE(shown.pixelColor(200, 247), hidden.pixelColor(200, 247));
}
