// The pop-ups inside the real main window, driven with real keys: a row run
// from the keyboard hands the focus back to the button that opened its menu,
// and About opened from the help menu leaves the keys at the main scope.
#include "qm/ui_testing/top_region_case.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/theme.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MenusInWindow : public qm::ui::test::TopRegionCase {
protected:
  QQuickItem* button_of(const char* name) const {
    return region->property(name).value<QQuickItem*>()->property("button").value<QQuickItem*>();
  }
  // The ButtonBase a focused item belongs to, or null.
  static QQuickItem* owning_row(QQuickItem* item, const QString& prefix) {
    for (QQuickItem* it = item; it; it = it->parentItem())
      if (it->objectName().startsWith(prefix)) return it;
    return nullptr;
  }
  QQuickItem* focused() const { return win->window().activeFocusItem(); }
  void key(Qt::Key k) const { QTest::keyClick(&win->window(), k); }
};

TEST_F(MenusInWindow, FileRowFromTheKeyboardReturnsFocusToFileButton) {
  QSignalSpy actions(&win->bridge(), &qm::ui::AppBridge::run_action);
  QQuickItem* file = button_of("file_button");
  file->forceActiveFocus();
  key(Qt::Key_Return);
  ASSERT_TRUE(win->bridge().file_menu_open());
  key(Qt::Key_Tab);
  QQuickItem* row = owning_row(focused(), QStringLiteral("file_menu_row_"));
  ASSERT_NE(row, nullptr) << (focused() ? focused()->objectName().toStdString() : "none");
  const QString id = row->property("action_id").toString();
  key(Qt::Key_Return);
  EXPECT_FALSE(win->bridge().file_menu_open());
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions.at(0).at(0).toString(), id);
  EXPECT_TRUE(file->property("has_focus").toBool());
}

TEST_F(MenusInWindow, ThemeRowFromTheKeyboardReturnsFocusToThemeButton) {
  QSignalSpy stored(&win->bridge(), &qm::ui::AppBridge::set_theme);
  QQuickItem* theme = button_of("theme_button");
  theme->forceActiveFocus();
  key(Qt::Key_Return);
  ASSERT_TRUE(win->bridge().theme_picker_open());
  key(Qt::Key_Tab);
  QQuickItem* row = owning_row(focused(), QStringLiteral("theme_picker_row_"));
  ASSERT_NE(row, nullptr);
  const int mode = row->property("mode_value").toInt();
  key(Qt::Key_Return);
  EXPECT_FALSE(win->bridge().theme_picker_open());
  ASSERT_EQ(stored.count(), 1);
  EXPECT_EQ(stored.at(0).at(0).toInt(), mode);
  EXPECT_TRUE(theme->property("has_focus").toBool());
  win->theme().set_mode(0);
}

TEST_F(MenusInWindow, AboutFromTheHelpMenuThenEscapeEndsAtTheMainScope) {
  auto* scope = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("main_scope")));
  ASSERT_NE(scope, nullptr);
  QQuickItem* help = button_of("help_button");
  help->forceActiveFocus();
  key(Qt::Key_Return);
  ASSERT_TRUE(win->bridge().help_menu_open());
  // Tab until "About Quillmere" holds the focus.
  QQuickItem* row = nullptr;
  for (int i = 0; i < 6 && !(row && row->objectName() == QStringLiteral("help_menu_row_2")); ++i) {
    key(Qt::Key_Tab);
    row = owning_row(focused(), QStringLiteral("help_menu_row_"));
  }
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->objectName(), QStringLiteral("help_menu_row_2"));
  key(Qt::Key_Return);
  EXPECT_FALSE(win->bridge().help_menu_open());
  ASSERT_TRUE(win->bridge().about_open());
  // Close is the dialog's one focusable control.
  for (int i = 0; i < 6 && !owning_row(focused(), QStringLiteral("about_dialog")); ++i) key(Qt::Key_Tab);
  ASSERT_NE(owning_row(focused(), QStringLiteral("about_dialog")), nullptr);
  key(Qt::Key_Escape);
  EXPECT_FALSE(win->bridge().about_open());
  EXPECT_EQ(focused(), scope);
}

} // namespace
