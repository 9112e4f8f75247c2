#pragma once
// PointerEntryWatch: tells how the pointer last came into an item. Qt reports
// an item appearing under a resting pointer as the pointer entering it (the
// window re-sends its last pointer position after the scene changed); the
// pointer really moving in carries another position than before. `still`
// says the last entry was of the first kind. It is set before the item itself
// handles the entry, so the item's entered handler can read it.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qm::ui {

class PointerEntryWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE set_target NOTIFY target_changed)
    Q_PROPERTY(bool still READ still NOTIFY entered)

public:
    explicit PointerEntryWatch(QObject* parent = nullptr) : QObject(parent) {}

    QQuickItem* target() const { return target_; }
    void set_target(QQuickItem* item);
    bool still() const { return still_; }

signals:
    void target_changed();
    void entered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> target_;
    bool still_ = false;
};

} // namespace qm::ui
