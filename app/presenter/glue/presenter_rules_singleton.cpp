/*
 * Hands the markup the results of the Qt-free rules: each method passes its arguments unchanged to
 * the presenter function of the same name and converts a struct result into a map or an enum into
 * an int. The object keeps no state, so calls may come in any order.
 */
#include "presenter_rules_singleton.hpp"

#include "qm/presenter/rules.hpp"

namespace qm::presenter {

PresenterRulesSingleton* PresenterRulesSingleton::create(QQmlEngine*, QJSEngine*)
{
    // Created without a parent because the QML engine takes ownership of the singleton it gets
    // from here.
    return new PresenterRulesSingleton();
}

QVariantMap PresenterRulesSingleton::columns(double window_width, double left_minimum, double right_minimum) const
{
    const Columns c = presenter::columns(window_width, left_minimum, right_minimum);
    // Markup finds these values by key string, so a key renamed here alone reads as undefined
    // there, with no compile error.
    return {{QStringLiteral("left"), c.left}, {QStringLiteral("right"), c.right},
            {QStringLiteral("right_x"), c.right_x}};
}

double PresenterRulesSingleton::column_height(double window_height) const
{
    // The qualifier matters: the bare name would find this method first and recurse without end.
    return presenter::column_height(window_height);
}

QVariantMap PresenterRulesSingleton::right_rows(double column_height, double next_caption_height,
                                                double notes_caption_height) const
{
    const RightRows r = presenter::right_rows(column_height, next_caption_height, notes_caption_height);
    return {{QStringLiteral("next_y"), r.next_y},
            {QStringLiteral("next_height"), r.next_height},
            {QStringLiteral("notes_caption_y"), r.notes_caption_y},
            {QStringLiteral("notes_y"), r.notes_y},
            {QStringLiteral("notes_height"), r.notes_height}};
}

double PresenterRulesSingleton::current_frame_height(double column_height, double caption_height) const
{
    return presenter::current_frame_height(column_height, caption_height);
}

QVariantMap PresenterRulesSingleton::header_places(double window_width, double clock_width, double counter_width,
                                                   double title_width, double elapsed_width) const
{
    const HeaderPlaces p =
        presenter::header_places(window_width, clock_width, counter_width, title_width, elapsed_width);
    return {{QStringLiteral("close_x"), p.close_x},
            {QStringLiteral("clock_x"), p.clock_x},
            {QStringLiteral("reset_x"), p.reset_x},
            {QStringLiteral("time_x"), p.time_x},
            {QStringLiteral("counter_x"), p.counter_x},
            {QStringLiteral("title_shown"), p.title_shown},
            {QStringLiteral("reset_shown"), p.reset_shown},
            {QStringLiteral("clock_shown"), p.clock_shown}};
}

int PresenterRulesSingleton::key_action(int key) const
{
    // The number is the enumerator's position, from none = 0 to close = 5; inserting or reordering
    // enumerators changes what markup receives.
    return static_cast<int>(presenter::key_action(key));
}

} // namespace qm::presenter
