// The top bar of the top region: brand, document status, link buttons,
// language switch, theme and File buttons; and the region's own geometry.
#include "qm/ui_testing/component_host.hpp"

#include "qm/i18n/qt_translator.hpp"

#include <QFont>
#include <QImage>
#include <QSignalSpy>

using qm::ui::test::ComponentHost;
using qm::ui::test::hex;

namespace {

// Takes a plain literal so that tests can loop over arrays of names. The loop over the bar's cells
// checks the result for null before using it.
QQuickItem* region_child(const ComponentHost& host, const char* path) { return host.quick(QString::fromLatin1(path)); }

TEST(TopRegion, Geometry) {
  ComponentHost host("TopRegion", {{"width", 1456}});
  EXPECT_EQ(host.item()->height(), 144);
  EXPECT_EQ(region_child(host, "brand")->x(), 24);
  EXPECT_EQ(region_child(host, "brand")->mapToScene({0, 0}).y(), 8);
  EXPECT_EQ(region_child(host, "strip_viewport")->width(), 1456 - 336);
  EXPECT_EQ(region_child(host, "strip_viewport")->mapToScene({0, 0}).y(), 48);
  QQuickItem* card = region_child(host, "slide_card");
  // The card starts 320 px before the right edge and is 296 wide, which leaves the same 24 px
  // margin that the button row keeps.
  EXPECT_EQ(card->mapToScene({0, 0}), QPointF(1456 - 320, 58));
  EXPECT_EQ(card->width(), 296);
  EXPECT_EQ(card->height(), 62);
  // The button row ends 24 px before the right edge.
  QQuickItem* file = region_child(host, "file_button");
  EXPECT_DOUBLE_EQ(file->mapToScene({file->width(), 0}).x(), 1456 - 24);
  EXPECT_GE(file->width(), 118);
  EXPECT_GE(region_child(host, "theme_button")->width(), 92);
  EXPECT_EQ(region_child(host, "language_switch")->width(), 68);
  EXPECT_EQ(region_child(host, "feedback_button")->width(), 96);
  EXPECT_EQ(region_child(host, "community_button")->width(), 124);
  EXPECT_EQ(region_child(host, "help_button")->width(), 64);
  // The distance between the two left edges is the feedback button's 96 px plus the 8 px gap
  // between buttons.
  EXPECT_EQ(region_child(host, "community_button")->x() - region_child(host, "feedback_button")->x(), 104);

  // Presenting must take the region's height away as well as hide it, because a hidden item that
  // kept its 144 px could still hold that space in a layout. Leaving the mode has to bring the
  // full height back.
  host.bridge().set_presenting(true);
  EXPECT_EQ(host.item()->height(), 0);
  EXPECT_FALSE(host.item()->isVisible());
  host.bridge().set_presenting(false);
  EXPECT_EQ(host.item()->height(), 144);
}

// Runs three widths, two languages and two theme modes, twelve hosts in all, since label lengths
// and the mode both change how much room the cells ask for.
TEST(TopRegion, NoCellOfTheTopBarCoversAnother) {
  const char* cells[] = {"brand",           "divider_cell",  "document_status", "feedback_button", "community_button",
                         "help_button",     "language_switch", "theme_button",  "file_button"};
  for (const int width : {960, 1280, 1920}) {
    for (const bool english : {false, true}) {
      for (const int mode : {0, 2}) {
        SCOPED_TRACE(testing::Message() << width << (english ? " en" : " vi") << " mode " << mode);
        ComponentHost host("TopRegion", {{"width", width}}, {width, 144});
        // The translator and the bridge's language value are set separately: the first changes
        // what translated texts say, the second what the components believe is selected. Both have
        // to agree for the widths to be realistic.
        qm::i18n::switch_language(english, qmlEngine(host.item()));
        host.bridge().set_ui_language(english ? 1 : 0);
        host.theme().set_mode(mode);
        host.bridge().set_file_status(QStringLiteral("Báo cáo quý 3 — bản cuối.pdf"));
        host.bridge().set_page_count(24);
        host.bridge().set_page_size_label(QStringLiteral("A4"));
        // Lets queued work such as pending layout run first; rectangles read before it could still
        // describe the previous texts.
        QCoreApplication::processEvents();
        std::vector<QRectF> rects;
        for (const char* name : cells) {
          QQuickItem* cell = region_child(host, name);
          ASSERT_NE(cell, nullptr) << name;
          // Cells have different parents, so their own x values cannot be compared. Scene
          // coordinates put them all on one scale.
          rects.push_back(cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height())));
        }
        // Left to right, each cell after the one before it, none overlapping.
        for (std::size_t i = 1; i < rects.size(); ++i)
          EXPECT_GE(rects[i].left(), rects[i - 1].right()) << cells[i - 1] << " reaches into " << cells[i];
        // The loop above compares neighbours alone; this one takes every pair, so a cell that
        // reaches over its neighbour into a later one is caught too.
        for (std::size_t i = 0; i < rects.size(); ++i)
          for (std::size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j])) << cells[i] << " and " << cells[j];
        // The status's two texts stay inside their group.
        const QRectF status = rects[2];
        for (const char* part : {"document_status.status_text", "document_status.count_text"}) {
          QQuickItem* text = host.quick(QLatin1String(part));
          const QRectF r = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
          EXPECT_LE(r.right(), status.right()) << part;
        }
        // The buttons give way down to 92 and 118 and still end 24 px before the edge.
        EXPECT_GE(region_child(host, "theme_button")->width(), 92);
        EXPECT_GE(region_child(host, "file_button")->width(), 118);
        EXPECT_DOUBLE_EQ(rects.back().right(), width - 24);
        // At the widest size there is room for everything, so the theme button must not be
        // squeezed at all. At the narrower ones only its floor of 92 is required.
        if (width >= 1920) {
          EXPECT_EQ(region_child(host, "theme_button")->width(),
                    host.get("theme_button.preferred_width").toDouble());
        }
      }
    }
  }
}

// Both texts ask for far more than the bar has. The file name is held to 1456 - 1058 = 398 px, and
// the page count is cut off in what is left, so the group still ends 16 px or more before the
// first button.
TEST(TopRegion, LongStatusGivesWayToTheButtons) {
  ComponentHost host("TopRegion", {{"width", 1456}});
  host.bridge().set_file_status(QString(120, QLatin1Char('n')) + ".pdf");
  host.bridge().set_page_count(37);
  host.bridge().set_page_size_label("A4 landscape, Letter, A3 landscape");
  QQuickItem* status = region_child(host, "document_status");
  QQuickItem* feedback = region_child(host, "feedback_button");
  EXPECT_LE(status->mapToScene({status->width(), 0}).x(), feedback->mapToScene({0, 0}).x() - 16);
  EXPECT_EQ(host.get("document_status.status_text.width").toDouble(), 398);
  EXPECT_TRUE(host.get("document_status.count_text.truncated").toBool());
}

TEST(TopRegion, APageCountWithNoRoomLeftDrawsNothingBesideTheButtons) {
  // Narrow high-contrast bars: the status text is at its 40 px floor and the
  // page-count text gets what the buttons leave it, at 880 px nothing at all.
  for (const int width : {1024, 880}) {
    SCOPED_TRACE(width);
    ComponentHost host("TopRegion", {{"width", width}}, {width, 144});
    host.theme().set_mode(2);
    host.bridge().set_file_status("huge.pdf");
    host.bridge().set_page_count(1);
    host.bridge().set_page_size_label("14400 \u00d7 7200 pt");
    QQuickItem* status = region_child(host, "document_status");
    QQuickItem* feedback = region_child(host, "feedback_button");
    QQuickItem* community = region_child(host, "community_button");
    // These assertions establish the squeezed state first. Without them a wider bar would also
    // pass the pixel check below, and the test would prove nothing about texts without room.
    ASSERT_EQ(host.get("document_status.status_text.width").toDouble(), 40);
    if (width == 880)
      ASSERT_EQ(host.get("document_status.count_text.width").toDouble(), 0);
    else
      ASSERT_TRUE(host.get("document_status.count_text.truncated").toBool());
    // The layout values alone would not show a text painted outside its item, so the check reads
    // real pixels. The fixed 32-bit format makes them comparable with qRgb.
    const QImage shot = host.window()->grabWindow().convertToFormat(QImage::Format_RGB32);
    // From the status group's end to the first button, and between the first two
    // buttons, only the bar's background shows.
    const auto blank = [&](double from, double to) {
      for (int x = static_cast<int>(from) + 1; x < static_cast<int>(to) - 1; ++x)
        for (int y = 12; y < 36; ++y)
          if (shot.pixel(x, y) != qRgb(0, 0, 0)) return false;
      return true;
    };
    EXPECT_TRUE(blank(status->mapToScene({status->width(), 0}).x(), feedback->mapToScene({0, 0}).x()));
    EXPECT_TRUE(blank(feedback->mapToScene({feedback->width(), 0}).x(), community->mapToScene({0, 0}).x()));
  }
}

TEST(TopRegion, BackgroundAndLineByTheme) {
  ComponentHost host("TopRegion", {{"width", 1456}});
  const char* bg[] = {"#ffffff", "#161a23", "#000000", "#ffffff"};
  for (int i = 0; i < 4; ++i) {
    // The last round uses mode 5, which is none of the first three, and expects the colours of
    // mode 0 again.
    host.theme().set_mode(i == 3 ? 5 : i);
    EXPECT_EQ(hex(host.get("color")), bg[i]);
  }
}

TEST(DocumentStatus, StatusTextIconAndCount) {
  struct Case {
    QString status;
    int pages;
    QString label;
    QString shown;
    QString count;
    QString icon;
  };
  const QString middot = QStringLiteral(" \u00b7 ");
  // Unlike the rules tests, these rows give the text after translation, with Vietnamese selected.
  // Both spellings of a status read the same on screen, yet "Open failed" with a capital keeps its
  // page count while the lower-case form loses it. The lectures rows differ in page count alone,
  // which decides the icon.
  const std::vector<Case> cases = {
      {"no file", 0, "", QStringLiteral("Ch\u01b0a c\u00f3 t\u1ec7p"), "0 trang PDF", "file-text"},
      {"NO FILE", 0, "", QStringLiteral("Ch\u01b0a c\u00f3 t\u1ec7p"), "0 trang PDF", "file-text"},
      {QStringLiteral("loading\u2026"), 0, "", QStringLiteral("\u0110ang m\u1edf\u2026"), "0 trang PDF", "file-text"},
      {QStringLiteral("Loading\u2026"), 0, "", QStringLiteral("\u0110ang m\u1edf\u2026"), "0 trang PDF", "file-text"},
      {QStringLiteral("open failed \u2014 password"), 3, "A4",
       QStringLiteral("Kh\u00f4ng m\u1edf \u0111\u01b0\u1ee3c t\u1ec7p"), "", "file-text"},
      {QStringLiteral("Open failed \u2014 password"), 3, "",
       QStringLiteral("Kh\u00f4ng m\u1edf \u0111\u01b0\u1ee3c t\u1ec7p"), "3 trang PDF", "file-text"},
      {"Deck.PDF", 12, "A4", "Deck.PDF", "12 trang PDF" + middot + "A4", "file-text"},
      {"<b>lectures</b>", 3, "", "<b>lectures</b>", "3 trang PDF", "file-stack"},
      {"<b>lectures</b>", 0, "", "<b>lectures</b>", "0 trang PDF", "file-text"},
  };
  ComponentHost host("DocumentStatus", {{"region_width", 1456}});
  host.bridge().set_ui_language(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    // One host serves all rows, so each must set the status, the count and the label; a value left
    // out would carry over from the row before.
    host.bridge().set_file_status(c.status);
    host.bridge().set_page_count(c.pages);
    host.bridge().set_page_size_label(c.label);
    EXPECT_EQ(host.get("status_text.text").toString(), c.shown);
    EXPECT_EQ(host.get("count_text.text").toString(), c.count);
    EXPECT_EQ(host.get("icon.name").toString(), c.icon);
  }
  // Plain text is what makes the <b> rows come out literally. With rich or automatic format a file
  // name containing tags would be rendered as markup.
  EXPECT_EQ(host.get("status_text.textFormat").toInt(), Qt::PlainText);
  EXPECT_EQ(host.get("count_text.textFormat").toInt(), Qt::PlainText);
}

TEST(DocumentStatus, StatusWidthLimits) {
  ComponentHost host("DocumentStatus", {{"region_width", 1456}});
  host.bridge().set_file_status(QString(200, QLatin1Char('w')) + ".pdf");
  EXPECT_EQ(host.get("status_text.width").toDouble(), 398);  // 1456 - 1058
  EXPECT_TRUE(host.get("status_text.truncated").toBool());
  // Mode 2 takes 60 px more from the room, 1456 - 1118 = 338. The same item then goes through the
  // other limits as its region changes: 3000 reaches the cap of 420 and 900 the floor of 40.
  host.theme().set_mode(2);
  EXPECT_EQ(host.get("status_text.width").toDouble(), 338);
  host.item()->setProperty("region_width", 3000);
  EXPECT_EQ(host.get("status_text.width").toDouble(), 420);
  host.item()->setProperty("region_width", 900);
  EXPECT_EQ(host.get("status_text.width").toDouble(), 40);
  // A short name takes its natural width although 420 px are allowed, so the page count can follow
  // directly after it.
  host.bridge().set_file_status("a.pdf");
  host.item()->setProperty("region_width", 3000);
  EXPECT_LT(host.get("status_text.width").toDouble(), 60);
  EXPECT_EQ(host.get("status_text.width").toDouble(), host.get("status_text.implicitWidth").toDouble());
}

TEST(TopBarBrand, ClickOpensAbout) {
  ComponentHost host("TopBarBrand");
  EXPECT_FALSE(host.bridge().about_open());
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(host.bridge().about_open());
}

TEST(TopBarLinkButton, ClickRulesAndBorder) {
  // Three separate hosts, so that a click on one button cannot change the bridge state that
  // another one is checked against.
  ComponentHost feedback("TopBarLinkButton");
  ComponentHost community("TopBarLinkButton", {{"is_community", true}});
  ComponentHost help("TopBarLinkButton", {{"is_help", true}});
  EXPECT_EQ(feedback.get("label.text").toString(), "Feedback");
  EXPECT_EQ(community.get("label.text").toString(), "Join Discord");
  EXPECT_EQ(help.get("label.text").toString(), "Help");
  EXPECT_EQ(help.item()->width(), 64);

  QSignalSpy links(&community.bridge(), &qm::ui::AppBridge::open_support_link);
  QTest::mouseClick(community.window(), Qt::LeftButton, {}, QPoint(30, 20));
  ASSERT_EQ(links.count(), 1);
  // The signal's argument tells the links apart: 1 for the community button here and 0 for
  // feedback further down.
  EXPECT_EQ(links.at(0).at(0).toInt(), 1);
  EXPECT_FALSE(community.bridge().help_menu_open());

  // Opens two other menus first, because the Help click has to close them as well as open its own.
  // Starting with them closed, that half of the rule would go unnoticed.
  help.bridge().set_file_menu_open(true);
  help.bridge().set_theme_picker_open(true);
  QTest::mouseClick(help.window(), Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_FALSE(help.bridge().file_menu_open());
  EXPECT_FALSE(help.bridge().theme_picker_open());
  EXPECT_TRUE(help.bridge().help_menu_open());
  QQuickItem* pill = help.item()->childItems().at(0);
  EXPECT_EQ(hex(ComponentHost::get_from(pill, "border.color")), "#1f5faf");
  help.theme().set_mode(2);
  EXPECT_EQ(hex(ComponentHost::get_from(pill, "border.color")), "#f38518");
  EXPECT_EQ(hex(pill->property("color")), "#000000");
  // The menu is still open from the first click, so this one has to close it.
  QTest::mouseClick(help.window(), Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_FALSE(help.bridge().help_menu_open());

  // Keyboard activation runs the same rule.
  feedback.activate();
  // Key events go to the item with active focus, so the button needs it before Return is sent; the
  // window is made active first.
  qobject_cast<QQuickItem*>(feedback.object("button"))->forceActiveFocus();
  QSignalSpy feedback_links(&feedback.bridge(), &qm::ui::AppBridge::open_support_link);
  QTest::keyClick(feedback.window(), Qt::Key_Return);
  ASSERT_EQ(feedback_links.count(), 1);
  EXPECT_EQ(feedback_links.at(0).at(0).toInt(), 0);
}

TEST(LanguageSwitch, ChooseAndHighlight) {
  ComponentHost host("LanguageSwitch");
  QSignalSpy languages(&host.bridge(), &qm::ui::AppBridge::set_language);
  // Starts from VI, so that the first click on EN is a real change. The second click on EN must
  // leave the signal count at 1.
  host.bridge().set_ui_language(0);
  // EN is the second cell: x 34..65.
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(50, 20));
  EXPECT_EQ(host.bridge().ui_language(), 1);
  ASSERT_EQ(languages.count(), 1);
  EXPECT_EQ(languages.at(0).at(0).toInt(), 1);
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(50, 20));
  EXPECT_EQ(languages.count(), 1);  // already selected: nothing

  QQuickItem* vi = nullptr;
  QQuickItem* en = nullptr;
  // The switch's cells are recognised by their row_index property, and children without one are
  // skipped. The conditional picks which of the two pointers is assigned: index 0 is VI, any other
  // EN.
  for (QQuickItem* child : host.item()->childItems()) {
    if (child->property("row_index").isValid()) (child->property("row_index").toInt() == 0 ? vi : en) = child;
  }
  ASSERT_TRUE(vi && en);
  // The cells sit side by side after a 3 px inset: 3 + 31 = 34, where EN begins. The click at x 50
  // above relies on this.
  EXPECT_EQ(vi->x(), 3);
  EXPECT_EQ(vi->width(), 31);
  EXPECT_EQ(en->x(), 34);
  EXPECT_TRUE(en->property("selected").toBool());
  EXPECT_EQ(ComponentHost::get_from(en, "label.font").value<QFont>().weight(), 700);
  EXPECT_EQ(ComponentHost::get_from(vi, "label.font").value<QFont>().weight(), 500);
  EXPECT_EQ(hex(ComponentHost::get_from(en, "label.color")), "#1f5faf");
  host.theme().set_mode(2);
  EXPECT_EQ(hex(ComponentHost::get_from(en, "label.color")), "#1aebff");

  // Keyboard activation of VI behaves as a click.
  qobject_cast<QQuickItem*>(ComponentHost::get_from(vi, "button").value<QObject*>())->forceActiveFocus();
  QTest::keyClick(host.window(), Qt::Key_Space);
  EXPECT_EQ(host.bridge().ui_language(), 0);
  // The key press is the second change in this test, so the count goes to 2 and its argument is
  // read from entry 1.
  ASSERT_EQ(languages.count(), 2);
  EXPECT_EQ(languages.at(1).at(0).toInt(), 0);
  EXPECT_EQ(ComponentHost::get_from(vi, "button.accessible_label").toString(), QStringLiteral("Ti\u1ebfng Vi\u1ec7t"));
}

// The focus target tells how a menu was opened. A mouse click leaves it at 0, while the keyboard
// sets 2 for the theme picker and 1 for the file menu. The picker is closed by a second click in
// between, so that Return opens it again.
TEST(ThemeAndFileButtons, ToggleAndFocusTarget) {
  ComponentHost theme("ThemeButton");
  QTest::mouseClick(theme.window(), Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_TRUE(theme.bridge().theme_picker_open());
  EXPECT_EQ(theme.bridge().menu_focus_target(), 0);
  QTest::mouseClick(theme.window(), Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_FALSE(theme.bridge().theme_picker_open());
  qobject_cast<QQuickItem*>(theme.object("button"))->forceActiveFocus();
  QTest::keyClick(theme.window(), Qt::Key_Return);
  EXPECT_TRUE(theme.bridge().theme_picker_open());
  EXPECT_EQ(theme.bridge().menu_focus_target(), 2);
  theme.theme().set_mode(2);
  // The background fades over 140 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return hex(theme.get("frame.color")) == "#00000000"; }, 5000));
  EXPECT_EQ(hex(theme.get("frame.border.color")), "#f38518");

  ComponentHost file("FileButton");
  file.activate();
  qobject_cast<QQuickItem*>(file.object("button"))->forceActiveFocus();
  QTest::keyClick(file.window(), Qt::Key_Space);
  EXPECT_TRUE(file.bridge().file_menu_open());
  EXPECT_EQ(file.bridge().menu_focus_target(), 1);
  EXPECT_EQ(file.get("button.accessible_label").toString(), QStringLiteral("T\u1ec7p"));
}

TEST(ThemeAndFileButtons, LabelAndIconByMode) {
  ComponentHost theme("ThemeButton");
  theme.bridge().set_ui_language(0);
  const char* icons[] = {"sun", "moon", "contrast", "sun"};
  const QString labels[] = {QStringLiteral("Giao di\u1ec7n: S\u00e1ng"), QStringLiteral("Giao di\u1ec7n: T\u1ed1i"),
                            QStringLiteral("Giao di\u1ec7n: T\u01b0\u01a1ng ph\u1ea3n"),
                            QStringLiteral("Giao di\u1ec7n: S\u00e1ng")};
  for (int i = 0; i < 4; ++i) {
    // The fourth round sets mode 7, which must give the same icon and label as mode 0.
    theme.theme().set_mode(i == 3 ? 7 : i);
    EXPECT_EQ(theme.get("icon_name").toString(), icons[i]);
    EXPECT_EQ(theme.get("label.text").toString(), labels[i]);
    // Content: 16 + 18 + 8 + label + 8 + 16 + 14.
    EXPECT_DOUBLE_EQ(theme.item()->width(), std::max(92.0, theme.get("label.implicitWidth").toDouble() + 80));
  }
  // The accessible label leaves out the mode's name, so it stays the same when the theme changes.
  EXPECT_EQ(theme.get("button.accessible_label").toString(), QStringLiteral("Giao di\u1ec7n"));
}

}  // namespace
