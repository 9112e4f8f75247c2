#pragma once
// Loads one component of the UI's modules (found by name across them) into an offscreen window, with the
// window tree's singletons at hand, for tests that press keys, move the
// pointer and read what the component shows.

#include "qm/ui_testing/offscreen_app.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/theme.hpp"
#include "qm/ui/ui_globals.hpp"
#include "ui_tools.hpp"

#include <QColor>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qm::ui::test {

class ComponentHost {
public:
  // `name` is a component of any module of the UI (file name without ".qml");
  // `properties` are set before the component completes.
  explicit ComponentHost(const QString& name, const QVariantMap& properties = {}, QSize size = {1456, 200})
      : ComponentHost(QByteArray(), name, properties, size) {}

  // An inline markup text instead of a component of a module; it imports the
  // modules it uses.
  static std::unique_ptr<ComponentHost> inline_markup(const QByteArray& markup, QSize size = {400, 200}) {
    return std::unique_ptr<ComponentHost>(new ComponentHost(markup, QString(), {}, size));
  }

  ComponentHost(const QByteArray& markup, const QString& name, const QVariantMap& properties, QSize size) {
    ui_testing::app();
    engine_ = std::make_unique<QQmlEngine>();
    prepare_engine(*engine_);
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(size);
    QQmlComponent component(engine_.get());
    if (markup.isEmpty())
      component.loadUrl(find_component(name));
    else
      component.setData(markup, QUrl(QStringLiteral("qrc:/qm_test/InlineTest.qml")));
    if (component.isError()) {
      ADD_FAILURE() << component.errorString().toStdString();
      return;
    }
    QObject* object = component.beginCreate(engine_->rootContext());
    if (!object) {
      ADD_FAILURE() << component.errorString().toStdString();
      return;
    }
    item_ = qobject_cast<QQuickItem*>(object);
    for (auto it = properties.begin(); it != properties.end(); ++it) object->setProperty(qPrintable(it.key()), it.value());
    item_->setParentItem(window_->contentItem());
    component.completeCreate();
    window_->show();
    window_->requestActivate();
    (void)QTest::qWaitForWindowExposed(window_.get());
  }

  ~ComponentHost() {
    delete item_;
    window_.reset();
    engine_.reset();
  }

  QQuickItem* item() const { return item_; }
  QQuickWindow* window() const { return window_.get(); }
  // The instances the markup sees.
  AppBridge& bridge() const { return singleton<AppBridge>("AppBridge"); }
  Theme& theme() const { return singleton<Theme>("Theme"); }
  SlideNav& nav() const { return singleton<SlideNav>("SlideNav"); }
  PageDragState& page_drag() const { return singleton<PageDragState>("PageDragState"); }
  template <class T>
  T& singleton(const char* name) const {
    const int id = qmlTypeId("Quillmere.Bridge", 1, 0, name);
    T* instance = engine_->singletonInstance<T*>(id);
    if (!instance) qFatal("no singleton %s", name);
    return *instance;
  }

  // A property of the component (or of a child reached by a dotted path
  // through object-valued properties such as aliases).
  QVariant get(const QString& path) const { return get_from(item_, path); }
  static QVariant get_from(QObject* object, const QString& path) {
    const QStringList parts = path.split(QLatin1Char('.'));
    QVariant value;
    for (int i = 0; i < parts.size(); ++i) {
      if (!object) return {};
      value = object->property(qPrintable(parts[i]));
      if (i + 1 < parts.size()) object = value.value<QObject*>();
    }
    return value;
  }
  QObject* object(const QString& path) const { return get(path).value<QObject*>(); }
  QQuickItem* quick(const QString& path) const { return qobject_cast<QQuickItem*>(object(path)); }

  // Calls a function of the component with up to three arguments.
  QVariant call(const char* function, QVariant a = {}, QVariant b = {}) const {
    QVariant result;
    if (!a.isValid())
      QMetaObject::invokeMethod(item_, function, Q_RETURN_ARG(QVariant, result));
    else if (!b.isValid())
      QMetaObject::invokeMethod(item_, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else
      QMetaObject::invokeMethod(item_, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                Q_ARG(QVariant, b));
    return result;
  }

  // Window position of a point inside an item.
  static QPoint at(QQuickItem* inside, QPointF local) { return inside->mapToScene(local).toPoint(); }

  // Makes this window the active one, so that keyboard focus can show in it.
  void activate() const {
    window_->requestActivate();
    (void)QTest::qWaitForWindowActive(window_.get());
  }

  void settle() const { QTest::qWait(0); }

  // Moves the pointer over the middle of `target`.
  void hover(QQuickItem* target) const {
    QTest::mouseMove(window(), at(target, {target->width() / 2, target->height() / 2}));
  }

  // Opens a settings pop-up and the file, theme and help menus, which an action
  // of the rail must close.
  void open_popups() const {
    bridge().set_open_settings_popup(2);
    bridge().set_file_menu_open(true);
    bridge().set_theme_picker_open(true);
    bridge().set_help_menu_open(true);
  }
  bool popups_closed() const {
    return bridge().open_settings_popup() == 0 && !bridge().file_menu_open() && !bridge().theme_picker_open() &&
           !bridge().help_menu_open();
  }

private:
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* item_ = nullptr;
};

// The first item named `name` at or below `root`, searched through the visual
// tree (a repeater's delegates are not QObject children of their view).
inline QQuickItem* find(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* hit = find(child, name)) return hit;
  return nullptr;
}

// Lays out the positioners now instead of at the next frame: children first.
inline void polish(QQuickItem* root) {
  for (QQuickItem* child : root->childItems()) polish(child);
  root->ensurePolished();
}

inline std::string hex(const QVariant& colour) {
  const QColor c = colour.value<QColor>();
  return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toStdString();
}

}  // namespace qm::ui::test
