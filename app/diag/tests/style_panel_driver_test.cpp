// The style panel through the command-file driver, in the real main window at
// 1456 x 859: Properties opens it, a swatch, the width plus and the opacity
// minus set the tool style, and the next drawn mark takes that style. The
// drawing handler comes with the editing module; until then a stand-in reads
// the tool style as it does when it builds the mark.
#include "qm/diag/driver.hpp"

#include "ui_support.hpp"

#include "qm/ui/app_bridge.hpp"

#include <qm/fixtures/temp_dir.hpp>

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

using qm::diag::test::window;

namespace {

QQuickItem* find_in(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* hit = find_in(child, name))
            return hit;
    return nullptr;
}

} // namespace

TEST(StylePanelThroughTheDriver, SwatchWidthAndOpacityReachTheNextMark)
{
    const auto& w = window();
    auto& bridge = w.bridge();
    struct Style {
        QColor color;
        double width = 0, opacity = 0;
    };
    std::vector<Style> drawn;
    w.on_commit_drawn_mark([&] { drawn.push_back({bridge.stroke_color(), bridge.stroke_width(), bridge.stroke_opacity()}); });

    qm::diag::test::DriverSteps driver("style-panel-driver");
    auto run = [&](const std::string& json) { driver.run(json); };
    QQuickItem* content = w.window().contentItem();
    auto click = [&](QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF at = target->mapToScene({target->width() / 2, target->height() / 2});
        run("{\"act\":\"click\",\"x\":" + std::to_string(at.x()) + ",\"y\":" + std::to_string(at.y()) + "}");
    };

    click(find_in(content, QStringLiteral("properties_toggle")));
    ASSERT_TRUE(bridge.style_panel_open());
    QQuickItem* panel = find_in(content, QStringLiteral("style_panel"));
    ASSERT_NE(panel, nullptr);
    click(find_in(panel, QStringLiteral("palette_swatch_4")));
    click(find_in(find_in(panel, QStringLiteral("row_stroke_width")), QStringLiteral("stepper_plus")));
    click(find_in(panel, QStringLiteral("opacity_minus")));
    run(R"({"act":"mark"})");

    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].color.redF(), 0.176, 0.001);
    EXPECT_NEAR(drawn[0].color.greenF(), 0.498, 0.001);
    EXPECT_NEAR(drawn[0].color.blueF(), 0.976, 0.001);
    EXPECT_EQ(drawn[0].width, 4);
    EXPECT_NEAR(drawn[0].opacity, 0.9, 1e-6);

    w.on_commit_drawn_mark({});
    bridge.set_style_panel_open(false);
    bridge.set_stroke_color(QColor(0xe5, 0x48, 0x4d));
    bridge.set_stroke_width(3);
    bridge.set_stroke_opacity(1);
}
