// UiTools: component lookup for the window's slots and half-away rounding.
#include "../../bridge/tests/globals_fixture.hpp"
#include "page_strip_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <QSignalSpy>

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

TEST_F(Globals, StripCardsHearOfRowsChangedUnderThemNotBehindThem)
{
    qm::ui::RowModel rows({"image", "code"});
    const auto cells = [&](std::size_t n) { return std::vector<QVariant>(n * rows.fields().size()); };
    rows.set_cells(cells(20));
    qm::ui::PageStripWindow strip;
    strip.set_view_width(800);
    strip.set_source(&rows);
    ASSERT_TRUE(qm::ui_testing::pump_until([&] { return strip.count() > 0 && strip.complete(); }));
    QSignalSpy changed(&strip, &QAbstractItemModel::dataChanged);
    // A document's rows arriving in turns, all behind the cards shown.
    rows.append_cells(cells(100));
    EXPECT_EQ(changed.count(), 0);
    // Rows removed from among the shown pages: the cards that stay are told.
    rows.set_cells(cells(2));
    EXPECT_GE(changed.count(), 1);
    EXPECT_LE(strip.count(), 2);
}

} // namespace
