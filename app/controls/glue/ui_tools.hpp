#pragma once
// UiTools: small helpers the markup needs in many places: component look-up,
// colours by theme, and the shared controls' rules (qm/controls/rules.hpp).

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qm::ui {

// The resource URL of the component `name` in whichever module of the UI
// holds it (public or internal), or an empty URL.
QUrl find_component(const QString& name);

class UiTools : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit UiTools(QObject* parent = nullptr) : QObject(parent) {}

    // The resource URL of a component of any module of the UI, or an empty URL
    // when the component does not exist (yet): slots of the main window stay
    // empty until their component is added.
    Q_INVOKABLE QUrl component_url(const QString& name) const;
    // Whether the program has the component (a typed answer the markup's
    // compiler can call, where turning the address into a string it cannot).
    Q_INVOKABLE bool has_component(const QString& name) const;
    // Rounds half away from zero (-2.5 -> -3), unlike JavaScript's Math.round.
    Q_INVOKABLE double round_half_away(double value) const;

    // Colour by theme mode: 1 dark, 2 high contrast, anything else light.
    Q_INVOKABLE QColor pick(int mode, const QColor& light, const QColor& dark, const QColor& high_contrast) const;
    // `color` with an opacity; the alpha byte is opacity x 255 rounded up only above one half.
    Q_INVOKABLE QColor alpha(const QColor& color, double opacity) const;

    // Red, green, blue and alpha bytes all equal.
    Q_INVOKABLE bool same_color(const QColor& a, const QColor& b) const;
    // Width of an image value (0 for no image or an image not rendered yet).
    Q_INVOKABLE int image_width(const QVariant& image) const;
    // The image held by a value, or an empty image.
    Q_INVOKABLE QImage image_of(const QVariant& image) const;
    // One line through the toolkit's debug output, as written.
    Q_INVOKABLE void debug_line(const QString& line) const;

    // 0 reject, 1 click, 2 escape, 3 focus next, 4 focus previous.
    Q_INVOKABLE int key_action(int key, const QString& text, bool escape_enabled, bool arrow_navigation) const;
    Q_INVOKABLE QString caps_text(const QString& text) const;
    Q_INVOKABLE double caps_letter_spacing(const QString& text) const;
    Q_INVOKABLE double shortcut_chip_width(double min_width, double text_width) const;
};

} // namespace qm::ui
