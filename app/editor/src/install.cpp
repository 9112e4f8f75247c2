// Wiring: every bridge callback this module answers, through a weak handle on
// the main window, and the results state's view of the document and its rows.
#include "internal.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace qm::editor {

void install_editor_handlers(const ui::AppWindow& window, std::shared_ptr<Editor> ed)
{
    QPointer<QQuickWindow> weak(&window.window());
    // Runs `fn(target, editor, args...)` while the window lives.
    auto on = [weak, ed](auto fn) {
        return [weak, ed, fn](auto... args) {
            if (const auto ui = results::ui_target(weak))
                fn(*ui, *ed, args...);
        };
    };

    auto& results = *ed->results;
    results.editing.project = [] { return &shell::editor_state().project; };
    results.editing.canvas_row_models = [] {
        std::vector<ui::RowModel*> out;
        for (const auto& m : shell::editor_state().page_row_models)
            out.push_back(m.data());
        return out;
    };
    results.editing.canvas_rows_epoch = [] { return *shell::editor_state().page_rows_epoch; };

    auto guard = std::make_shared<PlaceGuard>();
    window.on_place_pdf_page(on([guard](const UiTarget& ui, Editor& e, int page, double x, double y) {
        handle_place_pdf_page(ui, e, *guard, page, x, y);
    }));
    window.on_bring_page_to_front(on(&handle_bring_page_to_front));
    window.on_send_page_to_back(on(&handle_send_page_to_back));
    window.on_duplicate_placed_page(on(&handle_duplicate_placed_page));
    window.on_remove_placed_page(on(&handle_remove_placed_page));

    window.on_drag_start(on(&handle_drag_start));
    window.on_drag_end(on(&handle_drag_end));
    window.on_move_placed_page(on(&handle_move_placed_page));
    window.on_nudge_placed_page(on(&handle_nudge_placed_page));
    window.on_crop_drag(on(&handle_crop_drag));
    window.on_reset_page_crop(on(&handle_reset_page_crop));
    window.on_set_page_size(on([](const UiTarget& ui, Editor& e, int id, double w) {
        handle_set_page_size(ui, e, id, w, std::nullopt);
    }));
    window.on_set_page_size_and_scale(on([](const UiTarget& ui, Editor& e, int id, double w, double aspect) {
        handle_set_page_size(ui, e, id, w, aspect);
    }));

    window.on_begin_tool_gesture(on(&handle_begin_tool_gesture));
    window.on_tool_gesture_move(on(&handle_tool_gesture_move));
    window.on_commit_drawn_mark(on(&handle_commit_drawn_mark));
    window.on_erase_at(on(&handle_erase_at));

    window.on_select_mark(on(&handle_select_mark));
    window.on_begin_mark_drag(on(&handle_begin_mark_drag));
    window.on_drag_mark(on(&handle_drag_mark));
    window.on_delete_mark(on(&handle_delete_mark));
    window.on_duplicate_mark(on(&handle_duplicate_mark));
    window.on_send_mark_to_back(on([](const UiTarget& ui, Editor& e, int id) { handle_restack_mark(ui, e, id, false); }));
    window.on_bring_mark_to_front(on([](const UiTarget& ui, Editor& e, int id) { handle_restack_mark(ui, e, id, true); }));
    window.on_clear_marks(on(&handle_clear_marks));
    window.on_apply_text_style(on(&handle_apply_text_style));
    window.on_hex_color_input(on(&handle_hex_color_input));
    if (!ed->flush_text_edit)
        ed->flush_text_edit = [raw = ed.get()](const UiTarget& ui) { flush_text_edit(ui, *raw); };

    window.on_undo(on(&handle_undo));
    window.on_redo(on(&handle_redo));
    window.on_commit_snapshot(on(&handle_commit_snapshot));
    window.on_cancel_pending_edit(on(&handle_cancel_pending_edit));

    window.on_add_slide(on(&handle_add_slide));
    window.on_select_slide(on(&handle_select_slide));
    window.on_move_slide(on(&handle_move_slide));
    window.on_slide_action(on([](const UiTarget& ui, Editor& e, const QString& kind, int index) {
        slide_action(ui, e, kind.toStdString(), std::max(index, 0), false);
    }));

    auto seen = std::make_shared<CanvasSizeSeen>();
    auto resized = on([seen](const UiTarget& ui, Editor& e) { handle_canvas_resized(ui, e, *seen); });
    window.on_canvas_resized(resized);
    // A refresh skipped while a mark was dragged or a stroke drawn is made when they end.
    auto& bridge = window.bridge();
    // One wiring per bridge: installing again drops the earlier connections.
    const QString wiring_name = QStringLiteral("qm_editor_wiring");
    delete bridge.findChild<QObject*>(wiring_name, Qt::FindDirectChildrenOnly);
    auto* wiring = new QObject(&bridge);
    wiring->setObjectName(wiring_name);
    QObject::connect(&bridge, &ui::AppBridge::mark_dragging_changed, wiring, resized);
    QObject::connect(&bridge, &ui::AppBridge::drawing_active_changed, wiring, resized);
    // Text typed for a box is written into it before the presentation starts
    // or stops (whoever answers the presentation's own callback).
    // A stroke held across the change ends there: the canvas changes size under
    // the pointer, and its later points would land elsewhere on the slide.
    QObject::connect(&bridge, &ui::AppBridge::presenting_changed, wiring, on([](const UiTarget& ui, Editor& e) {
                         settle_pending_edits(ui, e);
                     }));
    // ... and when another tool is chosen, so that text typed into the panel
    // is in the box (and in what is saved) once the rail has moved on.
    QObject::connect(&bridge, &ui::AppBridge::tool_changed, wiring, on([](const UiTarget& ui, Editor& e) {
                         if (e.flush_text_edit)
                             e.flush_text_edit(ui);
                     }));
    // The transition and the pan-and-zoom flag are saved with the project: a
    // change of either is unsaved, and the next draft holds it. An open sets
    // them before it counts the document as saved.
    const auto settings_changed = [] { note_settings_change(); };
    QObject::connect(&bridge, &ui::AppBridge::transition_changed, wiring, settings_changed);
    QObject::connect(&bridge, &ui::AppBridge::ken_burns_changed, wiring, settings_changed);
    // Presses the canvas never saw (a press that began outside it) still draw.
    auto* poll = new QTimer(wiring);
    poll->setInterval(16);
    QObject::connect(poll, &QTimer::timeout, wiring, [tick = on(&poll_pointer_fallback)] { tick(); });
    poll->start();
    window.on_rescale_marks(on([](const UiTarget& ui, Editor& e, int, int) { handle_rescale_marks(ui, e); }));
}

} // namespace qm::editor
