/*
 * Hands the results of the pure pop-up rules to the markup as maps and lists of variants. Each
 * method calls its rule and copies the fields under string keys, keeping nothing between calls, so
 * they can be called in any order. The keys are the contract with the markup: the C++ build does
 * not notice when one is renamed on one side only.
 */
#include "menus_singleton.hpp"

#include "qm/menus/rules.hpp"

namespace qm::menus {

QVariantMap MenusSingleton::anchor_hole(double area_width, double area_height, double anchor_x, double anchor_y,
                                        double anchor_width, double anchor_height) const
{
    const Hole h = clamp_anchor(area_width, area_height, anchor_x, anchor_y, anchor_width, anchor_height);
    return {{QStringLiteral("left"), h.left},
            {QStringLiteral("right"), h.right},
            {QStringLiteral("top"), h.top},
            {QStringLiteral("bottom"), h.bottom}};
}

QVariantMap MenusSingleton::theme_card(double window_width, double popup_x) const
{
    const CardSpan s = theme_card_span(window_width, popup_x);
    return {{QStringLiteral("x"), s.x}, {QStringLiteral("width"), s.width}};
}

QVariantList MenusSingleton::about_records(int ui_language, const QString& app_version) const
{
    QVariantList out;
    // The menus:: prefix is needed, because inside the class the plain name finds this member and
    // not the free function.
    for (const AboutRecord& r : menus::about_records(ui_language, app_version))
        out.append(QVariantMap{{QStringLiteral("label"), r.label},
                               {QStringLiteral("mono"), r.mono},
                               {QStringLiteral("value"), r.value}});
    return out;
}

QString MenusSingleton::website_label(int ui_language) const { return menus::website_label(ui_language); }

} // namespace qm::menus
