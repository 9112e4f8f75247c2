/*
 * Keeps the theme mode, tells bindings which theme tokens changed with it, and turns opacities
 * into 8-bit alpha. set_mode maps the old and new mode to columns of the token tables and emits a
 * token's signal where the two columns differ.
 */
#include "qm/ui/theme.hpp"

#include "qm/ui/ui_globals.hpp"

#include <QQmlEngine>
#include <cmath>

namespace qm::ui {

std::uint8_t alpha_of_opacity(double opacity)
{
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(opacity > 0))
        return 0;
    if (opacity >= 1)
        return 255;
    // Opacities are written with two decimals; work in ten-thousandths so that
    // 0.10 x 255 = 25.5 stays exactly one half instead of a hair above it.
    const long scaled = std::lround(opacity * 10000.0) * 255;
    // An exact half rounds down: 0.10 gives 1000 x 255 = 255000, so whole is 25, the remainder
    // 5000, and the result 25.
    const long whole = scaled / 10000;
    return static_cast<std::uint8_t>(whole + (scaled % 10000 > 5000 ? 1 : 0));
}

Theme::Theme(QObject* parent) : QObject(parent) {}

Theme* Theme::create(QQmlEngine* qml, QJSEngine*)
{
    Theme* theme = &UiGlobals::of(*qml).theme();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::link_globals(UiGlobals* globals)
{
    if (!m_globals)
        m_globals = globals;
}

void Theme::set_mode(int mode)
{
    if (mode == m_mode)
        return;
    const int before = theme_column(m_mode);
    const int after = theme_column(mode);
    // Stored before the signals, so that handlers read the new mode.
    m_mode = mode;
    Q_EMIT mode_changed();
    if (before == after)
        return;
#define QM_THEME_NOTIFY(N, L, D, H)                                                                \
    if (!(N##_values[before] == N##_values[after]))                                                \
        Q_EMIT N##_changed();
#define QM_THEME_SKIP(T, N, V)
    QM_THEME_TOKENS(QM_THEME_NOTIFY, QM_THEME_NOTIFY, QM_THEME_SKIP)
#undef QM_THEME_NOTIFY
#undef QM_THEME_SKIP
}

QColor Theme::with_alpha(const QColor& color, double opacity) const
{
    QColor c = color;
    c.setAlpha(alpha_of_opacity(opacity));
    return c;
}

} // namespace qm::ui
