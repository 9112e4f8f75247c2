// The confirmation dialog and the toast in the real main window: real keys
// with "close" shown, the layer keeping its instance across kind changes, and
// the layers' conditions.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DialogWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        win = qm::ui_testing::own_window(1456, 859);
        ASSERT_TRUE(win);
        win->bridge().on_dialog_action([this](const QString& answer) { answers.append(answer); });
        ASSERT_TRUE(win->show().has_value());
        win->window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win->window()));
    }
    // A dropped layer is deleted later; look only at what still exists.
    QQuickItem* item(const char* name) const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return qobject_cast<QQuickItem*>(win->find_item(QString::fromLatin1(name)));
    }
    QQuickItem* focused() const { return win->window().activeFocusItem(); }
    bool focus_inside(const char* name) const
    {
        QQuickItem* target = item(name);
        for (QQuickItem* it = focused(); it; it = it->parentItem())
            if (it == target)
                return true;
        return false;
    }
    void key(Qt::Key k) const { QTest::keyClick(&win->window(), k); }

    std::unique_ptr<qm::ui::AppWindow> win;
    QStringList answers;
};

TEST_F(DialogWindow, TabReachesCancelAndItsKeysAnswerCancel)
{
    win->bridge().set_dialog_kind(QStringLiteral("close"));
    ASSERT_NE(item("modal_dialog"), nullptr);
    EXPECT_TRUE(item("main_scope")->hasActiveFocus());

    key(Qt::Key_Tab);
    EXPECT_TRUE(focus_inside("modal_dialog_cancel_button"));
    key(Qt::Key_Return);
    EXPECT_EQ(answers, QStringList{QStringLiteral("cancel")});
    key(Qt::Key_Escape);
    EXPECT_EQ(answers, (QStringList{QStringLiteral("cancel"), QStringLiteral("cancel")}));
    // A shortcut key stays in the dialog.
    key(Qt::Key_Delete);
    EXPECT_EQ(answers.size(), 2);
    EXPECT_EQ(win->bridge().dialog_kind(), QStringLiteral("close"));

    // The program clears the kind: the dialog goes, the keys are back in the main scope.
    win->bridge().set_dialog_kind(QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(item("modal_dialog"), nullptr);
    EXPECT_TRUE(item("main_scope")->hasActiveFocus());
}

TEST_F(DialogWindow, AKindChangeKeepsTheInstance)
{
    win->bridge().set_dialog_kind(QStringLiteral("delete-slide"));
    QQuickItem* dialog = item("modal_dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(item("modal_dialog_discard_button"), nullptr);

    win->bridge().set_dialog_kind(QStringLiteral("close"));
    EXPECT_EQ(item("modal_dialog"), dialog);
    EXPECT_NE(item("modal_dialog_discard_button"), nullptr);

    // A "cancel" that brings the draft offer back moves the same dialog to the corner.
    win->bridge().set_dialog_kind(QStringLiteral("recover"));
    EXPECT_EQ(item("modal_dialog"), dialog);
    QQuickItem* card = item("modal_dialog_card");
    EXPECT_EQ(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())), QRectF(1012, 599, 420, 188));
    EXPECT_EQ(item("modal_dialog_click_catcher"), nullptr);

    // The draft offer waits while a menu is open and comes back after.
    win->bridge().set_file_menu_open(true);
    EXPECT_EQ(item("modal_dialog"), nullptr);
    win->bridge().set_file_menu_open(false);
    EXPECT_NE(item("modal_dialog"), nullptr);
}

TEST_F(DialogWindow, TheDialogIsDrawnOverTheToastAndTheOverlay)
{
    win->bridge().set_status_text(QStringLiteral("Đã lưu"));
    win->bridge().set_repaint_pulse(true);
    win->bridge().set_dialog_kind(QStringLiteral("close"));
    QQuickItem* toast = item("toast");
    QQuickItem* overlay = item("dim_overlay");
    QQuickItem* dialog = item("modal_dialog");
    ASSERT_NE(toast, nullptr);
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(dialog, nullptr);
    QQuickItem* toast_layer = toast->parentItem();
    QQuickItem* overlay_layer = overlay->parentItem();
    QQuickItem* dialog_layer = dialog->parentItem();
    const auto layers = toast_layer->parentItem()->childItems();
    EXPECT_LT(layers.indexOf(toast_layer), layers.indexOf(overlay_layer));
    EXPECT_LT(layers.indexOf(overlay_layer), layers.indexOf(dialog_layer));

    win->bridge().set_status_text(QString());
    win->bridge().set_repaint_pulse(false);
    EXPECT_EQ(item("toast"), nullptr);
    EXPECT_EQ(item("dim_overlay"), nullptr);
}

} // namespace
