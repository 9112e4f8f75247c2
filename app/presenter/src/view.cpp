/*
 * Builds the presenter's QML window on an engine of its own and passes values to and from it as
 * named properties of the root window. Creation runs in a fixed order: engine, theme, markup, then
 * the platform window, and a failure at any of these checks comes back as text. After that the
 * setters write the properties and the getters read the same ones back, so the window itself holds
 * the state. The property names here and in the markup have to agree.
 */
#include "qm/presenter/view.hpp"

#include "qm/renderer/vulkan_device.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/theme.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace qm::presenter {

QUrl PresenterView::default_markup()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/Presenter/PresenterWindow.qml"));
}

std::expected<std::unique_ptr<PresenterView>, std::string> PresenterView::create(int theme_mode, const QUrl& markup)
{
    // The cast fails both when there is no application object and when it is one without a GUI.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::unexpected(std::string("no UI back end: the application object does not exist"));
    // Owned from here on, so an early return below also destroys the engine and whatever was built
    // with it.
    std::unique_ptr<PresenterView> view(new PresenterView());
    view->engine_ = std::make_unique<QQmlEngine>();
    ui::prepare_engine(*view->engine_);
    view->globals_ = &ui::UiGlobals::of(*view->engine_);
    // Set before the markup is instantiated, so its bindings see the wanted mode the first time
    // they are evaluated.
    view->globals_->theme().set_mode(theme_mode);

    QQmlComponent component(view->engine_.get(), markup);
    if (component.isError())
        return std::unexpected(component.errorString().trimmed().toStdString());
    QObject* root = component.create();
    if (!root)
        return std::unexpected(component.errorString().trimmed().toStdString());
    view->window_ = qobject_cast<QQuickWindow*>(root);
    // A root of another type has not been handed to the view, so its destructor would not reach it
    // and it is deleted here.
    if (!view->window_) {
        delete root;
        return std::unexpected(std::string("the presenter markup has no window at its root"));
    }
    // Objects the engine creates asynchronously are then built in step with this window's
    // rendering.
    view->engine_->setIncubationController(view->window_->incubationController());
    // On Vulkan it shares the main window's device (a queue of its own) before it exists.
    renderer::prepare_vulkan_window(*view->window_, "presenter");
    // Makes the platform window without showing it, so a failure is reported now and not at the
    // first show.
    view->window_->create();
    if (!view->window_->handle())
        return std::unexpected(std::string("the presenter window could not be created"));
    return view;
}

PresenterView::~PresenterView()
{
    delete window_;  // before the engine whose context it uses
    engine_.reset();
}

// setProperty does not fail on a name the markup lacks: it adds a dynamic property, and nothing on
// screen changes. Check the markup when renaming any of these.
void PresenterView::set_counter_text(const QString& text) { window_->setProperty("counter_text", text); }
void PresenterView::set_clock_text(const QString& text) { window_->setProperty("clock_text", text); }
void PresenterView::set_elapsed_text(const QString& text) { window_->setProperty("elapsed_text", text); }
void PresenterView::set_current_image(const QImage& image)
{
    window_->setProperty("current_image", QVariant::fromValue(image));
}
void PresenterView::set_next_image(const QImage& image)
{
    window_->setProperty("next_image", QVariant::fromValue(image));
}
void PresenterView::set_has_next(bool has_next) { window_->setProperty("has_next", has_next); }
void PresenterView::set_notes_text(const QString& text)
{
    if (window_->property("notes_text").toString() == text)
        return;  // a refresh of the same notes keeps where the speaker scrolled to
    window_->setProperty("notes_text", text);
    // Other notes (another slide's) start at their first line, not where the last ones were scrolled to.
    if (auto* area = window_->property("notes_area").value<QObject*>())
        area->setProperty("contentY", 0.0);
}

QString PresenterView::counter_text() const { return window_->property("counter_text").toString(); }
QString PresenterView::elapsed_text() const { return window_->property("elapsed_text").toString(); }
QString PresenterView::clock_text() const { return window_->property("clock_text").toString(); }
bool PresenterView::has_next() const { return window_->property("has_next").toBool(); }
QString PresenterView::notes_text() const { return window_->property("notes_text").toString(); }
QImage PresenterView::current_image() const { return window_image(*window_, "current_image"); }
QImage PresenterView::next_image() const { return window_image(*window_, "next_image"); }

// Gives a null image when the property is absent or holds something that does not convert to a
// picture.
QImage window_image(const QQuickWindow& window, const char* property)
{
    const QVariant v = window.property(property);
    return v.canConvert<QImage>() ? v.value<QImage>() : QImage();
}

} // namespace qm::presenter
