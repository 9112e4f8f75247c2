// UiTools: component lookup for the window's slots and half-away rounding.
#include "../../bridge/tests/globals_fixture.hpp"

namespace {

using Globals = qm::ui::test::GlobalsFixture;

TEST_F(Globals, ComponentUrlNamesOnlyExistingComponents)
{
    QObject* probe = make("import Quillmere.Controls\nItem { property url present: UiTools.component_url('AppWindow')\n"
                          "       property url missing: UiTools.component_url('NoSuchLayer')\n"
                          "       property url none: UiTools.component_url('') }");
    EXPECT_EQ(probe->property("present").toUrl(), QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/Window/AppWindow.qml")));
    EXPECT_TRUE(probe->property("missing").toUrl().isEmpty());
    EXPECT_TRUE(probe->property("none").toUrl().isEmpty());
}

TEST_F(Globals, RoundHalfAwayFromZero)
{
    QObject* probe = make("import Quillmere.Controls\nItem { function r(v) { return UiTools.round_half_away(v) } }");
    const std::pair<double, double> cases[] = {{2.5, 3}, {-2.5, -3}, {-2.4, -2}, {0.5, 1}, {-0.5, -1}, {7, 7}};
    for (auto [in, out] : cases) {
        QVariant result;
        QMetaObject::invokeMethod(probe, "r", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, in));
        EXPECT_DOUBLE_EQ(result.toDouble(), out) << in;
    }
}

TEST_F(Globals, EmptySlotStaysEmpty)
{
    QObject* probe = make("import Quillmere.Controls\nItem { LayerSlot { objectName: 'slot'; component_name: 'NoSuchLayer'; shown: true } }");
    QObject* slot = probe->findChild<QObject*>(QStringLiteral("slot"));
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->property("active").toBool());
    EXPECT_EQ(slot->property("item").value<QObject*>(), nullptr);
}

} // namespace
