#pragma once
// Where the pointer is and whether its left button is held, for the poll that
// turns presses the canvas never saw into gestures.
#include <QPointF>

#include <optional>

class QQuickWindow;

namespace qm::editor {

struct PointerSource {
    virtual ~PointerSource() = default;
    virtual bool left_down() const = 0;
    // The cursor in logical pixels of `window`; none where the platform does not tell.
    virtual std::optional<QPointF> position_in(const QQuickWindow& window) const = 0;
};

// The button state of events delivered to our windows and the cursor position.
class QtPointerSource final : public PointerSource {
public:
    bool left_down() const override;
    std::optional<QPointF> position_in(const QQuickWindow& window) const override;
};

} // namespace qm::editor
