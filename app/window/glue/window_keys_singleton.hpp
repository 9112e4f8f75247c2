#pragma once
// The main window's keyboard as seen from the markup: the root focus scope
// hands every key press and release here. A press fills the key rules' state
// from AppBridge, SlideNav and the root's slide view, then performs the chosen
// rule's effects in order through the bridge's own properties and signals, so
// each callback runs under its handler slot's rules.

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include "qm/window/keys.hpp"

class QQmlEngine;
class QJSEngine;


namespace qm::ui {
class UiGlobals;
}

namespace qm::window {

class WindowKeysSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WindowKeys)
    QML_SINGLETON

public:
    explicit WindowKeysSingleton(QQmlEngine* engine);
    static WindowKeysSingleton* create(QQmlEngine* qml, QJSEngine* js);

    // A press that reached the root: shift_held first, then the shortcut.
    // Returns the rule that took it (37: none). The event stays unaccepted.
    // `focus_item` is the window's focused item, if any.
    Q_INVOKABLE int key_pressed(int key, int modifiers, double slide_view_width, double slide_view_height,
                                QQuickItem* focus_item = nullptr);
    // A release: only shift_held follows it.
    Q_INVOKABLE void key_released(int modifiers);
    // Whether `dialog_kind` is a confirmation dialog (not the recovery offer).
    Q_INVOKABLE bool confirm_dialog_open(const QString& dialog_kind) const;

    // After each press in `window` that moved no focus and landed outside
    // the focused item, the keys go back to the main scope: the window's
    // focus_main_scope() runs when the focus is not already inside its
    // main_scope. The press itself is left alone.
    Q_INVOKABLE void watch_presses(QQuickWindow* window);

    // The toolkit's key code and modifiers as a press of the rules.
    static KeyPress press_of(int key, int modifiers);
    // The rules' state from the window tree's singletons.
    static KeyState state_of(const qm::ui::UiGlobals& globals, double slide_view_width, double slide_view_height);
    // Whether `item` is a field that takes typing (an editable text input).
    static bool takes_typing(const QQuickItem* item);
    // Whether `item` is the style panel's text content input, which keeps
    // every window shortcut from acting while it has the keys.
    static bool is_text_content_input(const QQuickItem* item);
    // The window x of the visible strip card showing `slide`, -1 when none does.
    static double current_card_x(QQuickWindow* window, int slide);
    static void apply(qm::ui::UiGlobals& globals, const std::vector<Effect>& effects);

private:
    QQmlEngine* m_engine;
};

}  // namespace qm::window
