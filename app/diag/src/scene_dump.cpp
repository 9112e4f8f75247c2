/*
 * Turns the visible item tree of a window into flat QML markup that uses only plain Rectangle,
 * Text and Image elements. dump_first_frame_scene waits for the first frame and calls plain_scene,
 * whose Writer walks the tree, appends one element per supported item and counts what it wrote and
 * what it left out. Because the nesting is dropped, each element carries its scene position and
 * its combined opacity, and the order in which elements are written takes the place of the tree's
 * painting order.
 */
#include "qm/diag/scene_dump.hpp"

#include "qm/diag/ui_dump.hpp"

#include "qm/platform/atomic_file.hpp"

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <cstdio>
#include <fmt/format.h>

namespace qm::diag {

namespace {

// A JSON string's escapes are those of the markup's string literals too.
std::string quoted(const QString& text) { return "\"" + json_escape(text.toStdString()) + "\""; }

// Written with alpha first, the order QML expects in eight-digit colours: red at alpha 128 becomes
// "#80ff0000" in quotes.
std::string colour(const QVariant& value)
{
    const QColor c = value.value<QColor>();
    return fmt::format("\"#{:02x}{:02x}{:02x}{:02x}\"", c.alpha(), c.red(), c.green(), c.blue());
}

// Enumerations by name: the markup's compiler takes no numbers for some.
const char* named(int value, std::initializer_list<std::pair<int, const char*>> names)
{
    for (const auto& [v, name] : names)
        if (v == value)
            return name;
    // An unknown value falls back to the first pair, so the order of a list matters and the list
    // must not be empty.
    return names.begin()->second;
}

struct Writer {
    PlainScene scene;

    // Visits a subtree in painting order. Opacity is multiplied on the way down, because the flat
    // output has no parents to inherit it from: 0.5 inside 0.5 is written as 0.25. A hidden or
    // fully transparent item ends the walk for its whole subtree.
    void item(QQuickItem& it, double opacity)
    {
        const double shown = opacity * it.opacity();
        if (!it.isVisible() || shown <= 0)
            return;
        // Painted in z order, those below zero under their parent.
        QList<QQuickItem*> children = it.childItems();
        // The sort has to be stable: siblings with equal z paint in their child order, and an
        // unstable sort could swap overlapping ones.
        std::stable_sort(children.begin(), children.end(),
                         [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
        auto child = children.begin();
        // Children with z of -1, 0 and 2 give the order -1, the item itself, 0, 2. The second loop
        // goes on from where this one stops.
        for (; child != children.end() && (*child)->z() < 0; ++child)
            item(**child, shown);
        self(it, shown);
        for (; child != children.end(); ++child)
            item(**child, shown);
    }

    void self(QQuickItem& it, double opacity)
    {
        // All elements end up directly in one Window, so x and y must be scene coordinates rather
        // than relative to the parent.
        const QPointF at = it.mapToScene(QPointF(0, 0));
        const std::string place = fmt::format("x: {}; y: {}; width: {}; height: {}; opacity: {}", at.x(), at.y(),
                                              it.width(), it.height(), opacity);
        // Types are matched by class name and values are read through properties, so Qt's private
        // item headers are not needed. Types derived from these classes match too.
        if (it.inherits("QQuickRectangle")) {
            const QObject* border = it.property("border").value<QObject*>();
            scene.markup += fmt::format("    Rectangle {{ {}; color: {}; radius: {}", place, colour(it.property("color")),
                                        it.property("radius").toDouble());
            // An unset border reads as one black pixel, which Qt does not draw.
            const bool border_set = border && border->property("width").toDouble() > 0 &&
                                    !(border->property("width").toDouble() == 1 &&
                                      border->property("color").value<QColor>() == QColor(Qt::black));
            if (border_set)
                scene.markup += fmt::format("; border.width: {}; border.color: {}", border->property("width").toDouble(),
                                            colour(border->property("color")));
            scene.markup += " }\n";
        } else if (it.inherits("QQuickText")) {
            // For the lists below, the first pair is also what an unlisted value turns into, for
            // example no eliding or automatic text format.
            const QFont font = it.property("font").value<QFont>();
            const char* h_align = named(it.property("horizontalAlignment").toInt(),
                                        {{1, "Text.AlignLeft"}, {2, "Text.AlignRight"}, {4, "Text.AlignHCenter"},
                                         {8, "Text.AlignJustify"}});
            const char* v_align = named(it.property("verticalAlignment").toInt(),
                                        {{32, "Text.AlignTop"}, {64, "Text.AlignBottom"}, {128, "Text.AlignVCenter"}});
            const char* elide = named(it.property("elide").toInt(), {{3, "Text.ElideNone"}, {0, "Text.ElideLeft"},
                                                                      {1, "Text.ElideRight"}, {2, "Text.ElideMiddle"}});
            const char* wrap = named(it.property("wrapMode").toInt(),
                                     {{0, "Text.NoWrap"}, {1, "Text.WordWrap"}, {3, "Text.WrapAnywhere"}, {4, "Text.Wrap"}});
            const char* format = named(it.property("textFormat").toInt(),
                                       {{2, "Text.AutoText"}, {0, "Text.PlainText"}, {1, "Text.RichText"},
                                        {3, "Text.MarkdownText"}, {4, "Text.StyledText"}});
            const char* caps = named(static_cast<int>(font.capitalization()),
                                     {{0, "Font.MixedCase"}, {1, "Font.AllUppercase"}, {2, "Font.AllLowercase"},
                                      {3, "Font.SmallCaps"}, {4, "Font.Capitalize"}});
            // A font sized in points reports a pixel size of -1, which max raises to 1 so that the
            // markup stays valid. An unlimited line count is a very large integer and is capped at
            // 1048576. Doubled braces produce single ones in the output.
            scene.markup += fmt::format(
                "    Text {{ {}; text: {}; color: {}; font.family: {}; font.pixelSize: {}; font.weight: {}; "
                "font.letterSpacing: {}; font.capitalization: {}; horizontalAlignment: {}; verticalAlignment: {}; "
                "elide: {}; wrapMode: {}; textFormat: {}; lineHeight: {}; maximumLineCount: {} }}\n",
                place, quoted(it.property("text").toString()), colour(it.property("color")), quoted(font.family()),
                std::max(1, font.pixelSize()), font.weight(), font.letterSpacing(), caps, h_align, v_align, elide, wrap,
                format, it.property("lineHeight").toDouble(), std::min(it.property("maximumLineCount").toInt(), 1 << 20));
        } else if (it.inherits("QQuickImage")) {
            const char* fill = named(it.property("fillMode").toInt(),
                                     {{0, "Image.Stretch"}, {1, "Image.PreserveAspectFit"}, {2, "Image.PreserveAspectCrop"},
                                      {3, "Image.Tile"}, {4, "Image.TileVertically"}, {5, "Image.TileHorizontally"},
                                      {6, "Image.Pad"}});
            scene.markup += fmt::format("    Image {{ {}; source: {}; fillMode: {}; smooth: {} }}\n", place,
                                        quoted(it.property("source").toUrl().toString()), fill,
                                        it.smooth() ? "true" : "false");
        } else {
            // Containers paint nothing; anything else that paints is ours.
            if (it.flags() & QQuickItem::ItemHasContents)
                ++scene.left_out;
            return;
        }
        // Reached only by the three supported kinds, so the count equals the number of elements in
        // the markup.
        ++scene.items;
    }
};

} // namespace

// The root is treated like any other item, starting at full opacity. The background is passed in
// separately because it belongs to the window and not to an item in the tree.
PlainScene plain_scene(QQuickItem& root, int width, int height, const QColor& background)
{
    Writer w;
    w.scene.markup = fmt::format("import QtQuick\nimport QtQuick.Window\nWindow {{\n    width: {}; height: {}; "
                                 "visible: true; color: {}\n",
                                 width, height, colour(background));
    w.item(root, 1.0);
    w.scene.markup += "}\n";
    return w.scene;
}

void dump_first_frame_scene(QQuickWindow& window, std::string path)
{
    // Read on the UI thread as the first frame is about to be synchronised:
    // the state that frame shows.
    QObject::connect(
        &window, &QQuickWindow::afterAnimating, &window,
        [&window, path = std::move(path)] {
            // The window is captured by reference, which holds because it is also the context
            // object: the connection ends when the window is destroyed.
            const PlainScene scene = plain_scene(*window.contentItem(), window.width(), window.height(), window.color());
            auto written = platform::write_file_atomic(path, scene.markup);
            // The outcome, including the error text when the write fails, is reported on stderr
            // only; the caller gets nothing back.
            std::fputs(written ? fmt::format("[perf] scene written: {} items, {} of our own left out\n", scene.items,
                                             scene.left_out)
                                     .c_str()
                               : fmt::format("[perf] scene not written: {}\n", written.error()).c_str(),
                       stderr);
            std::fflush(stderr);
        },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

} // namespace qm::diag
