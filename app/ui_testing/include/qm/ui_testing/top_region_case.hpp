#pragma once
// A main window of the case's own, shown at 1456 × 859 and active, and the top
// region the loader in its top band holds, for tests that drive the region
// inside the real window.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_window.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace qm::ui::test {

class TopRegionCase : public ::testing::Test {
protected:
  void SetUp() override {
    win = ui_testing::own_window(1456, 859);
    ASSERT_TRUE(win);
    ASSERT_TRUE(win->show().has_value());
    win->window().requestActivate();
    (void)QTest::qWaitForWindowActive(&win->window());
    auto* band = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("top_band")));
    ASSERT_NE(band, nullptr);
    for (QQuickItem* child : band->childItems())
      if (auto* item = child->property("item").value<QQuickItem*>()) region = item;
    ASSERT_NE(region, nullptr);
  }

  std::unique_ptr<AppWindow> win;
  QQuickItem* region = nullptr;
};

}  // namespace qm::ui::test
