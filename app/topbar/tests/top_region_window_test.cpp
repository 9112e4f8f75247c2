// The top region inside the real main window: its band, the strip offset
// kept across a presentation, and the keyboard focus returning to the button
// that opened a pop-up.
#include "qm/ui_testing/top_region_case.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TopRegionInWindow : public qm::ui::test::TopRegionCase {
protected:
  QQuickItem* part(const char* name) const { return region->property(name).value<QQuickItem*>(); }
};

TEST_F(TopRegionInWindow, FillsTheTopBand) {
  EXPECT_EQ(region->mapRectToScene(QRectF(0, 0, region->width(), region->height())), QRectF(0, 0, 1456, 144));
  QQuickItem* card = part("slide_card");
  EXPECT_EQ(card->mapToScene({0, 0}), QPointF(1456 - 320, 58));
  win->window().resize(1200, 859);
  QCoreApplication::processEvents();
  EXPECT_EQ(region->width(), 1200);
  EXPECT_EQ(card->mapToScene({0, 0}), QPointF(1200 - 320, 58));
}

TEST_F(TopRegionInWindow, StripOffsetSurvivesPresenting) {
  QList<QVariantMap> rows;
  for (int i = 0; i < 20; ++i) rows.append({{QStringLiteral("page"), i}});
  win->bridge().pdf_page_rows()->set_rows(rows);
  region->setProperty("strip_scroll_x", -300.0);
  win->bridge().set_presenting(true);
  EXPECT_EQ(region->height(), 0);
  EXPECT_FALSE(region->isVisible());
  win->bridge().set_presenting(false);
  EXPECT_EQ(region->height(), 144);
  EXPECT_TRUE(region->isVisible());
  EXPECT_EQ(region->property("strip_scroll_x").toDouble(), -300);
}

TEST_F(TopRegionInWindow, FocusReturnsToTheFileButtonOpenedFromTheKeyboard) {
  QQuickItem* file_button = part("file_button");
  auto* button = file_button->property("button").value<QQuickItem*>();
  button->forceActiveFocus();
  QTest::keyClick(&win->window(), Qt::Key_Return);
  EXPECT_TRUE(win->bridge().file_menu_open());
  EXPECT_EQ(win->bridge().menu_focus_target(), 1);
  EXPECT_FALSE(button->property("has_focus").toBool());  // the menu took the keys
  win->bridge().set_file_menu_open(false);
  EXPECT_TRUE(button->property("has_focus").toBool());
  EXPECT_EQ(win->bridge().menu_focus_target(), 0);
}

TEST_F(TopRegionInWindow, FocusGoesToTheMainScopeAfterAMenuOpenedWithTheMouse) {
  QQuickItem* file_button = part("file_button");
  auto* button = file_button->property("button").value<QQuickItem*>();
  auto* scope = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("main_scope")));
  ASSERT_NE(scope, nullptr);
  button->forceActiveFocus();
  ASSERT_TRUE(button->property("has_focus").toBool());
  const QPointF centre = file_button->mapToScene({file_button->width() / 2, file_button->height() / 2});
  QTest::mouseClick(&win->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  ASSERT_TRUE(win->bridge().file_menu_open());
  EXPECT_EQ(win->bridge().menu_focus_target(), 0);
  EXPECT_EQ(win->window().activeFocusItem(), scope);
  win->bridge().set_file_menu_open(false);
  // The scope itself holds the keys, not the control it last focused.
  EXPECT_EQ(win->window().activeFocusItem(), scope);
  EXPECT_FALSE(button->property("has_focus").toBool());
  // A later Return goes to the main scope, not to the File button.
  QTest::keyClick(&win->window(), Qt::Key_Return);
  EXPECT_FALSE(win->bridge().file_menu_open());
}

}  // namespace
