/*
 * Recomputes the whole settings row layout whenever one of its four inputs really changes. Each
 * setter returns early on an equal value, which keeps a binding that writes the same number again
 * from causing another round of signals.
 */
#include "settings_row_layout.hpp"

namespace qm::slidestrip {

SettingsRowLayout::SettingsRowLayout(QObject* parent)
    : QObject(parent), layout_(settings_layout(wide_, size_label_width_, transition_label_width_, present_text_width_))
{
}

void SettingsRowLayout::set_wide(bool wide)
{
    if (wide_ == wide)
        return;
    wide_ = wide;
    relayout();
}

void SettingsRowLayout::set_size_label_width(double width)
{
    if (size_label_width_ == width)
        return;
    size_label_width_ = width;
    relayout();
}

void SettingsRowLayout::set_transition_label_width(double width)
{
    if (transition_label_width_ == width)
        return;
    transition_label_width_ = width;
    relayout();
}

void SettingsRowLayout::set_present_text_width(double width)
{
    if (present_text_width_ == width)
        return;
    present_text_width_ = width;
    relayout();
}

// The order matters: during inputs_changed the layout getters still give the old numbers, and
// layout_changed follows once the new ones are stored.
void SettingsRowLayout::relayout()
{
    Q_EMIT inputs_changed();
    layout_ = settings_layout(wide_, size_label_width_, transition_label_width_, present_text_width_);
    Q_EMIT layout_changed();
}

} // namespace qm::slidestrip
