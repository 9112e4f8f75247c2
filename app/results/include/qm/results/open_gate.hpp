#pragma once
// Opens asked for before the window has drawn its first frame wait for that
// frame: on the UI thread the open's results would queue behind it anyway,
// while the document's loading and first pictures took the processor from it.
#include <functional>
#include <vector>

namespace qm::results {

class OpenGate {
public:
    // Held from the window's making until its first frame is shown.
    void hold();
    // Sends now while not held; else keeps `send` for release().
    void ask(std::function<void()> send);
    // Sends what was kept, in the order asked (an open asked for meanwhile
    // goes after them); later asks go at once.
    void release();
    bool held() const { return m_held; }

private:
    bool m_held = false;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace qm::results
