#include "qm/results/open_gate.hpp"

#include <utility>

namespace qm::results {

void OpenGate::hold() { m_held = true; }

void OpenGate::ask(std::function<void()> send)
{
    if (m_held)
        m_waiting.push_back(std::move(send));
    else
        send();
}

void OpenGate::release()
{
    if (!m_held)
        return;
    // An open that asks for another while these go out puts it behind them.
    while (!m_waiting.empty()) {
        auto waiting = std::exchange(m_waiting, {});
        for (auto& send : waiting)
            send();
    }
    m_held = false;
}

} // namespace qm::results
