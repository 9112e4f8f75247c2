// The first frame as plain items: a small scene written out and read back.
#include "qm/diag/scene_dump.hpp"

#include "qm/ui_testing/offscreen_app.hpp"

#include <QColor>
#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds an object from QML text and passes ownership to the caller. On a markup error the
// expectation prints the engine's message and the result is null, so callers check their cast
// before using it.
std::unique_ptr<QObject> make(QQmlEngine& engine, const std::string& markup)
{
    QQmlComponent component(&engine);
    component.setData(QByteArray::fromStdString(markup), QUrl());
    std::unique_ptr<QObject> made(component.create());
    EXPECT_TRUE(made) << component.errorString().toStdString();
    return made;
}

// What each painted item of a tree shows, in paint order, in window terms.
std::vector<std::string> painted(QQuickItem& root)
{
    std::vector<std::string> out;
    // Only direct children are listed. An item still nested in another would be missing here, so
    // this also checks that the written scene is flat.
    for (QQuickItem* it : root.childItems()) {
        // Mapping the item's own origin gives window coordinates, whatever its parent's offset is.
        const QPointF at = it->mapToScene(QPointF(0, 0));
        // The type is tested by class name, and whatever is not a text is read as a rectangle. The
        // colour is written with alpha first, so opaque green is #ff00ff00.
        std::string what = it->inherits("QQuickText") ? "text " + it->property("text").toString().toStdString() + " " +
                                                            it->property("font").value<QFont>().family().toStdString() +
                                                            " " + std::to_string(it->property("font").value<QFont>().pixelSize())
                                                      : "rect " + it->property("color").value<QColor>().name(QColor::HexArgb).toStdString();
        out.push_back(what + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " +
                      std::to_string(it->width()) + "x" + std::to_string(it->height()) + " opacity " +
                      std::to_string(it->opacity()));
    }
    return out;
}

} // namespace

// Writes a nested scene as markup, loads that markup again and compares what the two show.
// Positions and opacity that came from parents must now sit on the items themselves.
TEST(SceneDump, TheShownItemsComeOutFlatInPaintOrderAtTheirPlaces)
{
    qm::ui_testing::app();
    // The engine is declared before the objects made with it, so it is destroyed after them.
    QQmlEngine engine;
    auto source = make(engine, R"(
import QtQuick
Item {
    width: 300; height: 200
    Rectangle { x: 10; y: 20; width: 100; height: 50; color: "#336699"; radius: 4
        border.width: 2; border.color: "#ff0000"
        Text { x: 5; y: 6; width: 80; height: 20; text: "Quote \" and\nline"; font.family: "Noto Sans Mono"
               font.pixelSize: 12; elide: Text.ElideRight; horizontalAlignment: Text.AlignHCenter }
        Rectangle { z: -1; x: 1; y: 1; width: 4; height: 4; color: "#00ff00" }
    }
    Item { x: 50; y: 50; opacity: 0.5
        Rectangle { width: 10; height: 10; color: "#0000ff" } }
    Rectangle { visible: false; width: 10; height: 10; color: "#ffffff" }
    Item { opacity: 0; Rectangle { width: 10; height: 10; color: "#ffffff" } }
    Canvas { width: 10; height: 10 }
}
)");
    auto* root = qobject_cast<QQuickItem*>(source.get());
    ASSERT_NE(root, nullptr);
    // The size and background go in separately because the root item has no colour; they come back
    // as the window's own width and colour.
    const qm::diag::PlainScene scene = qm::diag::plain_scene(*root, 300, 200, QColor("#abcdef"));
    // Two rectangles, the text and the small green rectangle count. The hidden rectangle and the
    // one under zero opacity are dropped without being counted as left out, while the canvas is.
    EXPECT_EQ(scene.items, 4);
    EXPECT_EQ(scene.left_out, 1) << "the canvas paints, and is not one of the kinds written";

    // Loading the result with the same engine also proves that the quotes and the line break in
    // the text were escaped properly.
    auto written = make(engine, scene.markup);
    auto* window = qobject_cast<QQuickWindow*>(written.get());
    ASSERT_NE(window, nullptr) << scene.markup;
    EXPECT_EQ(window->width(), 300);
    EXPECT_EQ(window->color(), QColor("#abcdef"));
    // The green rectangle comes first because a negative z paints it behind its parent. Its place
    // is the sum of both offsets, 10 + 1 and 20 + 1. The last rectangle takes 50, 50 and the
    // opacity 0.5 from its parent item.
    const std::vector<std::string> expected{
        "rect #ff00ff00 at 11.000000,21.000000 4.000000x4.000000 opacity 1.000000",
        "rect #ff336699 at 10.000000,20.000000 100.000000x50.000000 opacity 1.000000",
        "text Quote \" and\nline Noto Sans Mono 12 at 15.000000,26.000000 80.000000x20.000000 opacity 1.000000",
        "rect #ff0000ff at 50.000000,50.000000 10.000000x10.000000 opacity 0.500000",
    };
    EXPECT_EQ(painted(*window->contentItem()), expected) << scene.markup;
    const auto children = window->contentItem()->childItems();
    ASSERT_EQ(children.size(), 4u);
    // The border is a grouped property, so it is read as an object with its own width and colour.
    const QObject* border = children[1]->property("border").value<QObject*>();
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->property("width").toDouble(), 2.0);
    EXPECT_EQ(border->property("color").value<QColor>(), QColor("#ff0000"));
    EXPECT_EQ(children[1]->property("radius").toDouble(), 4.0);
    // These are the enum values behind the names in the source: ElideRight is 1 and AlignHCenter
    // is 4.
    EXPECT_EQ(children[2]->property("elide").toInt(), 1);
    EXPECT_EQ(children[2]->property("horizontalAlignment").toInt(), 4);
    EXPECT_NE(scene.markup.find("color: \"#ff00ff00\"; radius: 0 }"), std::string::npos)
        << "an unset border is not written";
}
