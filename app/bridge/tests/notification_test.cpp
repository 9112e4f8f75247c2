// Change notification: a set notifies only when the value really changes; a
// NaN float always notifies; strings by content, colours by their four
// channels, images by their pixels.
#include "globals_fixture.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QMetaProperty>
#include <QSignalSpy>
#include <cmath>
#include <limits>

namespace {

using Globals = qm::ui::test::GlobalsFixture;

// Counts the notifications of one property while sets are made.
struct Notified {
    Notified(QObject* object, const char* name)
    {
        const QMetaObject* meta = object->metaObject();
        const QMetaProperty prop = meta->property(meta->indexOfProperty(name));
        spy = std::make_unique<QSignalSpy>(object, prop.notifySignal());
    }
    int count() const { return static_cast<int>(spy->count()); }
    std::unique_ptr<QSignalSpy> spy;
};

struct Case {
    const char* property;
    QVariant first;
    QVariant same;   // equal to first: no notification
    QVariant other;  // differs: one notification
};

TEST_F(Globals, SetsNotifyOnlyOnRealChange)
{
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage red_copy(4, 4, QImage::Format_ARGB32);
    red_copy.fill(Qt::red);
    QImage blue(4, 4, QImage::Format_ARGB32);
    blue.fill(Qt::blue);

    const Case cases[] = {
        {"about_open", true, true, false},
        {"slide_count", 5, 5, 6},
        {"ken_burns_zoom", 1.03, 1.03, 1.05},
        {"tooltip_x", 10.5, 10.5, 11.0},
        {"file_status", QStringLiteral("a.pdf"), QString(QStringLiteral("a.") + QStringLiteral("pdf")),
         QStringLiteral("b.pdf")},
        {"stroke_color", QColor(10, 20, 30), QColor::fromRgbF(10 / 255.f, 20 / 255.f, 30 / 255.f),
         QColor(10, 20, 30, 254)},
        {"preview_image", red, red_copy, blue},
        {"stroke_preview", QVariantMap{{"id", -1}}, QVariantMap{{"id", -1}}, QVariantMap{{"id", 2}}},
    };
    QObject* bridge = bridge_from_markup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        ASSERT_TRUE(bridge->setProperty(c.property, c.first));
        Notified notified(bridge, c.property);
        bridge->setProperty(c.property, c.first);
        EXPECT_EQ(notified.count(), 0);
        bridge->setProperty(c.property, c.same);
        EXPECT_EQ(notified.count(), 0);
        bridge->setProperty(c.property, c.other);
        EXPECT_EQ(notified.count(), 1);
    }
}

TEST_F(Globals, NanAlwaysNotifies)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<QObject*, const char*> cases[] = {{bridge_from_markup(), "pointer_x_percent"},
                                                      {from_markup("PageDragState"), "x"},
                                                      {from_markup("FrameDragState"), "frame_x"}};
    for (const auto& [object, name] : cases) {
        SCOPED_TRACE(name);
        Notified notified(object, name);
        object->setProperty(name, nan);
        object->setProperty(name, nan);
        EXPECT_EQ(notified.count(), 2);
        EXPECT_TRUE(std::isnan(object->property(name).toDouble()));
    }
}

TEST_F(Globals, EverySingletonPropertyFollowsTheRule)
{
    // Each writable property: setting its current value is silent.
    for (const char* name : {"AppBridge", "SlideNav", "PageDragState", "FrameDragState", "Theme"}) {
        QObject* object = from_markup(name);
        const QMetaObject* meta = object->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty prop = meta->property(i);
            if (!prop.isWritable() || !prop.hasNotifySignal())
                continue;
            SCOPED_TRACE(std::string(name) + "." + prop.name());
            QSignalSpy spy(object, prop.notifySignal());
            prop.write(object, prop.read(object));
            EXPECT_EQ(spy.count(), 0);
        }
    }
}

TEST_F(Globals, BindingsFollowTheNewValueOnTheNextRead)
{
    QObject* probe = make("Item { property int seen: AppBridge.slide_count * 10\n"
                          "       property int runs: 0\n"
                          "       onSeenChanged: runs = runs + 1 }");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->property("seen").toInt(), 10);
    const int before = probe->property("runs").toInt();
    globals().bridge().set_slide_count(1); // unchanged: the binding does not run
    EXPECT_EQ(probe->property("runs").toInt(), before);
    globals().bridge().set_slide_count(4);
    EXPECT_EQ(probe->property("seen").toInt(), 40);
    EXPECT_EQ(probe->property("runs").toInt(), before + 1);
}

TEST_F(Globals, MarkupWritesGoThroughTheSameRule)
{
    QObject* probe = make("Item { function open() { AppBridge.file_menu_open = true } }");
    QSignalSpy spy(&globals().bridge(), &qm::ui::AppBridge::file_menu_open_changed);
    QMetaObject::invokeMethod(probe, "open");
    QMetaObject::invokeMethod(probe, "open");
    EXPECT_TRUE(globals().bridge().file_menu_open());
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(Globals, PresentingIsReadOnlyFromTheMarkup)
{
    QObject* bridge = bridge_from_markup();
    const QMetaObject* meta = bridge->metaObject();
    EXPECT_FALSE(meta->property(meta->indexOfProperty("presenting")).isWritable());
}

// The canvas layers: the front one shows the _a models, the other the _b ones,
// at once when nothing holds them, and once at the end of a hold, so that the
// steps of a slide change (four models and the change count) make each layer
// change at most once, and a layer that already shows its model not at all.
TEST_F(Globals, CanvasLayersFollowTheModelsAtOnceOrOnceAfterAHold)
{
    qm::ui::AppBridge& b = globals().bridge();
    qm::ui::SlideNav& nav = globals().nav();
    const auto fields = b.page_rows_a()->fields();
    const auto mark_fields = b.mark_rows_a()->fields();
    qm::ui::RowModel pages[3] = {qm::ui::RowModel(fields), qm::ui::RowModel(fields), qm::ui::RowModel(fields)};
    qm::ui::RowModel marks[3] = {qm::ui::RowModel(mark_fields), qm::ui::RowModel(mark_fields),
                                 qm::ui::RowModel(mark_fields)};
    Notified a_pages(&b, "layer_a_page_rows"), b_pages(&b, "layer_b_page_rows");
    Notified a_marks(&b, "layer_a_mark_rows"), b_marks(&b, "layer_b_mark_rows");
    const auto front_pages = [&] { return nav.front_layer() == 0 ? b.layer_a_page_rows() : b.layer_b_page_rows(); };
    const auto back_pages = [&] { return nav.front_layer() == 0 ? b.layer_b_page_rows() : b.layer_a_page_rows(); };
    const auto front_marks = [&] { return nav.front_layer() == 0 ? b.layer_a_mark_rows() : b.layer_b_mark_rows(); };
    const auto back_marks = [&] { return nav.front_layer() == 0 ? b.layer_b_mark_rows() : b.layer_a_mark_rows(); };
    const auto notified = [&] { return a_pages.count() + b_pages.count() + a_marks.count() + b_marks.count(); };

    // Unheld: each set reaches its layer at once.
    b.set_page_rows_a(&pages[0]);
    b.set_mark_rows_a(&marks[0]);
    EXPECT_EQ(front_pages(), &pages[0]);
    EXPECT_EQ(front_marks(), &marks[0]);
    EXPECT_EQ(notified(), 2);

    // A slide change to slide 1, as the program makes it: the count flips the
    // front layer, then the models are set.
    const int before = notified();
    {
        const qm::ui::CanvasLayersHold hold(&b);
        nav.set_slide_change_count(nav.slide_change_count() + 1);
        b.set_mark_rows_b(&marks[0]);
        b.set_mark_rows_a(&marks[1]);
        b.set_page_rows_a(&pages[1]);
        b.set_page_rows_b(&pages[0]);
        EXPECT_EQ(notified(), before) << "a held layer changed";
        EXPECT_EQ(back_pages(), &pages[0]);  // the layer left behind, untouched
    }
    EXPECT_EQ(front_pages(), &pages[1]);
    EXPECT_EQ(front_marks(), &marks[1]);
    EXPECT_EQ(back_pages(), &pages[0]);
    EXPECT_EQ(back_marks(), &marks[0]);
    // Only the new front layer's two models changed.
    EXPECT_EQ(notified(), before + 2);

    // Holds nest: only the outer release applies them.
    {
        const qm::ui::CanvasLayersHold outer(&b);
        {
            const qm::ui::CanvasLayersHold inner(&b);
            b.set_page_rows_a(&pages[2]);
        }
        EXPECT_EQ(front_pages(), &pages[1]);
    }
    EXPECT_EQ(front_pages(), &pages[2]);

    // A model that goes away reads as the bridge's own empty one.
    b.set_page_rows_a(nullptr);
    b.set_page_rows_b(nullptr);
    b.set_mark_rows_a(nullptr);
    b.set_mark_rows_b(nullptr);
    EXPECT_EQ(front_pages(), b.own_page_rows_a());
    EXPECT_EQ(back_pages(), b.own_page_rows_b());
    EXPECT_EQ(front_marks(), b.own_mark_rows_a());
    EXPECT_EQ(back_marks(), b.own_mark_rows_b());
}

} // namespace
