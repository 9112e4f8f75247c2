#pragma once
// Theme: one number, the mode (0 light, 1 dark, 2 high contrast; any other
// value reads as light), turned into the colour tokens; fonts, radii and
// durations are constants. A mode change notifies exactly the tokens whose
// value changes.

#include "qm/ui/theme_table.hpp"

#include <QColor>
#include <QObject>
#include <QPointer>
#include "qm/ui/ui_globals.hpp"
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>

class QQmlEngine;
class QJSEngine;

namespace qm::ui {

class UiGlobals;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Rgba&) const = default;
};

// The alpha byte of an opacity: opacity x 255, raised to the next whole number
// only when its fraction exceeds one half (0.10 -> 25, 0.5 -> 127, 0.07 -> 18).
std::uint8_t alpha_of_opacity(double opacity);
// The same rule for an opacity in hundredths, exact.
constexpr std::uint8_t alpha_of_hundredths(int hundredths)
{
    const int scaled = hundredths * 255;
    return static_cast<std::uint8_t>(scaled / 100 + (scaled % 100 > 50 ? 1 : 0));
}

namespace theme_values {
constexpr Rgba rgb(std::uint32_t v)
{
    return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
}
constexpr Rgba at(std::uint32_t v, int hundredths)
{
    return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), alpha_of_hundredths(hundredths)};
}
constexpr Rgba clear() { return {0, 0, 0, 0}; }
} // namespace theme_values

// Column of the token tables for a mode: 1 dark, 2 high contrast, else light.
constexpr int theme_column(int mode) { return mode == 1 ? 1 : mode == 2 ? 2 : 0; }

#define QM_THEME_COLOR_Q(N, L, D, H) Q_PROPERTY(QColor N READ N NOTIFY N##_changed)
#define QM_THEME_FLAG_Q(N, L, D, H) Q_PROPERTY(bool N READ N NOTIFY N##_changed)
#define QM_THEME_CONST_Q(T, N, V) Q_PROPERTY(T N READ N CONSTANT)

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int mode READ mode WRITE set_mode NOTIFY mode_changed)
    QM_THEME_TOKENS(QM_THEME_COLOR_Q, QM_THEME_FLAG_Q, QM_THEME_CONST_Q)

public:
    // Not default-constructible, so that QML asks create() for the engine's set.
    explicit Theme(QObject* parent);
    static Theme* create(QQmlEngine* qml, QJSEngine* js);

    int mode() const { return m_mode; }
    void set_mode(int mode);

#define QM_THEME_COLOR_GET(N, L, D, H)                                                             \
    static constexpr Rgba N##_values[3] = {theme_values::L, theme_values::D, theme_values::H};      \
    QColor N() const { return to_color(N##_values[theme_column(m_mode)]); }
#define QM_THEME_FLAG_GET(N, L, D, H)                                                              \
    static constexpr bool N##_values[3] = {L, D, H};                                               \
    bool N() const { return N##_values[theme_column(m_mode)]; }
#define QM_THEME_CONST_GET(T, N, V)                                                                \
    T N() const { return V; }
    QM_THEME_TOKENS(QM_THEME_COLOR_GET, QM_THEME_FLAG_GET, QM_THEME_CONST_GET)
#undef QM_THEME_COLOR_GET
#undef QM_THEME_FLAG_GET
#undef QM_THEME_CONST_GET

    // "#rrggbb at opacity": the colour with its alpha from alpha_of_opacity.
    Q_INVOKABLE QColor with_alpha(const QColor& color, double opacity) const;

    static QColor to_color(Rgba c) { return QColor(c.r, c.g, c.b, c.a); }

    UiGlobals* globals() const { return m_globals; }
    void link_globals(UiGlobals* globals);

Q_SIGNALS:
    void mode_changed();
#define QM_THEME_SIGNAL(N, L, D, H) void N##_changed();
#define QM_THEME_NO_SIGNAL(T, N, V)
    QM_THEME_TOKENS(QM_THEME_SIGNAL, QM_THEME_SIGNAL, QM_THEME_NO_SIGNAL)
#undef QM_THEME_SIGNAL
#undef QM_THEME_NO_SIGNAL

private:
    int m_mode = 0;
    QPointer<UiGlobals> m_globals;
};

} // namespace qm::ui
