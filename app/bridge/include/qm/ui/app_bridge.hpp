#pragma once
// AppBridge: the one place where program code and the markup meet. Program
// code writes state into its properties and installs one handler per callback
// (on_<name>); the markup invokes callbacks as signals (AppBridge.add_slide()).
// Properties and callbacks come from the tables in bridge_tables.hpp.

#include "qm/ui/bridge_tables.hpp"
#include "qm/ui/callback_slot.hpp"
#include "qm/ui/property_macros.hpp"
#include "qm/ui/row_model.hpp"

#include <QObject>
#include <QPointer>
#include "qm/ui/ui_globals.hpp"
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace qm::ui {

class UiGlobals;

#define QM_MODEL_Q(N, F) Q_PROPERTY(qm::ui::RowModel* N READ N CONSTANT)
#define QM_SWAP_MODEL_Q(N, F) Q_PROPERTY(qm::ui::RowModel* N READ N WRITE set_##N NOTIFY N##_changed)
#define QM_NO_SWAP_MODEL(N, F)
#define QM_SWAP_MODEL_SIGNAL(N, F) void N##_changed();
#define QM_READ_ONLY_Q(T, N, I) Q_PROPERTY(T N READ N NOTIFY N##_changed)
#define QM_NO_MODEL(N, F)
#define QM_NO_PROP(T, N, I)

class AppBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    QM_APP_BRIDGE_PROPERTIES(QM_PROP_Q, QM_MODEL_Q, QM_READ_ONLY_Q, QM_SWAP_MODEL_Q)
    // The slide's two canvas layers: the front one (SlideNav.front_layer)
    // shows page_rows_a and mark_rows_a, the other one the _b models.
    Q_PROPERTY(qm::ui::RowModel* layer_a_page_rows READ layer_a_page_rows NOTIFY layer_a_page_rows_changed)
    Q_PROPERTY(qm::ui::RowModel* layer_b_page_rows READ layer_b_page_rows NOTIFY layer_b_page_rows_changed)
    Q_PROPERTY(qm::ui::RowModel* layer_a_mark_rows READ layer_a_mark_rows NOTIFY layer_a_mark_rows_changed)
    Q_PROPERTY(qm::ui::RowModel* layer_b_mark_rows READ layer_b_mark_rows NOTIFY layer_b_mark_rows_changed)

public:
    // Not default-constructible, so that QML asks create() for the engine's set.
    explicit AppBridge(QObject* parent);
    ~AppBridge() override;

    static AppBridge* create(QQmlEngine* qml, QJSEngine* js);

#define QM_MODEL_ACCESS(N, F) qm::ui::RowModel* N() const { return m_##N; }
#define QM_READ_ONLY_ACCESS(T, N, I) T N() const { return m_values.N; }
    // A swappable model reads as the bridge's own empty model when none is set
    // or the one set is gone; setting null goes back to it.
#define QM_SWAP_MODEL_ACCESS(N, F)                                                                 \
    qm::ui::RowModel* N() const { return m_##N ? m_##N.data() : m_own_##N; }                       \
    void set_##N(qm::ui::RowModel* model)                                                          \
    {                                                                                              \
        qm::ui::RowModel* next = model ? model : m_own_##N;                                        \
        if (next == N())                                                                           \
            return;                                                                                \
        m_##N = next;                                                                              \
        Q_EMIT N##_changed();                                                                      \
    }                                                                                              \
    qm::ui::RowModel* own_##N() const { return m_own_##N; }
    QM_APP_BRIDGE_PROPERTIES(QM_PROP_ACCESS, QM_MODEL_ACCESS, QM_READ_ONLY_ACCESS, QM_SWAP_MODEL_ACCESS)

    // Handler types and setters: on_add_slide(handler), ...
#define QM_CB_SETTER(N, PARAMS, ARGS)                                                              \
    using N##_handler = std::function<void PARAMS>;                                                \
    void on_##N(N##_handler handler) { m_slot_##N.install(std::move(handler)); }                   \
    bool has_##N##_handler() const { return m_slot_##N.installed(); }
    QM_APP_BRIDGE_CALLBACKS(QM_CB_SETTER)
#undef QM_CB_SETTER

    // Switches the slideshow; closes the pop-ups when it starts.
    Q_INVOKABLE void set_presenting(bool on);
    // Zooms the page preview by a factor, kept within 0.5 .. 64.
    Q_INVOKABLE void zoom_page_preview_by(double factor);

    // Whether the open document's page rows are all in place: an open of many
    // pages fills them over several turns of the event loop, and
    // document_completed() is emitted once the last one is in.
    bool document_complete() const { return m_document_complete; }
    void set_document_complete(bool complete)
    {
        const bool completed = complete && !m_document_complete;
        m_document_complete = complete;
        if (completed)
            Q_EMIT document_completed();
    }

    UiGlobals* globals() const { return m_globals; }
    void link_globals(UiGlobals* globals);

    // The layers follow the _a and _b models and the front layer at once,
    // except while held: a slide change sets the four models and the change
    // count one after another, and each step alone would have a layer make its
    // items again (the layer that leaves the front already shows the slide it
    // will show behind). Holds nest; the last release applies the layers once.
    RowModel* layer_a_page_rows() const { return m_layers[0] ? m_layers[0].data() : m_own_page_rows_a; }
    RowModel* layer_b_page_rows() const { return m_layers[1] ? m_layers[1].data() : m_own_page_rows_b; }
    RowModel* layer_a_mark_rows() const { return m_layers[2] ? m_layers[2].data() : m_own_mark_rows_a; }
    RowModel* layer_b_mark_rows() const { return m_layers[3] ? m_layers[3].data() : m_own_mark_rows_b; }
    void hold_canvas_layers() { ++m_layer_holds; }
    void release_canvas_layers();

    // Called after every callback's handler (with or without one installed):
    // the window's idle work waits for the callbacks to stop.
    void after_each_callback(std::function<void()> hook) { m_after_callback = std::move(hook); }

Q_SIGNALS:
    QM_APP_BRIDGE_PROPERTIES(QM_PROP_SIGNAL, QM_NO_MODEL, QM_PROP_SIGNAL, QM_SWAP_MODEL_SIGNAL)
#define QM_CB_SIGNAL(N, PARAMS, ARGS) void N PARAMS;
    QM_APP_BRIDGE_CALLBACKS(QM_CB_SIGNAL)
#undef QM_CB_SIGNAL
    void document_completed();
    void layer_a_page_rows_changed();
    void layer_b_page_rows_changed();
    void layer_a_mark_rows_changed();
    void layer_b_mark_rows_changed();

private:
    void apply_canvas_layers();

    struct Values {
        QM_APP_BRIDGE_PROPERTIES(QM_PROP_FIELD, QM_NO_MODEL, QM_PROP_FIELD, QM_NO_SWAP_MODEL)
    } m_values;
#define QM_MODEL_FIELD(N, F) qm::ui::RowModel* m_##N = nullptr;
#define QM_SWAP_MODEL_FIELD(N, F)                                                                  \
    qm::ui::RowModel* m_own_##N = nullptr;                                                         \
    QPointer<qm::ui::RowModel> m_##N;
    QM_APP_BRIDGE_PROPERTIES(QM_NO_PROP, QM_MODEL_FIELD, QM_NO_PROP, QM_SWAP_MODEL_FIELD)
#undef QM_MODEL_FIELD
#undef QM_SWAP_MODEL_FIELD
#define QM_CB_SLOT(N, PARAMS, ARGS) qm::ui::CallbackSlot<void PARAMS> m_slot_##N;
    QM_APP_BRIDGE_CALLBACKS(QM_CB_SLOT)
#undef QM_CB_SLOT
    QPointer<UiGlobals> m_globals;
    QPointer<RowModel> m_layers[4];  // layer a pages, layer b pages, layer a marks, layer b marks
    int m_layer_holds = 0;
    std::function<void()> m_after_callback;
    bool m_document_complete = true;
};

// Holds the bridge's canvas layers for its scope (see hold_canvas_layers).
class CanvasLayersHold {
public:
    explicit CanvasLayersHold(AppBridge* bridge) : m_bridge(bridge)
    {
        if (m_bridge)
            m_bridge->hold_canvas_layers();
    }
    ~CanvasLayersHold()
    {
        if (m_bridge)
            m_bridge->release_canvas_layers();
    }
    CanvasLayersHold(const CanvasLayersHold&) = delete;
    CanvasLayersHold& operator=(const CanvasLayersHold&) = delete;

private:
    QPointer<AppBridge> m_bridge;
};

} // namespace qm::ui
