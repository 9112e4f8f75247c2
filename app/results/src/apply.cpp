/*
 * Carries results from the render service to the UI thread and writes them into the window and
 * ResultsState. The callbacks turn raw pixels into a QImage where they are called, then queue the
 * item on the application's event loop; apply_render_event checks thread and window there and
 * dispatches on the event's type. An opened document sets the current generation, and later
 * pictures and page sizes are matched against it, so answers for a replaced document are dropped.
 * Status texts for a failed open come from looking at the file itself.
 */
#include "qm/results/apply.hpp"

#include "qm/i18n/tr.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/render/policy.hpp"
#include "qm/results/page_rows.hpp"
#include "qm/results/page_size_label.hpp"
#include "qm/results/pixels.hpp"
#include "qm/results/sources_ui.hpp"
#include "qm/results/thumb_memory.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slow_turns.hpp"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fmt/format.h>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::results {

namespace {

using Instant = std::chrono::steady_clock::time_point;

constexpr double slow_handler_ms = 8.0;
constexpr double slow_image_ms = 4.0;
// Read from the head of the file and again from its tail, so what lies between the two windows of
// a larger file is not searched.
constexpr std::size_t sniff_bytes = 16384;
// An encrypted PDF names its encryption dictionary with this key in the trailer, which sits at the
// end of the file, or near the start in a linearized one.
constexpr std::string_view encrypt_marker = "/Encrypt";

std::string key_hex(render::RenderKey key) { return fmt::format("{:#x}", key); }

// Tells the slow-turn log which event took the time. Events without a picture share the last
// label.
std::string handler_label(const render::RenderEvent& event, const QImage& image)
{
    if (const auto* r = std::get_if<render::event::RegionImage>(&event))
        return fmt::format("region p{} {}x{} tok={}", r->page, image.width(), image.height(), key_hex(r->key));
    if (const auto* p = std::get_if<render::event::PageImage>(&event))
        return fmt::format("done p{} {}x{} tok={}", p->page, image.width(), image.height(), key_hex(p->key));
    return "opened";
}

// Reads at most `size` bytes at `offset` in one call; what it got, or nothing.
std::string read_once(int fd, std::size_t size, off_t offset)
{
    std::string buf(size, '\0');
    ssize_t n;
    do {
        // pread takes its own offset, so the head and tail reads do not depend on each other. Only
        // an interrupted call is repeated; a short read is accepted.
        n = ::pread(fd, buf.data(), size, offset);
    } while (n < 0 && errno == EINTR);
    // An error (-1) and the end of the file (0) both become an empty string, in which the marker
    // search finds nothing.
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buf;
}

// Any failure to open, stat or read counts as "not encrypted", which lets open_failure_status go
// on to its next guess.
bool names_encryption(const std::string& path)
{
    // Non-blocking, no controlling terminal: a FIFO or device named by the
    // path must not stall the UI thread. Only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool found = false;
    // Checked on the open descriptor, not on the path, so the type tested is that of the file then
    // read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size > 0 ? st.st_size : 0);
        found = read_once(fd, sniff_bytes, 0).find(encrypt_marker) != std::string::npos;
        if (!found) {
            // For 20000 bytes the tail starts at 3616 and overlaps the head; for 16384 or fewer it
            // starts at 0 and reads the same bytes again.
            const off_t tail = size > sniff_bytes ? static_cast<off_t>(size - sniff_bytes) : 0;
            found = read_once(fd, sniff_bytes, tail).find(encrypt_marker) != std::string::npos;
        }
    }
    ::close(fd);
    return found;
}

// Nothing at all at the path (a dangling link counts as nothing).
bool names_nothing(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a dangling one gives ENOENT; ENOTDIR means the path runs through
    // something that is no directory. Other errors, such as a denied directory, do not prove the
    // file absent and give false.
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void set_page_aspects(const UiTarget& ui, std::span<const render::PageSize> sizes)
{
    ui.bridge->page_aspects()->take_values(page_aspect_values(sizes));
}

void apply_buffer_unavailable(const UiTarget& ui, const ResultsState& state, const render::event::BufferUnavailable& e)
{
    state.write(fmt::format("[render] bộ đệm ảnh: {}", e.message));
    ui.bridge->set_status_text(QString::fromStdString(buffer_report_status(e.unloadable_page, ui.bridge->page_count())));
}

// Runs in a fixed order: the generation first, then title and path, then page count and sizes, and
// the rows last, because building them consumes the document.
void apply_opened(const UiTarget& ui, ResultsState& state, render::event::OpenedDocument& doc)
{
    auto& bridge = *ui.bridge;
    auto& editor = shell::editor_state();
    state.current_generation = doc.generation;
    // Scheduled on each successful open, unlike the probe below, which the flag limits to the
    // first.
    schedule_batch_export(state);
    // exchange returns the old value, so only the first open to get here sees false.
    if (!state.first_open_done.exchange(true)) {
        const auto& batch = state.batch;
        if (batch.probe_configured && batch.probe_configured() && batch.single_shot && batch.probe_runner)
            batch.single_shot(std::chrono::seconds(12), batch.probe_runner);
    }
    state.write(fmt::format("[perf] t+{}ms doc opened: {} pages (open={}ms)", state.ms_since_start(), doc.page_count,
                            doc.open_ms));

    std::string title;
    const bool titled = editor.pending_document_title.has_value();
    if (titled) {
        // Used once: the title is taken and the slot cleared, or the next document would inherit
        // it.
        title = std::move(*editor.pending_document_title);
        editor.pending_document_title.reset();
    } else {
        title = pdf::source_display_name(doc.path);
    }
    editor.document_title = title;
    editor.pdf_path = doc.path;
    // The file the service read: what the window shows, whatever is under the name now.
    editor.source_held = doc.held ? doc.held : platform::HeldFile::open(doc.path);
    // The open succeeded, so the callback meant for its failure is dropped; left set, a later
    // failed open would run it.
    editor.restore_after_failed_open = nullptr;
    bridge.set_file_status(QString::fromStdString(title));
    // The service counts in 32 unsigned bits and the bridge in int: a larger count is clamped to
    // INT32_MAX instead of turning negative.
    bridge.set_page_count(static_cast<int>(std::min<std::uint32_t>(doc.page_count, INT32_MAX)));
    mark_used_source_pages(ui, state);
    store_page_sizes(ui, doc.page_sizes);
    set_page_aspects(ui, doc.page_sizes);
    // One source with no list: named as the document is. A project's PDF opens
    // from a temporary copy, whose file name means nothing to the user.
    if (!pdf::sources_get())
        pdf::sources_set(
            std::vector<pdf::PdfSource>{{titled ? title : pdf::source_display_name(doc.path), doc.page_count}});
    build_source_rows(ui);
    // Copied now because doc is moved away on the next line and the count is still needed after
    // it.
    const std::uint32_t page_count = doc.page_count;
    build_pdf_page_rows(ui, state, std::move(doc));
    // An empty strip alone would leave the user guessing why nothing shows.
    if (page_count == 0)
        bridge.set_status_text(QString::fromStdString(i18n::tr("PDF không có trang nào")));
    // Comes after the page count and aspects are set, since handle_request_all_thumbnails and its
    // walk read both from the bridge.
    Q_EMIT bridge.request_thumbnails();
}

// Leaves current_generation as it is, so pictures of the document opened before still pass the
// generation check.
void apply_open_failed(const UiTarget& ui, const ResultsState& state, const std::string& error)
{
    state.write(fmt::format("[render] open failed: {}", error));
    const auto& requested = shell::editor_state().requested_open_path;
    const auto status = open_failure_status(requested);
    ui.bridge->set_file_status(QString::fromStdString(status));
    // A path that names nothing is not a damaged file: say so, with the path.
    if (requested && status == "open failed — missing")
        ui.bridge->set_status_text(QString::fromStdString(missing_file_text(*requested)));
    // The callback is taken out before it runs, so it runs once, and a new one that it might set
    // is not wiped afterwards.
    if (auto restore = std::exchange(shell::editor_state().restore_after_failed_open, {}))
        restore();
}

void apply_page_sizes(const UiTarget& ui, const ResultsState& state, const render::event::PageSizes& e)
{
    // Aspects are looked up by page number, so a list of another length is refused along with one
    // from another document. The max keeps a negative count from becoming a huge size_t.
    if (e.generation != state.current_generation ||
        e.page_sizes.size() != static_cast<std::size_t>(std::max(ui.bridge->page_count(), 0)))
        return;
    store_page_sizes(ui, e.page_sizes);
    state.write(fmt::format("[perf] t+{}ms khổ thật {} trang (nhiều khổ)", state.ms_since_start(), e.page_sizes.size()));
    set_page_aspects(ui, e.page_sizes);
}

void apply_page_image(const UiTarget& ui, ResultsState& state, const render::event::PageImage& e, QImage pixels,
                      Instant t1)
{
    // Tested before the route is read, so thumbnails, previews and slide pictures of a replaced
    // document are dropped alike.
    if (e.generation != state.current_generation) {
        state.write(fmt::format("[render] bỏ kết quả thế hệ cũ (token {}, gen {})", key_hex(e.key), e.generation));
        return;
    }
    const Instant convert = state.clock->now();
    QImage image = std::move(pixels);  // already displayable: wrapping only
    const double convert_ms = state.ms_between(convert);
    if (convert_ms > slow_image_ms)
        state.write(fmt::format("[viewer] dựng ảnh {:.1f}ms ({}x{})", convert_ms, image.width(), image.height()));

    // The key's high part, read as signed, names the receiver: 0xFFFFFFFF becomes -1 and goes to
    // the thumbnails, 0xFFFFFFFE becomes -2 and goes to the preview, and any other value belongs
    // to a slide item.
    const auto route = static_cast<std::int32_t>(render::key_high(e.key));
    if (route == -1) {
        apply_thumbnail(ui, state, e.page, image);
        // A picture the rows did not keep is freed off this thread.
        release_off_ui(std::move(image));
    } else if (route == -2) {
        const std::uint32_t seq = render::key_low(e.key);
        // The low part is the request's number: with preview_page_seq at 7, an answer numbered 6
        // is dropped.
        if (seq != state.preview_page_seq)
            return;
        // The log write is timed by itself, so that its cost is not mistaken for that of setting
        // the picture.
        const Instant line = state.clock->now();
        state.write(fmt::format("[viewer] t={}ms set_img {}x{} seq={}", state.ms_since_start(), image.width(),
                                image.height(), seq));
        state.write(fmt::format("[viewer] log {:.1f}ms", state.ms_between(line)));
        const Instant set = state.clock->now();
        ui.bridge->set_preview_image(image);
        state.write(fmt::format("[viewer] set_viewer_img {:.1f}ms", state.ms_between(set)));
        state.write(fmt::format("[viewer] handler +{:.1f}ms (trước drop)", state.ms_between(t1)));
    } else {
        apply_slide_item_image(state, e.key, e.page, std::move(image));
    }
}

void apply_region_image(const UiTarget& ui, const ResultsState& state, const render::event::RegionImage& e,
                        QImage image)
{
    auto& bridge = *ui.bridge;
    // A region is shown only while it still fits: same document, same request number, preview open
    // and on the same page. The negative test must precede the cast, which would turn -1 into
    // 4294967295.
    if (e.generation != state.current_generation || render::key_low(e.key) != state.preview_region_seq ||
        !bridge.page_preview_open() || bridge.preview_page() < 0 ||
        static_cast<std::uint32_t>(bridge.preview_page()) != e.page)
        return;
    bridge.set_preview_region_x(e.x0);
    bridge.set_preview_region_y(e.y0);
    bridge.set_preview_region_w(static_cast<double>(e.x1 - e.x0));
    bridge.set_preview_region_h(static_cast<double>(e.y1 - e.y0));
    bridge.set_preview_region_image(image);
    state.write(fmt::format("[viewer] vùng {} {}x{} t={}ms", e.from_pdf == 1 ? "src-pdf" : "tile", image.width(),
                            image.height(), state.ms_since_start()));
}

} // namespace

// Builds the QImage on the calling thread, so the UI turn only has to move it. The event is moved
// into the item first, which is why the pixels are then taken from item.event. Other events keep a
// null image.
PostedItem make_posted_item(render::RenderEvent event, CallbackContext context)
{
    PostedItem item{std::move(event), QImage(), std::move(context)};
    if (auto* p = std::get_if<render::event::PageImage>(&item.event))
        item.image = image_from_pixels(std::move(p->image.pixels), p->image.width, p->image.height);
    else if (auto* r = std::get_if<render::event::RegionImage>(&item.event))
        item.image = image_from_pixels(std::move(r->pixels), r->width, r->height);
    return item;
}

render::EventCallback render_callback(CallbackContext context)
{
    return [context = std::move(context)](render::RenderEvent event) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;  // no event loop yet: the event is lost
        // The capture is evaluated here, on the calling thread; only the body runs in the event
        // loop. The queued connection defers it even when the caller is already on that thread, so
        // an event is never applied inside the call that reports it.
        QMetaObject::invokeMethod(
            app, [item = make_posted_item(std::move(event), context)]() mutable { apply_render_event(std::move(item)); },
            Qt::QueuedConnection);
    };
}

// Posts one call for the whole batch, where render_callback posts one for each event.
std::function<void(std::vector<render::RenderEvent>)> render_callback_together(CallbackContext context)
{
    return [context = std::move(context)](std::vector<render::RenderEvent> events) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;  // no event loop yet: the events are lost
        std::vector<PostedItem> items;
        items.reserve(events.size());
        for (auto& event : events)
            items.push_back(make_posted_item(std::move(event), context));
        QMetaObject::invokeMethod(
            app,
            [items = std::move(items)]() mutable {
                // Applied in the order given, within one turn of the event loop.
                for (auto& item : items)
                    apply_render_event(std::move(item));
            },
            Qt::QueuedConnection);
    };
}

void apply_render_event(PostedItem item)
{
    auto& ctx = item.context;
    // The context names the thread that started rendering. On another thread, or without a state,
    // the event is dropped before anything is touched.
    if (!ctx.state || QThread::currentThread() != ctx.ui_thread)
        return;
    // The window is held by a weak pointer that Qt clears when the window is destroyed, so a late
    // event may find no target.
    const auto ui = ui_target(ctx.window);
    if (!ui)
        return;
    ResultsState& state = *ctx.state;
    const Instant t1 = state.clock->now();
    const ui::TurnStopwatch turn;
    // Made before the visit, which may move the picture away; afterwards its width and height
    // could read 0.
    const std::string label = handler_label(item.event, item.image);

    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, render::event::BufferUnavailable>) {
                apply_buffer_unavailable(*ui, state, e);
            } else if constexpr (std::is_same_v<E, render::event::DocumentOpened>) {
                if (e.result)
                    apply_opened(*ui, state, *e.result);
                else
                    apply_open_failed(*ui, state, e.result.error());
            } else if constexpr (std::is_same_v<E, render::event::PageSizes>) {
                apply_page_sizes(*ui, state, e);
            } else if constexpr (std::is_same_v<E, render::event::PageImage>) {
                apply_page_image(*ui, state, e, std::move(item.image), t1);
            } else if constexpr (std::is_same_v<E, render::event::RegionImage>) {
                apply_region_image(*ui, state, e, std::move(item.image));
            }
        },
        item.event);

    // With the test setting on, only the CPU time of this thread counts, so waiting behind other
    // processes does not show as a slow turn. Otherwise it is the time on the state's clock since
    // t1.
    const double took = ui::turn_time() == ui::TurnTime::thread_cpu
                            ? std::chrono::duration<double, std::milli>(turn.elapsed()).count()
                            : state.ms_between(t1);
    if (took > slow_handler_ms)
        state.write(fmt::format("[ui-slow] t={}ms dur={:.1f}ms {}", state.ms_since_start(), took, label));
}

std::string missing_file_text(const std::string& path)
{
    return i18n::tr("Không mở được {}: tệp không tồn tại", path);
}

std::string buffer_report_status(std::optional<std::uint32_t> unloadable_page, int page_count)
{
    if (!unloadable_page)
        return i18n::tr("Bộ đệm ảnh trang không dùng được — đang dựng trực tiếp, sẽ chậm hơn");
    // Pages count from 0 inside and from 1 for the user. Widening before the addition keeps page
    // 4294967295 from showing as 0.
    const std::uint64_t shown = std::uint64_t{*unloadable_page} + 1;
    // Page 5 of a 5-page file is past the end and is reported as missing page 6; page 4 is within
    // it and is reported as undrawable. A negative count skips this test.
    if (page_count >= 0 && *unloadable_page >= static_cast<std::uint32_t>(page_count))
    {
        // English needs the singular for a one-page file; Vietnamese reads the same either way.
        if (page_count == 1)
            return i18n::tr("Thiếu trang PDF {}: tệp chỉ có 1 trang", shown);
        return i18n::tr("Thiếu trang PDF {}: tệp chỉ có {} trang", shown, page_count);
    }
    return i18n::tr("Không vẽ được trang PDF {}: trang có thể bị hỏng", shown);
}

// Judges by the file as it is now, after the failure, and tries the password case first.
// apply_open_failed compares the result with the "missing" text, so the two places must change
// together.
std::string open_failure_status(const std::optional<std::string>& requested_path)
{
    if (requested_path && names_encryption(*requested_path))
        return "open failed — password";
    if (requested_path && names_nothing(*requested_path))
        return "open failed — missing";
    return "open failed — see console";
}

void store_page_sizes(const UiTarget& ui, std::span<const render::PageSize> sizes)
{
    // Emptied first because apply_page_sizes stores a second list for the same document, which
    // must replace the first and not follow it.
    auto& cell = shell::editor_state().page_sizes;
    cell.clear();
    cell.reserve(sizes.size());
    for (const auto& [w, h] : sizes)
        cell.push_back({w, h});
    ui.bridge->set_page_size_label(QString::fromStdString(page_size_label(sizes)));
}

// Keeps the order of the sizes, so index n is page n; send_thumbnail_requests relies on that.
std::vector<QVariant> page_aspect_values(std::span<const render::PageSize> sizes)
{
    std::vector<QVariant> out;
    out.reserve(sizes.size());
    for (const render::PageSize& size : sizes)
        out.emplace_back(render::page_size_aspect(size));
    return out;
}

} // namespace qm::results
