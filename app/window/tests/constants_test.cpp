// Fixed values of the main window read from the real window: the slide
// sheet's shadow and border in each theme and while presenting, the style
// panel's action button and more-below hint, the file menu's rows, and the
// sizes and texts of the custom-size dialog and the About dialog.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/i18n/qt_translator.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/theme.hpp"

#include <QColor>
#include <QJSValue>
#include <QQmlListReference>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

// Searches depth first through the visual children, with the root itself tested first, and gives
// the first item whose objectName matches. Where a name occurs twice, the earlier one in
// childItems order wins.
QQuickItem* named(QQuickItem* root, const QString& name)
{
    // A null root gives null, so a layer that did not open can be passed in and the caller's own
    // assertion reports it.
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = named(child, name))
            return found;
    return nullptr;
}

QColor colour(const QObject* o, const char* property) { return o->property(property).value<QColor>(); }

// Components run from 0 to 255 with alpha last, so an alpha of 41 is about 16 % and 140 about 55
// %.
QColor rgba(int r, int g, int b, int a) { return QColor(r, g, b, a); }

// A window with one page, shown; the layer in slot `layer` opened by `open`.
class Constants : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The custom-size dialog test works out its centred position from this 1456 x 859, so a
        // change here must be made there too.
        win = qm::ui_testing::own_window(1456, 859);
        ASSERT_TRUE(win);
        ASSERT_TRUE(win->show().has_value());
        win->bridge().page_rows_a()->set_rows({QVariantMap{{"id", 1}}});
    }
    void TearDown() override
    {
        // The language is switched through a free function rather than held by the fixture's
        // window, so the one found at the start is put back for the tests that follow.
        win->theme().set_mode(0);
        qm::i18n::switch_language(english, &win->engine());
    }

    // Sets the flag on the bridge, then waits up to 5 s for the layer's slot to hold an item. It
    // returns null if none comes, and since a function with a return value cannot use ASSERT
    // macros, callers assert the result themselves.
    QQuickItem* open(int layer, const char* flag, const QVariant& value)
    {
        // setProperty returns false for a name that is not a declared property, so a misspelt flag
        // fails here and not just as a timeout below.
        EXPECT_TRUE(win->bridge().setProperty(flag, value)) << flag;
        QObject* slot = win->find_item(QStringLiteral("layer_%1").arg(layer));
        QQuickItem* item = nullptr;
        // The condition stores the item as a side effect, which is how the result leaves the wait.
        // A missing slot keeps the condition false until the time is up.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return slot && (item = slot->property("item").value<QQuickItem*>()) != nullptr; }, 5000))
            << flag;
        return item;
    }
    QQuickItem* item(const char* name) { return qobject_cast<QQuickItem*>(win->find_item(QString::fromLatin1(name))); }

    std::unique_ptr<qm::ui::AppWindow> win;
    // Initialised with the fixture, before SetUp and before a test body can switch the language,
    // so it holds the language to restore.
    const bool english = qm::i18n::english_ui();
};

// One expected look of the sheet. The radius is checked on both the shadow and the border, so the
// two corners must agree.
struct SheetRow {
    int mode;
    bool presenting;
    double radius, offset_y, blur;
    QColor shadow;
    double border_width;
    QColor border;
};

// GoogleTest finds this by argument-dependent lookup and prints the row as, say, "mode 1
// presenting" instead of raw bytes.
void PrintTo(const SheetRow& r, std::ostream* os) { *os << "mode " << r.mode << (r.presenting ? " presenting" : ""); }

class SheetLook : public Constants, public ::testing::WithParamInterface<SheetRow> {};

TEST_P(SheetLook, ShadowAndBorder)
{
    const SheetRow& row = GetParam();
    win->theme().set_mode(row.mode);
    // The properties are read straight after this call with no wait, so the new look has to be in
    // place at once.
    win->bridge().set_presenting(row.presenting);
    QQuickItem* shadow = item("sheet_shadow");
    QQuickItem* border = item("sheet_border");
    ASSERT_TRUE(shadow && border);
    EXPECT_EQ(shadow->property("radius").toDouble(), row.radius);
    EXPECT_EQ(shadow->property("offset_x").toDouble(), 0);
    EXPECT_EQ(shadow->property("offset_y").toDouble(), row.offset_y);
    EXPECT_EQ(shadow->property("blur").toDouble(), row.blur);
    EXPECT_EQ(shadow->property("spread").toDouble(), 0);
    EXPECT_FALSE(shadow->property("inset").toBool());
    const QColor got_shadow = colour(shadow, "color");
    // With alpha 0 the other components cannot be seen, so transparent white passes as well as
    // transparent black. A visible shadow must match in all four components.
    if (row.shadow.alpha() == 0)
        EXPECT_EQ(got_shadow.alpha(), 0) << got_shadow.name(QColor::HexArgb).toStdString();
    else
        EXPECT_EQ(got_shadow.rgba(), row.shadow.rgba()) << got_shadow.name(QColor::HexArgb).toStdString();
    // "border.width" is a grouped QML property. QObject::property does not follow the dot, so
    // QQmlProperty reads it.
    EXPECT_EQ(QQmlProperty::read(border, "border.width").toDouble(), row.border_width);
    const QColor got_border = QQmlProperty::read(border, "border.color").value<QColor>();
    EXPECT_EQ(got_border.rgba(), row.border.rgba()) << got_border.name(QColor::HexArgb).toStdString();
    EXPECT_EQ(border->property("radius").toDouble(), row.radius);
    win->bridge().set_presenting(false);
}

// Each of the three themes appears once in the window and once presenting. Presenting takes
// radius, shadow and border width to 0, while the border colour stays that of the theme: mode 1
// keeps white at alpha 20 in both rows.
INSTANTIATE_TEST_SUITE_P(
    Window, SheetLook,
    ::testing::Values(SheetRow{0, false, 4, 10, 28, rgba(0x0f, 0x1e, 0x3c, 41), 1, rgba(0x0f, 0x17, 0x2a, 20)},
                      SheetRow{1, false, 4, 12, 32, rgba(0, 0, 0, 140), 1, rgba(255, 255, 255, 20)},
                      SheetRow{2, false, 4, 10, 28, rgba(0x0f, 0x1e, 0x3c, 41), 1, rgba(255, 255, 255, 255)},
                      SheetRow{0, true, 0, 0, 0, rgba(0, 0, 0, 0), 0, rgba(0x0f, 0x17, 0x2a, 20)},
                      SheetRow{1, true, 0, 0, 0, rgba(0, 0, 0, 0), 0, rgba(255, 255, 255, 20)},
                      SheetRow{2, true, 0, 0, 0, rgba(0, 0, 0, 0), 0, rgba(255, 255, 255, 255)}),
    [](const ::testing::TestParamInfo<SheetRow>& info) {
        // Test names must be unique and take just letters, digits and underscores, hence "mode_1"
        // and "mode_1_presenting" for the two rows of one theme.
        return "mode_" + std::to_string(info.param.mode) + (info.param.presenting ? "_presenting" : "");
    });

TEST_F(Constants, StylePanelDeleteButtonAndMoreBelowHint)
{
    QQuickItem* panel = open(7, "style_panel_open", true);
    ASSERT_NE(panel, nullptr);
    QQuickItem* del = named(panel, "delete_button");
    QQuickItem* band = named(panel, "more_below_band");
    QQuickItem* strip = named(panel, "more_below_strip");
    QQuickItem* chevron = named(panel, "more_below_chevron");
    ASSERT_TRUE(del && band && strip && chevron);
    EXPECT_EQ(del->width(), 30);
    EXPECT_EQ(del->height(), 34);

    const double w = panel->property("panel_width").toDouble();
    const double h = panel->property("panel_height").toDouble();
    // The positions below are worked out from this width. A property that cannot be read converts
    // to 0, which stops the test here.
    ASSERT_GT(w, 0);
    // The band is 34 high and ends at the panel's bottom edge, across the full width. The 14 px
    // chevron is centred: a panel 300 wide would put it at (300 - 14) / 2 = 143.
    EXPECT_EQ(band->position(), QPointF(0, h - 34));
    EXPECT_EQ(band->size(), QSizeF(w, 34));
    EXPECT_EQ(chevron->position(), QPointF((w - 14) / 2, 18));
    EXPECT_EQ(chevron->size(), QSizeF(14, 14));
    EXPECT_EQ(chevron->property("name").toString(), "chevron-down");

    // The strip fades from the panel colour, transparent, to the opaque panel colour at 70 %.
    struct Look {
        int mode;
        QColor panel, chevron;
    };
    for (const Look& l : {Look{1, QColor("#161a23"), QColor("#a3adbf")}, Look{2, QColor("#000000"), QColor("#d6d6dd")},
                          Look{0, QColor("#ffffff"), QColor("#667085")}}) {
        win->theme().set_mode(l.mode);
        EXPECT_EQ(colour(chevron, "color"), l.chevron) << l.mode;
        // Rectangle.gradient is a script value holding the Gradient object.
        QObject* gradient = strip->property("gradient").value<QJSValue>().toQObject();
        ASSERT_NE(gradient, nullptr);
        QQmlListReference stops(gradient, "stops");
        // Further stops are allowed; just the first two are pinned.
        ASSERT_GE(stops.count(), 2);
        EXPECT_EQ(stops.at(0)->property("position").toDouble(), 0);
        // The comparison covers the hidden components too: for a white panel the first stop must
        // be white with alpha 0 (0x00ffffff), and transparent black would fail.
        QColor clear = l.panel;
        clear.setAlpha(0);
        EXPECT_EQ(colour(stops.at(0), "color").rgba(), clear.rgba()) << l.mode;
        EXPECT_DOUBLE_EQ(stops.at(1)->property("position").toDouble(), 0.7);
        EXPECT_EQ(colour(stops.at(1), "color"), l.panel) << l.mode;
    }

    // The view is the panel less 20; more than 1 px of content below it shows the hint.
    auto* scroll = panel->property("scroll").value<QQuickItem*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->height(), h - 20);
    // At contentY 0 the content left below the view is contentHeight less height. With a view 480
    // high, 481.5 leaves 1.5 px and shows the band, while 481 leaves exactly 1 px and hides it.
    scroll->setProperty("contentY", 0);
    scroll->setProperty("contentHeight", scroll->height() + 1.5);
    EXPECT_TRUE(panel->property("more_below").toBool());
    EXPECT_TRUE(band->isVisible());
    scroll->setProperty("contentHeight", scroll->height() + 1);
    EXPECT_FALSE(panel->property("more_below").toBool());
    EXPECT_FALSE(band->isVisible());
}

TEST_F(Constants, FileMenuRowsAndTheEnglishSourceRows)
{
    // Vietnamese is chosen before the menu opens, yet the three PDF source rows below are expected
    // in English.
    qm::i18n::switch_language(false, &win->engine());
    QQuickItem* menu = open(6, "file_menu_open", true);
    ASSERT_NE(menu, nullptr);
    for (const char* id : {"open", "save", "open-pdf", "add-pdf", "remove-pdf", "pdf", "img", "usb", "mp4"}) {
        QQuickItem* row = named(menu, QStringLiteral("file_menu_row_") + id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->size(), QSizeF(396, 46)) << id;
    }
    struct English {
        const char* id;
        const char* title;
        const char* description;
    };
    for (const English& e : {English{"open-pdf", "Open PDF…", "Replace the current PDF sources"},
                             English{"add-pdf", "Add PDF…", "Append another PDF source"},
                             English{"remove-pdf", "Remove PDF", "Choose a source to remove"}}) {
        QQuickItem* row = named(menu, QStringLiteral("file_menu_row_") + e.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(QQmlProperty::read(row, "title_text.text").toString(), QString::fromUtf8(e.title)) << e.id;
        EXPECT_EQ(QQmlProperty::read(row, "description_text.text").toString(), QString::fromUtf8(e.description))
            << e.id;
        // The accessible label must equal the visible title, so a changed title has to reach both.
        EXPECT_EQ(QQmlProperty::read(row, "button.accessible_label").toString(), QString::fromUtf8(e.title)) << e.id;
    }
    // A Vietnamese row for contrast: the switch did reach the menu.
    EXPECT_EQ(QQmlProperty::read(named(menu, "file_menu_row_open"), "title_text.text").toString(),
              QString::fromUtf8("Mở dự án…"));
}

// Shared by both dialog tests. In the About test `title` holds the tagline and `apply` the text of
// the close button.
struct DialogText {
    bool english;
    const char* title;
    const char* apply;
};

TEST_F(Constants, CustomSizeDialogSizesAndTexts)
{
    for (const DialogText& t : {DialogText{false, "Độ phân giải tuỳ chọn", "Áp dụng"},
                                DialogText{true, "Custom resolution", "Apply"}}) {
        qm::i18n::switch_language(t.english, &win->engine());
        QQuickItem* dialog = open(2, "custom_resolution_open", true);
        ASSERT_NE(dialog, nullptr);
        QQuickItem* card = named(dialog, "custom_resolution_card");
        QQuickItem* apply = named(dialog, "custom_apply_button");
        ASSERT_TRUE(card && apply);
        EXPECT_EQ(card->size(), QSizeF(340, 176));
        // Dividing by 2.0 keeps the half pixel: (859 - 176) / 2.0 is 341.5, where whole-number
        // division would give 341.
        EXPECT_EQ(card->position(), QPointF((1456 - 340) / 2.0, (859 - 176) / 2.0));
        EXPECT_EQ(apply->size(), QSizeF(292, 38));
        // Mapped into the card because the button's own x is relative to its parent. 24 on the
        // left and a width of 292 leave 24 on the right of the 340 card.
        EXPECT_EQ(apply->mapToItem(card, QPointF(0, 0)).x(), 24);
        EXPECT_EQ(named(dialog, "custom_resolution_title")->property("text").toString(), QString::fromUtf8(t.title));
        EXPECT_EQ(apply->property("accessible_label").toString(), QString::fromUtf8(t.apply));
        // Closing makes the next open() a real change of the flag. Left open, the second pass
        // would set the value it already has.
        ASSERT_TRUE(win->bridge().setProperty("custom_resolution_open", false));
    }
}

TEST_F(Constants, AboutDialogSizesAndTexts)
{
    for (const DialogText& t :
         {DialogText{false, "Dựng trang trình chiếu từ PDF", "Đóng"}, DialogText{true, "Build slides from PDF", "Close"}}) {
        qm::i18n::switch_language(t.english, &win->engine());
        QQuickItem* dialog = open(5, "about_open", true);
        ASSERT_NE(dialog, nullptr);
        // This dialog hands out its parts as properties, so they are read from it directly instead
        // of being searched for by objectName.
        auto* card = dialog->property("card").value<QQuickItem*>();
        auto* face = dialog->property("close_face").value<QQuickItem*>();
        auto* logo_tile = dialog->property("logo_tile").value<QQuickItem*>();
        ASSERT_TRUE(card && face && logo_tile);
        EXPECT_EQ(card->width(), 480);
        EXPECT_EQ(face->size(), QSizeF(112, 40));
        // 344 plus the button's width of 112 is 456, which is 24 short of the card's 480.
        EXPECT_EQ(face->x(), 24 + 320);
        EXPECT_EQ(logo_tile->size(), QSizeF(56, 56));
        EXPECT_EQ(QQmlProperty::read(dialog, "tagline.text").toString(), QString::fromUtf8(t.title));
        EXPECT_EQ(QQmlProperty::read(dialog, "close_label.text").toString(), QString::fromUtf8(t.apply));
        // The same file names are expected in both languages, so this text is not part of the row.
        EXPECT_EQ(QQmlProperty::read(dialog, "licence_files.text").toString(), QStringLiteral("LICENSES.md · NOTICE"));
        ASSERT_TRUE(win->bridge().setProperty("about_open", false));
    }
}

} // namespace
