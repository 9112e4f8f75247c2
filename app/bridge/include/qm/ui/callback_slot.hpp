#pragma once
// One handler slot per bridge callback. Installing replaces the previous
// handler (released before install returns). While a handler runs its slot is
// empty, so the same callback fired again from inside does nothing; installing
// a handler for a callback from inside its own running handler is a broken
// invariant and ends the process.

#include <QtGlobal>
#include <functional>
#include <utility>

namespace qm::ui {

template <class Sig>
class CallbackSlot;

template <class... A>
class CallbackSlot<void(A...)> {
public:
    using Handler = std::function<void(A...)>;

    void install(Handler handler)
    {
        if (m_running)
            qFatal("Callback Handler set while called");
        Handler old = std::exchange(m_handler, std::move(handler));
        (void)old; // released here, before install returns
    }

    bool installed() const { return static_cast<bool>(m_handler); }
    bool running() const { return m_running; }

    void invoke(A... args)
    {
        if (!m_handler)
            return;
        Handler handler = std::exchange(m_handler, Handler{});
        m_running = true;
        struct Restore {
            CallbackSlot* slot;
            Handler* handler;
            ~Restore()
            {
                slot->m_running = false;
                slot->m_handler = std::move(*handler);
            }
        } restore{this, &handler};
        handler(args...);
    }

private:
    Handler m_handler;
    bool m_running = false;
};

} // namespace qm::ui
