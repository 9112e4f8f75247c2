#pragma once
// The confirmation dialog's and the toast's rules as seen from the markup:
// one stateless singleton forwarding to qm/dialogs/rules.hpp.
//
// Texts come as their source form plus a flag: the markup passes a
// translated text through qsTr() so a language switch updates it at once.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qm::dialogs {

class DialogsSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Dialogs)
    QML_SINGLETON

public:
    using QObject::QObject;

    // part: "title", "message", "cancel", "discard", "primary" or "header".
    Q_INVOKABLE QString text_source(const QString& dialog_kind, const QString& part) const;
    Q_INVOKABLE bool text_translated(const QString& dialog_kind, const QString& part) const;

    Q_INVOKABLE bool is_recover(const QString& dialog_kind) const;
    Q_INVOKABLE bool compact(const QString& dialog_kind, double window_height) const;
    Q_INVOKABLE bool offers_discard(const QString& dialog_kind) const;
    Q_INVOKABLE bool in_open_layer(const QString& dialog_kind) const;

    // {x, y, width, height} in window coordinates.
    Q_INVOKABLE QVariantMap card_rect(const QString& dialog_kind, double window_width, double window_height) const;
    // {left, right, top, bottom, spacing, inner_width}
    Q_INVOKABLE QVariantMap card_paddings(bool compact) const;
    // {title_y, title_height, message_y, message_height, row_y}
    Q_INVOKABLE QVariantMap card_column(bool compact, double title_height, double message_height) const;
    // A list of {x, width}, one per preferred width.
    Q_INVOKABLE QVariantList share_row(const QVariantList& preferred, const QVariantList& stretch, double total,
                                       double spacing) const;

    Q_INVOKABLE QVariantMap toast_rect(double window_width, double window_height) const;
    // {x, width}
    Q_INVOKABLE QVariantMap toast_text_cell(double natural_width) const;
};

}  // namespace qm::dialogs
