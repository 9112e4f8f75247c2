/*
 * Gives the markup a starting width and height, copied at construction so the CONSTANT properties
 * keep their values.
 */
#include "window_start_singleton.hpp"

#include "qm/ui/start_size.hpp"

#include <QQmlEngine>

namespace qm::window {

WindowStartSingleton::WindowStartSingleton(QObject* parent)
    : QObject(parent), m_width(qm::ui::start_window_size().width()), m_height(qm::ui::start_window_size().height())
{
}

WindowStartSingleton* WindowStartSingleton::create(QQmlEngine*, QJSEngine*)
{
    return new WindowStartSingleton();
}

}  // namespace qm::window
