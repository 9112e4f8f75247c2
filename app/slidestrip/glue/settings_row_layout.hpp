/*
 * Holds four inputs of the settings row and the positions and widths that settings_layout derives
 * from them. Markup writes the inputs; a changed value runs the private relayout, which replaces
 * the stored result in one piece. The getters only read that result, so reading a property costs
 * no calculation.
 */
#pragma once
// The settings row's layout as an object the markup binds to: typed
// properties, so the row's bindings are compiled ahead, and one rule call per
// change of its inputs instead of a map read once per binding.

#include "qm/slidestrip/rules.hpp"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qm::slidestrip {

// Two signals serve all the properties: one for the inputs, one for the results. A change of one
// input therefore makes bindings on the other inputs read again as well.
class SettingsRowLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool wide READ wide WRITE set_wide NOTIFY inputs_changed)
    Q_PROPERTY(double size_label_width READ size_label_width WRITE set_size_label_width NOTIFY inputs_changed)
    Q_PROPERTY(double transition_label_width READ transition_label_width WRITE set_transition_label_width
                   NOTIFY inputs_changed)
    Q_PROPERTY(double present_text_width READ present_text_width WRITE set_present_text_width NOTIFY inputs_changed)
    Q_PROPERTY(double size_caption_x READ size_caption_x NOTIFY layout_changed)
    Q_PROPERTY(double size_caption_width READ size_caption_width NOTIFY layout_changed)
    Q_PROPERTY(double size_field_x READ size_field_x NOTIFY layout_changed)
    Q_PROPERTY(double transition_caption_x READ transition_caption_x NOTIFY layout_changed)
    Q_PROPERTY(double transition_caption_width READ transition_caption_width NOTIFY layout_changed)
    Q_PROPERTY(double transition_field_x READ transition_field_x NOTIFY layout_changed)
    Q_PROPERTY(double pan_x READ pan_x NOTIFY layout_changed)
    Q_PROPERTY(double present_x READ present_x NOTIFY layout_changed)
    Q_PROPERTY(double present_width READ present_width NOTIFY layout_changed)
    Q_PROPERTY(double width READ width NOTIFY layout_changed)

public:
    // The layout is calculated here too, from the default inputs, so the getters have a result
    // before any setter is called.
    explicit SettingsRowLayout(QObject* parent = nullptr);

    bool wide() const { return wide_; }
    double size_label_width() const { return size_label_width_; }
    double transition_label_width() const { return transition_label_width_; }
    double present_text_width() const { return present_text_width_; }
    void set_wide(bool wide);
    void set_size_label_width(double width);
    void set_transition_label_width(double width);
    void set_present_text_width(double width);

    // The getters below give the fields of one stored result, so after a recalculation the values
    // belong together.
    double size_caption_x() const { return layout_.size_caption_x; }
    double size_caption_width() const { return layout_.size_caption_width; }
    double size_field_x() const { return layout_.size_field_x; }
    double transition_caption_x() const { return layout_.transition_caption_x; }
    double transition_caption_width() const { return layout_.transition_caption_width; }
    double transition_field_x() const { return layout_.transition_field_x; }
    double pan_x() const { return layout_.pan_x; }
    double present_x() const { return layout_.present_x; }
    double present_width() const { return layout_.present_width; }
    double width() const { return layout_.width; }

Q_SIGNALS:
    void inputs_changed();
    // Sent after each recalculation, even when the numbers come out the same as before.
    void layout_changed();

private:
    void relayout();

    // These inputs must stay declared above layout_: members are initialised in the order of
    // declaration, and the constructor calculates layout_ from them.
    bool wide_ = false;
    double size_label_width_ = 0;
    double transition_label_width_ = 0;
    double present_text_width_ = 0;
    SettingsLayout layout_;
};

} // namespace qm::slidestrip
