#include "qm/diag/driver.hpp"

#include "qm/pdf/sources.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/renderer/window_snapshot.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>
#include <span>
#include <sys/stat.h>

namespace qm::diag {

namespace {

void write_line(const DriverIo& io, const std::string& line)
{
    if (io.line) {
        io.line(line);
        return;
    }
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

ui::UiGlobals* globals_of(QQuickWindow& window)
{
    QQmlEngine* engine = qmlEngine(&window);
    return engine ? ui::UiGlobals::find(*engine) : nullptr;
}

std::optional<double> root_number(const QQuickWindow& window, const char* name)
{
    const QVariant v = window.property(name);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

float root_float(const QQuickWindow& window, const char* name)
{
    return static_cast<float>(root_number(window, name).value_or(0.0));
}

// Whether the driver's last pointer command left the left button down, so
// that moves after a "down" carry it like a real drag.
bool left_button_held = false;
std::optional<std::pair<int, int>> last_pointer;

void send_pointer(QQuickWindow& window, QEvent::Type type, QPointF pos, Qt::MouseButton button)
{
    if (type == QEvent::MouseButtonPress && button == Qt::LeftButton)
        left_button_held = true;
    if (type == QEvent::MouseButtonRelease && button == Qt::LeftButton)
        left_button_held = false;
    Qt::MouseButtons held = left_button_held ? Qt::LeftButton : Qt::NoButton;
    if (type == QEvent::MouseButtonPress)
        held |= button;
    if (type == QEvent::MouseButtonRelease)
        held &= ~Qt::MouseButtons(button);
    const QPoint global = window.mapToGlobal(pos).toPoint();
    last_pointer = std::pair{global.x(), global.y()};
    QMouseEvent event(type, pos, pos, window.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    // Through the window's own dispatch, so its event filters (the event hook) see it first.
    QCoreApplication::sendEvent(&window, &event);
}

void send_key(QQuickWindow& window, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &release);
}

void send_named_key(QQuickWindow& window, const std::optional<std::string>& op)
{
    if (op == "delete")
        send_key(window, Qt::Key_Delete, QString(QChar(0x7f)));
    else if (op == "f5")
        send_key(window, Qt::Key_F5, QString());
    else if (op == "f6")
        send_key(window, Qt::Key_F6, QString());
    else if (op == "return")
        send_key(window, Qt::Key_Return, QStringLiteral("\r"));
    else if (op == "tab")
        send_key(window, Qt::Key_Tab, QStringLiteral("\t"));
    else if (op == "right")
        send_key(window, Qt::Key_Right, QString());
    else if (op == "left")
        send_key(window, Qt::Key_Left, QString());
    else if (op == "up")
        send_key(window, Qt::Key_Up, QString());
    else if (op == "down")
        send_key(window, Qt::Key_Down, QString());
    else if (op == "pgup")
        send_key(window, Qt::Key_PageUp, QString());
    else if (op == "pgdn")
        send_key(window, Qt::Key_PageDown, QString());
    else if (op == "home")
        send_key(window, Qt::Key_Home, QString());
    else if (op == "end")
        send_key(window, Qt::Key_End, QString());
    else if (op == "space")
        send_key(window, Qt::Key_Space, QStringLiteral(" "));
    else if (op == "p")
        send_key(window, Qt::Key_P, QStringLiteral("p"));
    else if (op == "menu")
        send_key(window, Qt::Key_Menu, QString());
    else
        send_key(window, Qt::Key_Escape, QString(QChar(0x1b)));
}

// Makes the window the active one, as a person does before pressing keys in
// it (another window of the program may have taken the focus); false when the
// window went meanwhile.
bool activate(QQuickWindow& window)
{
    QPointer<QQuickWindow> guard(&window);
    if (window.isActive())
        return true;
    window.requestActivate();
    for (int i = 0; i < 50 && guard && !guard->isActive(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return guard != nullptr;
}

PresenterProbe& presenter_probe()
{
    static PresenterProbe probe;
    return probe;
}

QQuickWindow* presenter_window()
{
    return presenter_probe() ? presenter_probe()() : nullptr;
}

// A key as a person presses it in the presenter window: the window is the
// active one, the key goes through its own dispatch.
void send_presenter_key(const std::optional<std::string>& op)
{
    QQuickWindow* w = presenter_window();
    if (!w)
        return;
    if (!activate(*w))
        return;
    if (op == "right")
        send_key(*w, Qt::Key_Right, QString());
    else if (op == "left")
        send_key(*w, Qt::Key_Left, QString());
    else if (op == "home")
        send_key(*w, Qt::Key_Home, QString());
    else if (op == "end")
        send_key(*w, Qt::Key_End, QString());
    else if (op == "space")
        send_key(*w, Qt::Key_Space, QStringLiteral(" "));
    else
        send_key(*w, Qt::Key_Escape, QString(QChar(0x1b)));
}

QImage presenter_image(const char* property)
{
    QQuickWindow* w = presenter_window();
    if (!w)
        return {};
    const QVariant v = w->property(property);
    return v.canConvert<QImage>() ? v.value<QImage>() : QImage();
}

// The presenter's two slide pictures as RGBA rows (an empty file: no picture).
void write_presenter_frames(const std::filesystem::path& folder)
{
    if (!presenter_window())
        return;
    for (const auto& [property, file] : {std::pair{"current_image", "presenter_current.rgba"},
                                         std::pair{"next_image", "presenter_next.rgba"}}) {
        QImage image = presenter_image(property);
        std::string bytes;
        if (!image.isNull()) {
            image = image.convertToFormat(QImage::Format_RGBA8888);
            for (int y = 0; y < image.height(); ++y)
                bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                             static_cast<std::size_t>(image.width()) * 4);
        }
        (void)platform::write_file_atomic(folder / file, bytes);
    }
}

// Each character as the keyboard would send it: the key of a Latin letter or
// digit, the character itself as the text.
void type_text(QQuickWindow& window, const QString& text)
{
    for (const uint code : text.toUcs4()) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        int key = 0;
        if (code < 0x80)
            key = QChar(static_cast<char16_t>(code)).toUpper().unicode();
        send_key(window, key, one);
    }
}

void send_wheel(QQuickWindow& window, QPointF pos, bool down)
{
    send_pointer(window, QEvent::MouseMove, pos, Qt::NoButton);
    QWheelEvent event(pos, window.mapToGlobal(pos), QPoint(0, 0), QPoint(0, down ? -120 : 120),
                      left_button_held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &event);
}

// Every text a person can see now, one line each with its window rectangle
// and object name: "[fix-print] text 12,640,34,20 name: 01". Items that are
// hidden, fully transparent, empty or outside the window are left out.
void write_item_texts(QQuickItem* item, double opacity, const QRectF& window_rect, const DriverIo& io)
{
    if (!item || !item->isVisible())
        return;
    opacity *= item->opacity();
    if (opacity <= 0)
        return;
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (!text.isEmpty() && at.width() > 0 && at.height() > 0 && at.intersects(window_rect))
            write_line(io, fmt::format("[fix-print] text {:.0f},{:.0f},{:.0f},{:.0f} {}: {}", at.x(), at.y(),
                                       at.width(), at.height(), item->objectName().toStdString(),
                                       text.simplified().toStdString()));
    }
    for (QQuickItem* child : item->childItems())
        write_item_texts(child, opacity, window_rect, io);
}

void write_texts(QQuickWindow& window, const DriverIo& io)
{
    write_line(io, "[fix-print] texts begin");
    write_item_texts(window.contentItem(), 1.0, QRectF(0, 0, window.width(), window.height()), io);
    write_line(io, "[fix-print] texts end");
}

QString qstr(const std::optional<std::string>& op, const char* fallback)
{
    return op ? QString::fromStdString(*op) : QString::fromLatin1(fallback);
}

void carry_out(const DriverCommand& c, QQuickWindow& window, ui::AppBridge& bridge, ui::SlideNav& nav,
               const DriverIo& io)
{
    const std::string& act = c.act;
    if (act == "undo") {
        Q_EMIT bridge.undo();
    } else if (act == "redo") {
        Q_EMIT bridge.redo();
    } else if (act == "save") {
        Q_EMIT bridge.request_save();
    } else if (act == "text") {
        // What typing into the text field leaves: the edit text of the selected mark.
        bridge.set_edit_text(qstr(c.op, ""));
    } else if (act == "menu") {
        bridge.set_file_menu_open(true);
    } else if (act == "tool") {
        bridge.set_tool(qstr(c.op, "select"));
    } else if (act == "mark") {
        bridge.set_tool(QStringLiteral("rect"));
        Q_EMIT bridge.begin_tool_gesture(4, 15, 15);
        Q_EMIT bridge.tool_gesture_move(35, 35);
        Q_EMIT bridge.commit_drawn_mark();
        bridge.set_tool(QStringLiteral("select"));
    } else if (act == "slide") {
        Q_EMIT bridge.slide_action(qstr(c.op, "delete"), c.idx);
    } else if (act == "place") {
        Q_EMIT bridge.place_pdf_page(c.idx, 33, 20);
    } else if (act == "remove") {
        Q_EMIT bridge.remove_pdf_source(QStringLiteral("remove"), c.idx);
    } else if (act == "answer") {
        Q_EMIT bridge.dialog_action(qstr(c.op, "cancel"));
    } else if (act == "pdf") {
        Q_EMIT bridge.run_action(qstr(c.op, "add-pdf"));
    } else if (act == "nav") {
        nav.slide_nav_go_to(c.idx, 1);
    } else if (act == "click" || act == "pointer") {
        // Both coordinates are needed; no event goes to an invented position.
        if (!c.x || !c.y)
            return;
        const QPointF pos(*c.x, *c.y);
        if (act == "click") {
            const Qt::MouseButton button = c.right ? Qt::RightButton : Qt::LeftButton;
            send_pointer(window, QEvent::MouseMove, pos, Qt::NoButton);
            send_pointer(window, QEvent::MouseButtonPress, pos, button);
            send_pointer(window, QEvent::MouseButtonRelease, pos, button);
        } else if (c.op == "down") {
            send_pointer(window, QEvent::MouseButtonPress, pos, Qt::LeftButton);
        } else if (c.op == "up") {
            send_pointer(window, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
        } else {
            send_pointer(window, QEvent::MouseMove, pos, Qt::NoButton);
        }
    } else if (act == "wheel") {
        // "idx" notches (one when absent), "op" "up" or else down, at (x, y).
        if (!c.x || !c.y)
            return;
        const int notches = std::clamp(c.idx, 1, 1000);
        for (int i = 0; i < notches; ++i)
            send_wheel(window, QPointF(*c.x, *c.y), c.op != "up");
    } else if (act == "texts") {
        write_texts(window, io);
    } else if (act == "key") {
        // The keys are pressed in this window, made the active one first: the
        // presenter window may have the focus, and under a window system the
        // parked window may never have had it.
        // "idx" presses (one when absent) in a row, as a held key repeats.
        if (activate(window))
            for (int i = 0, n = std::clamp(c.idx, 1, 1000); i < n; ++i)
                send_named_key(window, c.op);
    } else if (act == "pkey") {
        for (int i = 0, n = std::clamp(c.idx, 1, 1000); i < n && presenter_window(); ++i)
            send_presenter_key(c.op);
    } else if (act == "type") {
        type_text(window, qstr(c.op, ""));
    } else if (act == "custom") {
        // As the output-size drop-down's custom entry does.
        bridge.set_custom_resolution_open(true);
    } else if (act == "sgerror") {
        // What the scene graph reports when the back end fails on the window
        // itself; no graphics stack here can be made to fail on demand.
        Q_EMIT window.sceneGraphError(QQuickWindow::ContextNotAvailable, qstr(c.op, "context lost"));
    } else if (act == "close") {
        // A test hook: the window goes without the unsaved-changes question.
        window.hide();
        if (io.quit)
            io.quit();
        else
            QCoreApplication::quit();
    }
    // "state", "shot" and every other word: nothing.
}

void write_frame(QQuickWindow& window, const std::filesystem::path& folder, const DriverIo& io)
{
    const auto picture = io.grab ? renderer::take_window_snapshot(QPointer<QQuickWindow>(&window), io.grab)
                                 : renderer::take_window_snapshot(QPointer<QQuickWindow>(&window));
    if (!picture) {
        write_line(io, fmt::format("[fix-print] snapshot error: {}", picture.error()));
        return;
    }
    // Rows top to bottom, 4 bytes a pixel, no padding (4-byte pixels need none).
    const auto* bits = reinterpret_cast<const std::byte*>(picture->constBits());
    (void)platform::write_file_atomic(folder / "frame.rgba",
                                      std::span<const std::byte>(bits, static_cast<size_t>(picture->sizeInBytes())));
}

} // namespace

std::string mark_rows_json(const ui::RowModel& rows)
{
    QJsonArray out;
    for (int r = 0; r < rows.count(); ++r) {
        QJsonObject row;
        const QVariantMap values = rows.row(r);
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QVariant& v = it.value();
            row.insert(it.key(), v.typeId() == QMetaType::QColor ? QJsonValue(v.value<QColor>().name(QColor::HexArgb))
                                                                   : QJsonValue::fromVariant(v));
        }
        out.append(row);
    }
    return QJsonDocument(out).toJson(QJsonDocument::Indented).toStdString();
}

void set_presenter_probe(PresenterProbe probe) { presenter_probe() = std::move(probe); }

PresenterRecord read_presenter_record()
{
    PresenterRecord r;
    QQuickWindow* w = presenter_window();
    if (!w)
        return r;
    r.open = true;
    r.full_screen = (w->windowStates() & Qt::WindowFullScreen) != 0;
    const QRect g = w->geometry();
    r.x = g.x();
    r.y = g.y();
    r.width = g.width();
    r.height = g.height();
    r.counter = w->property("counter_text").toString().toStdString();
    r.has_next = w->property("has_next").toBool();
    const QImage current = presenter_image("current_image");
    const QImage next = presenter_image("next_image");
    r.current_size = {current.width(), current.height()};
    r.next_size = {next.width(), next.height()};
    return r;
}

core::Project current_project()
{
    // The open document, from the editor state's cell.
    return shell::editor_state().project;
}

std::optional<std::pair<int, int>> driven_pointer()
{
    return last_pointer;
}

DriverRecord read_record(QQuickWindow& window)
{
    DriverRecord r;
    r.busy = shell::editor_state().source_job_running;
    r.project = current_project();
    r.presenter = read_presenter_record();
    r.sources = pdf::sources_get();
    r.footer_y = root_number(window, "ftr_y");
    r.full_screen = (window.windowStates() & Qt::WindowFullScreen) != 0;
    r.width = root_number(window, "win_width");
    r.height = root_number(window, "win_height");
    r.stage = {root_float(window, "canvas_left"), root_float(window, "canvas_top"),
               root_float(window, "canvas_width"), root_float(window, "canvas_height")};
    if (ui::UiGlobals* g = globals_of(window)) {
        const ui::AppBridge& b = g->bridge();
        r.confirm = b.dialog_kind().toStdString();
        r.cur = g->nav().current_slide();
        r.drag_source = b.slide_drag_index();
        r.drop_slot = b.slide_drop_slot();
        r.mark_selected = b.selected_mark();
        r.pages = b.page_count();
        const ui::RowModel* rows = b.pdf_page_rows();
        for (int i = 0; i < rows->count(); ++i)
            r.pictures += !rows->value(i, QStringLiteral("image")).value<QImage>().isNull();
        r.complete = b.document_complete();
        r.presenting = b.presenting();
        r.status = b.status_text().toStdString();
        r.tab_menu = b.slide_menu_index();
        r.tool = b.tool().toStdString();
        r.version = b.app_version().toStdString();
    }
    return r;
}

bool driver_step(const std::filesystem::path& folder, const DriverTarget& target, const DriverIo& io)
{
    const auto command_path = folder / "command.json";
    struct stat st{};
    if (::stat(command_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > max_command_bytes)
        return false;
    const auto bytes = platform::read_file(command_path);
    if (!bytes)
        return false;
    const auto command = parse_command(*bytes);
    if (!command)
        return false;  // stays for the next poll
    std::error_code ec;
    std::filesystem::remove(command_path, ec);

    QQuickWindow* window = target.window.data();
    ui::UiGlobals* g = window ? globals_of(*window) : nullptr;
    if (!window || !g)
        return true;
    carry_out(*command, *window, g->bridge(), g->nav(), io);
    if (!target.window)
        return true;
    // The record shows the window as the user sees it a frame or two later.
    ui::finish_background_creation(*window);
    // {"act":"shot","op":"presenter"}: the picture is the presenter window's.
    QQuickWindow* shown = window;
    if (command->act == "shot" && command->op == "presenter" && presenter_window())
        shown = presenter_window();
    write_frame(*shown, folder, io);
    write_presenter_frames(folder);
    // The rows before the record: a reader that waits for the record finds both.
    if (const ui::RowModel* rows = g->bridge().mark_rows_a())
        (void)platform::write_file_atomic(folder / "rows.json", mark_rows_json(*rows));
    (void)platform::write_file_atomic(folder / "result.json", record_json(read_record(*window)));
    return true;
}

bool start_driver(const ui::AppWindow& app_window, const std::optional<std::string>& folder, const DriverIo& io)
{
    if (!folder)
        return false;
    const std::filesystem::path dir(*folder);
    if (auto ok = check_command_folder(dir); !ok) {
        write_line(io, fmt::format("[fix-print] command folder refused: {}", ok.error()));
        return false;
    }
    QQuickWindow* window = &app_window.window();
    auto* timer = new QTimer(window);
    timer->setInterval(80);
    DriverTarget target{QPointer<QQuickWindow>(window)};
    QObject::connect(timer, &QTimer::timeout, timer, [dir, target, io] {
        // A folder swapped for someone else's after the start is not read.
        if (check_command_folder(dir))
            driver_step(dir, target, io);
    });
    timer->start();
    return true;
}

} // namespace qm::diag
