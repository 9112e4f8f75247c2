#pragma once
// The presenter window's rules as its markup sees them: the column and row
// sizes, the header's places and the key table.

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qm::presenter {

class PresenterRulesSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PresenterRules)
    QML_SINGLETON

public:
    using QObject::QObject;
    static PresenterRulesSingleton* create(QQmlEngine* qml, QJSEngine* js);

    // {left, right, right_x}.
    Q_INVOKABLE QVariantMap columns(double window_width, double left_minimum, double right_minimum) const;
    Q_INVOKABLE double column_height(double window_height) const;
    // {next_y, next_height, notes_caption_y, notes_y, notes_height}.
    Q_INVOKABLE QVariantMap right_rows(double column_height, double next_caption_height,
                                       double notes_caption_height) const;
    Q_INVOKABLE double current_frame_height(double column_height, double caption_height) const;
    // {close_x, clock_x, reset_x, time_x, counter_x, title_shown, reset_shown, clock_shown}.
    Q_INVOKABLE QVariantMap header_places(double window_width, double clock_width, double counter_width,
                                          double title_width, double elapsed_width) const;
    // 0 not taken, 1 next, 2 previous, 3 first, 4 last, 5 close.
    Q_INVOKABLE int key_action(int key) const;
};

} // namespace qm::presenter
