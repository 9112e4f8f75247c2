/*
 * Turns the end of a page drag into a drop position in percent of the drop area and asks the
 * bridge to place the page there. finish_page_drag() reads the drag's properties, and
 * page_drop_position() does the arithmetic on that copy alone.
 */
#include "qm/ui/page_drag_state.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace qm::ui {

std::optional<PageDrop> page_drop_position(const PageDragGeometry& g)
{
    // Less than 6 units of travel on both axes gives a fixed position, wherever the drop area
    // lies.
    if (std::abs(g.x - g.start_x) < 6 && std::abs(g.y - g.start_y) < 6)
        return PageDrop{33, 20};
    // The comparisons are negated so that a NaN coordinate counts as outside; the edges count as
    // inside.
    if (!(g.x >= g.drop_x) || !(g.drop_x + g.drop_width >= g.x) || !(g.y >= g.drop_y) ||
        !(g.drop_y + g.drop_height >= g.y))
        return std::nullopt;
    // An empty drop rectangle has no inside to measure the position in.
    if (!(g.drop_width > 0) || !(g.drop_height > 0))
        return std::nullopt;
    // With drop_x 100 and drop_width 400, x 300 is 50 percent and gives 40; x 110 gives -7.5,
    // clamped to 0 below.
    const double px = (g.x - g.drop_x) / g.drop_width * 100 - 10;
    const double py = (g.y - g.drop_y) / g.drop_height * 100 - 10;
    if (!std::isfinite(px) || !std::isfinite(py))
        return std::nullopt;
    return PageDrop{std::clamp(px, 0.0, 80.0), std::clamp(py, 0.0, 85.0)};
}

PageDragState::PageDragState(QObject* parent) : QObject(parent) {}

PageDragState* PageDragState::create(QQmlEngine* qml, QJSEngine*)
{
    PageDragState* state = &UiGlobals::of(*qml).page_drag();
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

void PageDragState::link_globals(UiGlobals* globals)
{
    if (!m_globals)
        m_globals = globals;
}

void PageDragState::finish_page_drag()
{
    if (!dragging())
        return;
    // Cleared before the signal below, so a repeated or nested call returns at once.
    set_dragging(false);
    const auto drop = page_drop_position(
        {start_x(), start_y(), x(), y(), drop_x(), drop_y(), drop_width(), drop_height()});
    if (drop && m_globals)
        Q_EMIT m_globals->bridge().place_pdf_page(page(), drop->x, drop->y);
}

} // namespace qm::ui
