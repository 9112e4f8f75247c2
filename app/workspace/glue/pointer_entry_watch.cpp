/*
 * Sits as an event filter on one item at a time and, at each hover entry, compares the event's new
 * and old positions before the item handles it.
 */
#include "pointer_entry_watch.hpp"

#include <QHoverEvent>

namespace qm::ui {

void PointerEntryWatch::set_target(QQuickItem* item)
{
    if (item == target_)
        return;
    if (target_)
        target_->removeEventFilter(this);
    target_ = item;
    if (target_)
        target_->installEventFilter(this);
    emit target_changed();
}

bool PointerEntryWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == target_ && event->type() == QEvent::HoverEnter) {
        const auto* hover = static_cast<const QHoverEvent*>(event);
        still_ = hover->position() == hover->oldPosF();
        emit entered();
    }
    // False passes every event on, entries included.
    return false;
}

} // namespace qm::ui
