#pragma once
// The presenter window as built from its markup (PresenterWindow.qml) on a QML
// engine of its own, so that its singletons (Theme, AppBridge, SlideNav) are
// its own: the theme's mode is copied in once, when it is made.
#include <QImage>
#include <QString>
#include <QUrl>

#include <expected>
#include <memory>
#include <string>

class QQmlEngine;
class QQuickWindow;

namespace qm::ui {
class UiGlobals;
}

namespace qm::presenter {

class PresenterView {
public:
    // The markup the program builds the window from.
    static QUrl default_markup();
    // Builds the window (not shown) with the theme mode given; fails with the
    // markup's or the platform's error text.
    static std::expected<std::unique_ptr<PresenterView>, std::string> create(int theme_mode,
                                                                             const QUrl& markup = default_markup());
    ~PresenterView();
    PresenterView(const PresenterView&) = delete;
    PresenterView& operator=(const PresenterView&) = delete;

    QQuickWindow& window() const { return *window_; }
    QQmlEngine& engine() const { return *engine_; }
    ui::UiGlobals& globals() const { return *globals_; }

    // The window's inputs.
    void set_counter_text(const QString& text);
    void set_clock_text(const QString& text);
    void set_elapsed_text(const QString& text);
    void set_current_image(const QImage& image);
    void set_next_image(const QImage& image);
    void set_has_next(bool has_next);
    void set_notes_text(const QString& text);

    // What it shows, for the driver's record and the tests.
    QString counter_text() const;
    QString elapsed_text() const;
    QString clock_text() const;
    bool has_next() const;
    QString notes_text() const;
    QImage current_image() const;
    QImage next_image() const;

private:
    PresenterView() = default;
    std::unique_ptr<QQmlEngine> engine_;
    ui::UiGlobals* globals_ = nullptr;
    QQuickWindow* window_ = nullptr;
};

// A root property of a presenter window read as an image (empty when unset).
QImage window_image(const QQuickWindow& window, const char* property);

} // namespace qm::presenter
