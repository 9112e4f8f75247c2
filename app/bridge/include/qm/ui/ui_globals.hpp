#pragma once
// UiGlobals: the singletons of one window tree. Every QML engine gets its own
// set (the main window and the presenter window each have their engine), so a
// property written in one tree is not seen by the other. The QML singletons'
// create() functions hand out the set of the engine that asks.

#include <QObject>
#include <QPointer>

class QQmlEngine;

namespace qm::ui {

class AppBridge;
class SlideNav;
class PageDragState;
class FrameDragState;
class Theme;

class UiGlobals : public QObject {
    Q_OBJECT

public:
    // The set of this engine, created and initialised on first use; it lives
    // as long as the engine.
    static UiGlobals& of(QQmlEngine& engine);
    // The set of this engine, or null when none was made yet.
    static UiGlobals* find(const QQmlEngine& engine);

    AppBridge& bridge() const { return *m_bridge; }
    SlideNav& nav() const { return *m_nav; }
    PageDragState& page_drag() const { return *m_page_drag; }
    FrameDragState& frame_drag() const { return *m_frame_drag; }
    Theme& theme() const { return *m_theme; }

private:
    explicit UiGlobals(QQmlEngine& engine);

    AppBridge* m_bridge;
    PageDragState* m_page_drag;
    SlideNav* m_nav;
    Theme* m_theme;
    FrameDragState* m_frame_drag;
};

} // namespace qm::ui
