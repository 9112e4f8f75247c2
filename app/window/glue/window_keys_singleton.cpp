/*
 * Turns key events from the markup into window actions and keeps keyboard focus from getting stuck
 * in a field. A press is translated by press_of, combined with a snapshot from state_of, judged by
 * decide_key and carried out by apply, all within one key_pressed call. Bridge properties and
 * signals are reached by name at run time, so a name that does not match shows up only as a logged
 * warning. Apart from the engine pointer, the singleton holds no state. Focus handling is
 * separate: an event filter per window notes each press and checks the focus after delivery.
 */
#include "window_keys_singleton.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>
#include <QVariant>

#include <array>
#include <vector>

namespace qm::window {

namespace {

// One overload per alternative of Value, so adding an alternative there fails to compile here
// until it is handled. Strings are read as UTF-8.
QVariant variant_of(const Value& v) {
    struct {
        QVariant operator()(bool b) const { return b; }
        QVariant operator()(int i) const { return i; }
        QVariant operator()(double d) const { return d; }
        QVariant operator()(const std::string& s) const { return QString::fromStdString(s); }
    } visit;
    return std::visit(visit, v);
}

// Fires the bridge signal `name` with its arguments; the signal's own
// connection runs the installed handler.
void fire(qm::ui::AppBridge& bridge, const Call& call) {
    const QMetaObject* meta = bridge.metaObject();
    // Starting at methodOffset skips the signals inherited from the bridge's base classes. Name
    // and argument count must both match, and the first match is the one fired.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal || method.name() != call.callback.c_str() ||
            method.parameterCount() != static_cast<int>(call.args.size()))
            continue;
        // QGenericArgument keeps only pointers, so these values must stay alive, and unmoved,
        // until invoke returns.
        std::array<QVariant, 3> values;
        std::array<QGenericArgument, 3> args;
        for (size_t a = 0; a < call.args.size() && a < values.size(); ++a) {
            values[a] = variant_of(call.args[a]);
            // invoke matches arguments by type name, so each value takes the signal's declared
            // parameter type first: an int passed for a double parameter becomes a double here.
            values[a].convert(QMetaType(method.parameterType(static_cast<int>(a))));
            args[a] = QGenericArgument(values[a].typeName(), values[a].constData());
        }
        // Entries of args that were not filled are empty and end the argument list. The direct
        // connection emits the signal before invoke returns, which keeps the effects in order.
        method.invoke(&bridge, Qt::DirectConnection, args[0], args[1], args[2]);
        return;
    }
    qWarning("WindowKeys: no bridge callback %s", call.callback.c_str());
}

// Watches the presses of one window; see watch_presses.
class PressWatch : public QObject {
public:
    // The window is the parent and deletes the watch with itself. The object name is what
    // watch_presses searches for.
    explicit PressWatch(QQuickWindow* window) : QObject(window), m_window(window), m_watched(window) {
        setObjectName(QStringLiteral("window_keys_press_watch"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // By address only: while the window is destroyed it is no longer a QQuickWindow.
        if (watched != m_watched) return false;
        QPointF point;
        if (event->type() == QEvent::MouseButtonPress)
            point = static_cast<QMouseEvent*>(event)->scenePosition();
        else if (event->type() == QEvent::TouchBegin && !static_cast<QTouchEvent*>(event)->points().isEmpty())
            point = static_cast<QTouchEvent*>(event)->points().first().scenePosition();
        else
            return false;
        // The filter runs before the window handles the press, so this is the focus as it was
        // beforehand. The QPointer covers an item destroyed before settle runs.
        QPointer<QQuickItem> before = m_window->activeFocusItem();
        // Looked at once the press has been delivered.
        QMetaObject::invokeMethod(
            this, [this, before, point] { settle(before, point); }, Qt::QueuedConnection);
        return false;
    }

private:
    // Runs from the event loop after the press. It does nothing if the focus changed, if nothing
    // had it, or if the press fell inside the focused item.
    void settle(const QPointer<QQuickItem>& before, QPointF point) {
        if (!m_window) return;
        QQuickItem* after = m_window->activeFocusItem();
        if (!before || after != before) return;
        if (before->contains(before->mapFromScene(point))) return;
        QQuickItem* scope = m_window->findChild<QQuickItem*>(QStringLiteral("main_scope"));
        // Climbs the visual parents, beginning with the focused item itself. When no main_scope is
        // found, nothing matches and focus_main_scope is still called.
        for (QQuickItem* it = after; it; it = it->parentItem())
            if (it == scope) return;
        QMetaObject::invokeMethod(m_window, "focus_main_scope");
    }

    QPointer<QQuickWindow> m_window;
    // Kept only for comparing addresses and never dereferenced; m_window becomes null on
    // destruction and could not serve for that.
    const QObject* m_watched;
};

}  // namespace

void WindowKeysSingleton::watch_presses(QQuickWindow* window) {
    // The named child marks a window already watched, so repeated calls install one filter.
    if (!window || window->findChild<QObject*>(QStringLiteral("window_keys_press_watch"), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new PressWatch(window));
}

WindowKeysSingleton::WindowKeysSingleton(QQmlEngine* engine) : m_engine(engine) {}

WindowKeysSingleton* WindowKeysSingleton::create(QQmlEngine* qml, QJSEngine*) {
    return new WindowKeysSingleton(qml);
}

KeyPress WindowKeysSingleton::press_of(int key, int modifiers) {
    KeyPress p;
    p.ctrl = (modifiers & Qt::ControlModifier) != 0;
    p.shift = (modifiers & Qt::ShiftModifier) != 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        p.key = Key::letter;
        // Qt's letter codes are contiguous: Key_C is Key_A + 2, which gives 'c'.
        p.letter = static_cast<char>('a' + (key - Qt::Key_A));
        return p;
    }
    switch (key) {
    case Qt::Key_Escape: p.key = Key::escape; break;
    case Qt::Key_Return: p.key = Key::enter; break;
    case Qt::Key_Enter: p.key = Key::keypad_enter; break;
    case Qt::Key_Delete: p.key = Key::del; break;
    case Qt::Key_Space: p.key = Key::space; break;
    case Qt::Key_Up: p.key = Key::up; break;
    case Qt::Key_Down: p.key = Key::down; break;
    case Qt::Key_Left: p.key = Key::left; break;
    case Qt::Key_Right: p.key = Key::right; break;
    case Qt::Key_Home: p.key = Key::home; break;
    case Qt::Key_End: p.key = Key::end; break;
    case Qt::Key_PageUp: p.key = Key::page_up; break;
    case Qt::Key_PageDown: p.key = Key::page_down; break;
    case Qt::Key_F5: p.key = Key::f5; break;
    case Qt::Key_F6: p.key = Key::f6; break;
    case Qt::Key_F10: p.key = Key::f10; break;
    case Qt::Key_Menu: p.key = Key::menu; break;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: p.key = Key::bracket_left; break;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: p.key = Key::bracket_right; break;
    default: p.key = Key::other; break;
    }
    return p;
}

// Copies the values so that effects applied later cannot alter the decision. The two text focus
// flags and current_card_x keep their defaults here; key_pressed fills them.
KeyState WindowKeysSingleton::state_of(const qm::ui::UiGlobals& globals, double slide_view_width,
                                       double slide_view_height) {
    const qm::ui::AppBridge& b = globals.bridge();
    KeyState s;
    s.dialog_kind = b.dialog_kind().toStdString();
    s.open_settings_popup = b.open_settings_popup();
    s.file_menu_open = b.file_menu_open();
    s.help_menu_open = b.help_menu_open();
    s.theme_picker_open = b.theme_picker_open();
    s.style_panel_open = b.style_panel_open();
    s.page_preview_open = b.page_preview_open();
    s.custom_resolution_open = b.custom_resolution_open();
    s.about_open = b.about_open();
    s.source_list_open = b.source_list_open();
    s.selected_mark = b.selected_mark();
    s.selected_page = b.selected_page();
    s.page_edit_mode = b.page_edit_mode().toStdString();
    s.presenting = b.presenting();
    s.slide_menu_index = b.slide_menu_index();
    s.slide_menu_row = b.slide_menu_row();
    s.slide_strip_focused = b.slide_strip_focused();
    s.tool = b.tool().toStdString();
    s.slide_count = b.slide_count();
    s.current_slide = globals.nav().current_slide();
    s.slide_view_width = slide_view_width;
    s.slide_view_height = slide_view_height;
    return s;
}

void WindowKeysSingleton::apply(qm::ui::UiGlobals& globals, const std::vector<Effect>& effects) {
    qm::ui::AppBridge& bridge = globals.bridge();
    for (const Effect& effect : effects) {
        if (const auto* w = std::get_if<Write>(&effect)) {
            // setProperty returns false for a name that is not a declared property, as well as for
            // a value it cannot convert.
            if (!bridge.setProperty(w->property.c_str(), variant_of(w->value)))
                qWarning("WindowKeys: no bridge property %s", w->property.c_str());
        } else if (const auto* c = std::get_if<Call>(&effect)) {
            fire(bridge, *c);
        } else if (const auto* g = std::get_if<GoTo>(&effect)) {
            globals.nav().slide_nav_go_to(g->index, g->direction);
        } else if (const auto* p = std::get_if<SetPresenting>(&effect)) {
            bridge.set_presenting(p->on);
        }
    }
}

double WindowKeysSingleton::current_card_x(QQuickWindow* window, int slide) {
    if (!window || !window->contentItem()) return -1;
    // The visual tree, not the object tree: a view's delegates need not be its children as objects.
    std::vector<QQuickItem*> todo{window->contentItem()};
    // Depth-first walk with an explicit stack; an invisible item drops its whole branch.
    while (!todo.empty()) {
        QQuickItem* item = todo.back();
        todo.pop_back();
        if (!item->isVisible()) continue;
        // A card of the strip's pool that shows another slide is not it.
        if (item->objectName() == QLatin1String("slide_card") && item->property("slide_index").toInt() == slide) {
            // The card's left edge must lie inside the window: at -20 it is passed over and the
            // search goes on. With -1 as the final result, rule 43 leaves slide_menu_x unwritten.
            const double x = item->mapToScene(QPointF(0, 0)).x();
            if (x >= 0 && x < window->width()) return x;
        }
        const auto children = item->childItems();
        todo.insert(todo.end(), children.begin(), children.end());
    }
    return -1;
}

bool WindowKeysSingleton::takes_typing(const QQuickItem* item) {
    // Editable text items take input methods; read-only ones drop the flag.
    return item && item->isEnabled() && (item->flags() & QQuickItem::ItemAcceptsInputMethod);
}

bool WindowKeysSingleton::is_text_content_input(const QQuickItem* item) {
    return takes_typing(item) && item->objectName() == QLatin1String("text_content_input");
}

int WindowKeysSingleton::key_pressed(int key, int modifiers, double slide_view_width, double slide_view_height,
                                     QQuickItem* focus_item) {
    if (!m_engine) return 37;
    qm::ui::UiGlobals& globals = qm::ui::UiGlobals::of(*m_engine);
    const KeyPress press = press_of(key, modifiers);
    globals.bridge().set_shift_held(press.shift);
    KeyState state = state_of(globals, slide_view_width, slide_view_height);
    state.text_field_focused = takes_typing(focus_item);
    state.text_content_focused = is_text_content_input(focus_item);
    // Only rule 43 reads the card position, so the tree walk is kept to the two keys that can
    // trigger it.
    if (press.key == Key::menu || press.key == Key::f10)
        state.current_card_x = current_card_x(focus_item ? focus_item->window() : nullptr, state.current_slide);
    const KeyOutcome outcome = decide_key(state, press);
    apply(globals, outcome.effects);
    return outcome.rule;
}

bool WindowKeysSingleton::confirm_dialog_open(const QString& dialog_kind) const {
    // The namespace qualifier is needed: unqualified, the name would find this member function
    // instead of the free one.
    return window::confirm_dialog_open(dialog_kind.toStdString());
}

void WindowKeysSingleton::key_released(int modifiers) {
    if (!m_engine) return;
    qm::ui::UiGlobals::of(*m_engine).bridge().set_shift_held((modifiers & Qt::ShiftModifier) != 0);
}

}  // namespace qm::window
