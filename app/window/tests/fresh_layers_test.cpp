// Layers that open and close start over on every opening: a new object, with
// hover, keyboard focus, scroll positions and `appeared` where a new one has
// them, whatever the closed one was left with.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// What a layer's instance shows of its own state.
struct Snapshot {
    QVariant appeared;            // as the slot stores the instance, before its entrance starts
    QString focused;              // the focused item inside the layer, if any
    QList<qreal> scroll;          // contentY of every view inside
    int hovered = 0;              // items inside that take themselves for hovered
    bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* os)
{
    *os << "appeared " << (s.appeared.isValid() ? s.appeared.toString().toStdString() : "-") << ", focus '"
        << s.focused.toStdString() << "', " << s.hovered << " hovered, scroll";
    for (qreal y : s.scroll)
        *os << " " << y;
}

void visit(QQuickItem* item, const std::function<void(QQuickItem*)>& each)
{
    each(item);
    for (QQuickItem* child : item->childItems())
        visit(child, each);
}

bool inside(QQuickItem* item, QQuickItem* layer)
{
    for (; item; item = item->parentItem())
        if (item == layer)
            return true;
    return false;
}

Snapshot snapshot(QQuickItem* layer, const QVariant& appeared)
{
    Snapshot s;
    s.appeared = appeared;
    QQuickItem* focus = layer->window() ? layer->window()->activeFocusItem() : nullptr;
    if (focus && inside(focus, layer))
        s.focused = focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                  : focus->objectName();
    visit(layer, [&](QQuickItem* item) {
        if (item->inherits("QQuickFlickable"))
            s.scroll << item->property("contentY").toReal();
        if (item->property("containsMouse").toBool() || item->property("hovered").toBool())
            ++s.hovered;
    });
    return s;
}

// Reads `appeared` of a new instance as its slot stores it, before the slot's
// loaded handler starts the entrance.
class StoreWatch : public QObject {
    Q_OBJECT
public:
    explicit StoreWatch(QObject* slot) : slot_(slot) { connect(slot, SIGNAL(itemChanged()), this, SLOT(stored())); }
    QVariant appeared;

public slots:
    void stored()
    {
        if (auto* item = slot_->property("item").value<QObject*>())
            appeared = item->property("appeared");
    }

private:
    QObject* slot_;
};

struct FreshRow {
    int layer;
    const char* open; // the bridge's flag (or index) that opens it
    QVariant open_value;
    QVariant closed_value;
};

class FreshLayers : public ::testing::TestWithParam<FreshRow> {};

TEST_P(FreshLayers, ReopeningStartsOver)
{
    const FreshRow& row = GetParam();
    auto win = qm::ui_testing::own_window(1456, 859);
    ASSERT_TRUE(win);
    ASSERT_TRUE(win->show().has_value());
    win->window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win->window()));
    auto& b = win->bridge();
    b.page_rows_a()->set_rows({QVariantMap{{"id", 1}}});
    QObject* slot = win->find_item(QStringLiteral("layer_%1").arg(row.layer));
    ASSERT_NE(slot, nullptr);
    StoreWatch watch(slot);

    auto open = [&]() -> QQuickItem* {
        QTest::mouseMove(&win->window(), QPoint(2, 2));
        EXPECT_TRUE(b.setProperty(row.open, row.open_value));
        QQuickItem* item = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (item = slot->property("item").value<QQuickItem*>()) != nullptr; },
                                    5000));
        return item;
    };

    QQuickItem* first = open();
    ASSERT_NE(first, nullptr);
    QCoreApplication::processEvents();
    const Snapshot at_first = snapshot(first, watch.appeared);

    // Leave the instance hovered, focused and scrolled.
    QTest::mouseMove(&win->window(), first->mapToScene({first->width() / 2, first->height() / 2}).toPoint());
    QQuickItem* last_focusable = nullptr;
    visit(first, [&](QQuickItem* item) {
        if (item->activeFocusOnTab() && item->isVisible())
            last_focusable = item;
        if (item->inherits("QQuickFlickable"))
            item->setProperty("contentY", 30);
    });
    if (last_focusable)
        last_focusable->forceActiveFocus();
    QPointer<QQuickItem> gone = first;

    ASSERT_TRUE(b.setProperty(row.open, row.closed_value));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return gone.isNull();
        },
        5000))
        << "the closed instance lives on";

    QQuickItem* second = open();
    ASSERT_NE(second, nullptr);
    QCoreApplication::processEvents();
    const Snapshot at_second = snapshot(second, watch.appeared);
    EXPECT_EQ(at_second, at_first);
    if (at_first.appeared.isValid()) {
        EXPECT_FALSE(at_first.appeared.toBool());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, FreshLayers,
    ::testing::Values(FreshRow{7, "style_panel_open", true, false}, FreshRow{15, "theme_picker_open", true, false},
                      FreshRow{6, "file_menu_open", true, false}, FreshRow{4, "help_menu_open", true, false},
                      FreshRow{5, "about_open", true, false}, FreshRow{1, "page_preview_open", true, false},
                      FreshRow{2, "custom_resolution_open", true, false},
                      FreshRow{12, "slide_menu_index", 0, -1}, FreshRow{13, "source_list_open", true, false},
                      FreshRow{8, "tooltip_text", "Add slide", ""}),
    [](const ::testing::TestParamInfo<FreshRow>& info) { return std::string(info.param.open); });

} // namespace

#include "fresh_layers_test.moc"
