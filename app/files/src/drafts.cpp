#include "qm/files/drafts.hpp"

#include "qm/core/file_names.hpp"
#include "qm/editor/editor.hpp"
#include "qm/files/rules.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/document_lock.hpp"
#include "qm/platform/folders.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"

#include <QQuickWindow>
#include <QTimer>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qm::files {
namespace {

namespace fs = std::filesystem;

void err_line(const std::string& line)
{
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

std::string lookup(std::string_view id) { return i18n::translation_lookup(i18n::english_ui(), id); }

std::map<std::pair<fs::path, fs::path>, bool>& folder_answers()
{
    static std::map<std::pair<fs::path, fs::path>, bool>& answers = *new std::map<std::pair<fs::path, fs::path>, bool>;
    return answers;
}

// A folder made read-only (or gone) after its answer would take every later
// draft's failure: its documents are asked again.
void forget_folder_answers(const fs::path& folder)
{
    std::erase_if(folder_answers(), [&](const auto& entry) { return entry.first.first == folder; });
}

// Whether a new file can be made in `folder`: a probe file created exclusively,
// never through a link, then removed. Asked once per folder and document, and
// again after a draft failed there.
bool folder_takes_files(const fs::path& folder, const fs::path& document)
{
    auto& answers = folder_answers();
    const auto key = std::pair{folder, document};
    if (auto it = answers.find(key); it != answers.end())
        return it->second;
    const fs::path probe = folder / fmt::format(".qm_probe_{}", ::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool ok = fd >= 0;
    if (ok) {
        ::close(fd);
        ::unlink(probe.c_str());
    }
    answers[key] = ok;
    return ok;
}

bool same_path(const fs::path& a, const fs::path& b)
{
    return a.lexically_normal() == b.lexically_normal();
}

// A crash draft the user put off or failed to restore is moved aside before
// this run writes over or deletes the draft at `draft`.
KeepOutcome keep_crash_draft_before(const fs::path& draft)
{
    auto& st = shell::editor_state();
    if (!st.kept_crash_draft || !same_path(st.kept_crash_draft->draft_path, draft))
        return std::optional<std::string>{};
    auto kept = keep_old_draft(st.kept_crash_draft->document_path);
    if (!kept)
        return kept;
    auto& again = shell::editor_state();
    again.kept_crash_draft.reset();
    // The draft at this path is this run's own from now on: the exit may delete it.
    again.recovery_offered = false;
    return kept;
}

// A project's draft was once named as its PDF's is ("plan.pdfqm.autosave"
// for both "plan.pdfqm" and "plan.pdf"). Such a draft, left by a run that
// ended before the names parted, becomes the project's own when nothing else
// beside it can be its owner; with the PDF there it stays the PDF's, whose
// name it has.
void adopt_draft_of_old_name(const fs::path& given, const fs::path& draft)
{
    const fs::path document = platform::write_target(given);
    const fs::path old = core::draft_beside(document);
    if (old == draft || draft != core::own_draft_beside(document) || platform::names_an_entry(draft))
        return;
    const fs::path folder = document.parent_path();
    const std::string stem = document_stem(document);
    for (const char* other : {".pdf", ".PDF", ".Pdf", ""})
        if (platform::names_an_entry(folder / (stem + other)))
            return;
    struct stat info {};
    if (::lstat(old.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return;
    ::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, draft.c_str(), RENAME_NOREPLACE);
}

void set_status(ui::AppBridge* bridge, const std::string& text)
{
    if (bridge)
        bridge->set_status_text(QString::fromStdString(text));
}

} // namespace

std::atomic<std::uint32_t>& writers_running()
{
    static std::atomic<std::uint32_t>& count = *new std::atomic<std::uint32_t>(0);  // outlives exit
    return count;
}

bool wait_for_writers(std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (writers_running().load() != 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::optional<fs::path> temp_draft_folder()
{
    auto root = platform::state_root();
    if (!root)
        return std::nullopt;
    const auto settings = platform::config().get("QM_SETTINGS");
    auto folder = platform::private_subdir(*root, core::temp_draft_folder_name(settings.value_or("")));
    if (!folder)
        return std::nullopt;
    return *folder;
}

std::optional<fs::path> lock_folder()
{
    auto root = platform::state_root();
    if (!root)
        return std::nullopt;
    auto folder = platform::private_subdir(*root, "Quillmere-locks");
    if (!folder)
        return std::nullopt;
    return *folder;
}

std::optional<fs::path> lock_file_for(const fs::path& draft)
{
    auto folder = lock_folder();
    if (!folder)
        return std::nullopt;
    // One lock per file on disk: two windows on one document, reached by a
    // relative path and a full one or through a link, write the same draft.
    std::error_code ec;
    fs::path key = fs::weakly_canonical(fs::absolute(draft, ec), ec);
    if (ec)
        key = draft;
    return *folder / core::lock_file_name(key);
}

fs::path autosave_path(const fs::path& given)
{
    // A document opened through a link has its draft beside the file the link
    // names: one draft and one lock for it, whichever way it is opened.
    const fs::path document = platform::write_target(given);
    const fs::path candidate = core::own_draft_beside(document);
    const fs::path parent = document.parent_path();
    if (parent.empty())
        return candidate;
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return candidate;
    if (candidate.filename().string().size() < core::max_draft_name_bytes && folder_takes_files(parent, document))
        return candidate;
    if (auto folder = temp_draft_folder())
        return *folder / core::temp_draft_file_name(document);
    return candidate;
}

std::optional<fs::path> current_draft_document()
{
    const auto& st = shell::editor_state();
    return draft_document(st.project_path, st.current_document_path, st.pdf_path);
}

std::optional<fs::path> claim_document_lock()
{
    const auto document = current_draft_document();
    if (!document)
        return std::nullopt;
    const fs::path draft = autosave_path(*document);
    auto& st = shell::editor_state();
    if (st.document_lock && same_path(st.document_lock->draft_path, draft))
        return draft;
    const auto file = lock_file_for(draft);
    if (!file)
        return draft;  // no lock folder: drafts go ahead without a lock
    auto lock = platform::claim_lock(*file);
    if (!lock) {
        if (lock.error() != platform::k_lock_busy)
            return draft;
        shell::editor_state().lock_refused_draft = draft;
        return std::nullopt;
    }
    // The lock held for a previous document goes as the new one is stored.
    auto& now = shell::editor_state();
    now.document_lock = shell::DocumentLockCell{draft, std::move(*lock)};
    if (now.lock_refused_draft && same_path(*now.lock_refused_draft, draft)) {
        now.lock_refused_draft.reset();
        // The window that held the lock ended, and a draft it left (a crash,
        // or a recovery it put off) is not this window's to write over or to
        // delete: it is moved aside before this window drafts there, and an
        // exit before that leaves it for the next start to offer.
        struct stat info {};
        if (::stat(draft.c_str(), &info) == 0 && info.st_size > 0 && !now.kept_crash_draft &&
            !(now.pending_recovery && same_path(now.pending_recovery->draft_path, draft))) {
            now.kept_crash_draft = shell::PendingRecovery{draft, *document};
            now.recovery_offered = true;
        }
    }
    return draft;
}

void check_lock_and_offer_recovery(const exports::WeakMainWindow& window, const fs::path& document)
{
    const fs::path draft = autosave_path(document);
    const bool claimed = claim_document_lock().has_value();
    if (claimed)
        adopt_draft_of_old_name(document, draft);
    if (!claimed) {
        const std::string text = lookup("Đang mở ở cửa sổ khác — không ghi nháp");
        err_line("[M5] " + text);
        QQuickWindow* w = window.window();
        if (auto* bridge = window.bridge(); bridge && w && w->isVisible())
            bridge->set_status_text(QString::fromStdString(text));
        else
            shell::queue_pending_status(text);
        return;
    }
    struct stat info {};
    if (::stat(draft.c_str(), &info) != 0 || info.st_size == 0)
        return;
    auto& st = shell::editor_state();
    st.pending_recovery = shell::PendingRecovery{draft, document};
    st.recovery_offered = true;
    // Offered now: the answer says what becomes of it.
    if (st.kept_crash_draft && same_path(st.kept_crash_draft->draft_path, draft))
        st.kept_crash_draft.reset();
    if (auto* bridge = window.bridge())
        bridge->set_dialog_kind(QStringLiteral("recover"));
}

KeepOutcome keep_old_draft(const fs::path& document)
{
    const fs::path draft = autosave_path(document);
    struct stat info {};
    if (::stat(draft.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::optional<std::string>{};
        err_line(fmt::format("[nháp cũ] không đọc được: {} (os error {})", std::strerror(errno), errno));
        return std::unexpected(lookup("không đọc được nháp"));
    }
    if (info.st_size == 0)
        return std::optional<std::string>{};
    const fs::path folder = draft.parent_path();
    const std::string stem = document_stem(document);
    for (int n = 1; n <= max_old_drafts; ++n) {
        const std::string name = old_draft_name(stem, n);
        const fs::path target = folder / name;
        struct stat there {};
        if (::lstat(target.c_str(), &there) == 0)
            continue;
        // Never over a file that appeared since the look.
        if (::renameat2(AT_FDCWD, draft.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            err_line(fmt::format("[nháp cũ] không cất được: {} (os error {})", std::strerror(errno), errno));
            return std::unexpected(lookup("không cất được nháp cũ"));
        }
        if (same_path(folder, platform::write_target(document).parent_path()))
            return std::optional<std::string>{name};
        err_line(fmt::format("[nháp cũ] {}", target.string()));
        return std::optional<std::string>{lookup("thư mục tạm Quillmere-autosave")};
    }
    return std::unexpected(lookup("quá nhiều nháp cũ cạnh PDF"));
}

KeepOutcome keep_pending_draft(ui::AppBridge* bridge)
{
    auto& st = shell::editor_state();
    if (!st.pending_recovery)
        return std::optional<std::string>{};
    const fs::path document = st.pending_recovery->document_path;
    auto kept = keep_old_draft(document);
    if (!kept)
        return kept;
    auto& again = shell::editor_state();
    again.pending_recovery.reset();
    again.recovery_offered = false;
    if (bridge && bridge->dialog_kind() == QStringLiteral("recover"))
        bridge->set_dialog_kind(QString());
    return kept;
}

void set_current_project_path(std::optional<fs::path> path)
{
    shell::editor_state().project_path = std::move(path);
}

void log_autosave_result(const fs::path& draft, const SaveOutcome& outcome)
{
    err_line(outcome ? fmt::format("[M5] autosave -> {}", draft.string())
                     : fmt::format("[M5] autosave FAILED: {}", outcome.error()));
}

void finish_draft_write(const fs::path& draft, std::uint64_t revision, const std::optional<shell::TypedText>& typed,
                        const SaveOutcome& outcome)
{
    auto& busy = save_busy_flag();
    if (busy.load() > 0)
        busy.fetch_sub(1);
    if (outcome) {
        auto& st = shell::editor_state();
        // At one revision, a later draft holds a later typed text.
        if (!st.draft_revision || *st.draft_revision <= revision) {
            st.draft_revision = revision;
            st.draft_typed = typed;
        }
    } else {
        forget_folder_answers(draft.parent_path());
    }
    log_autosave_result(draft, outcome);
}

namespace {

// The last draft (or save, or deletion of the draft) holds what the window shows.
bool drafted(const SeenDocument& seen)
{
    const auto& st = shell::editor_state();
    return st.history.revision == st.draft_revision.value_or(0) && seen.typed == st.draft_typed;
}

} // namespace

void draft_tick(const DraftContext& ctx)
{
    auto* bridge = ctx.main_window.bridge();
    // Text typed into an open box is drafted as if applied, the box left open
    // and no step made: a crash loses no more of it than of any other edit.
    const SeenDocument seen = seen_document(ctx.main_window);
    const bool dirty = is_dirty(seen);
    {
        const auto& st = shell::editor_state();
        if (st.pending_recovery) {
            // The offered draft stays untouched until the document changes.
            if (drafted(seen) || !dirty)
                return;
            auto kept = keep_pending_draft(bridge);
            if (!kept) {
                set_status(bridge, i18n::tr("Nháp cũ chưa cất được: {}", kept.error()));
                return;
            }
            if (*kept)
                set_status(bridge, i18n::tr("Nháp cũ được giữ lại: {}", **kept));
        }
    }
    const auto draft = claim_document_lock();
    if (!draft)
        return;
    const std::uint64_t revision = shell::editor_state().history.revision;
    if (drafted(seen))
        return;
    if (!dirty || save_busy_flag().load() == 0) {
        // About to delete or write the draft: a crash draft kept for later goes aside first.
        if (auto kept = keep_crash_draft_before(*draft); !kept) {
            set_status(bridge, i18n::tr("Nháp cũ chưa cất được: {}", kept.error()));
            return;
        } else if (*kept) {
            set_status(bridge, i18n::tr("Nháp cũ được giữ lại: {}", **kept));
        }
    }
    if (!dirty) {
        std::error_code ec;
        fs::remove(*draft, ec);
        shell::editor_state().draft_revision = revision;
        shell::editor_state().draft_typed = seen.typed;
        return;
    }
    if (save_busy_flag().load() != 0)
        return;  // the next tick tries again
    if (!bridge)
        return;
    auto job = collect_project_state(*bridge, *draft, seen.project());
    if (!job) {
        log_autosave_result(*draft, std::unexpected(job.error()));
        return;
    }
    // A draft sits beside a PDF that may be its owner's alone: so is the draft.
    job->readers = core::FileReaders::owner_only;
    save_busy_flag().fetch_add(1);
    start_writer_thread(std::move(*job), ctx.writer,
                        [path = *draft, revision, typed = seen.typed](const SaveOutcome& outcome) {
                            finish_draft_write(path, revision, typed, outcome);
                        });
}

bool write_draft_at_end(const DraftContext& ctx, std::chrono::milliseconds wait)
{
    if (!wait_for_writers(wait))
        return is_dirty(seen_document(ctx.main_window));  // still writing: the draft there is kept as it is
    save_busy_flag().store(0);
    draft_tick(ctx);
    if (!wait_for_writers(wait))
        std::fputs("[exit] the last draft was not written in time\n", stderr);
    return is_dirty(seen_document(ctx.main_window));
}

QTimer* start_draft_timer(QObject* parent, std::chrono::milliseconds period, std::function<void()> tick,
                          const platform::Clock& clock, std::chrono::milliseconds poll)
{
    auto* timer = new QTimer(parent);
    timer->setInterval(std::min(poll, period));
    auto schedule = std::make_shared<DraftSchedule>(DraftSchedule{period, clock.now()});
    QObject::connect(timer, &QTimer::timeout, timer, [schedule, tick = std::move(tick), &clock] {
        if (schedule->due(clock.now()) && tick)
            tick();
    });
    timer->start();
    return timer;
}

namespace {

// This window's draft at `draft` goes, unless it is kept for a recovery: one
// on offer or put off, or one another window left (the next start offers it).
// A crash draft kept aside is moved aside first.
void delete_own_draft(const fs::path& draft)
{
    if (shell::editor_state().recovery_offered)
        return;
    if (auto kept = keep_crash_draft_before(draft); !kept)
        return;  // it could not be moved aside: it stays where it is
    std::error_code ec;
    fs::remove(draft, ec);
}

} // namespace

void delete_draft_at_exit(std::chrono::milliseconds wait)
{
    // A draft still being written would land after the delete: wait for it.
    wait_for_writers(wait);
    if (shell::editor_state().recovery_offered)
        return;
    const auto draft = claim_document_lock();
    if (!draft)
        return;
    delete_own_draft(*draft);
}

void leave_document_draft(const std::optional<fs::path>& draft, std::chrono::milliseconds wait)
{
    if (!draft)
        return;  // no document, or another window writes its drafts
    wait_for_writers(wait);
    delete_own_draft(*draft);
    // What kept that draft for a recovery was about the document left: it
    // stays on disk for that document's next start, and the document shown
    // now is offered its own draft, if any, and closes by its own rules.
    auto& st = shell::editor_state();
    if (st.kept_crash_draft && same_path(st.kept_crash_draft->draft_path, *draft)) {
        st.kept_crash_draft.reset();
        st.recovery_offered = false;
    }
}

void answer_recovery(const FilesContext& ctx, const std::string& answer)
{
    auto* bridge = ctx.main_window.bridge();
    if (!bridge)
        return;
    {
        // Text typed into a box since is a change too: a restore would drop it.
        const SeenDocument seen = seen_document(ctx.main_window);
        const auto& st = shell::editor_state();
        const bool changed =
            (st.history.revision != st.draft_revision.value_or(0) || seen.typed) && is_dirty(seen);
        if (answer == "save" && changed) {
            // The user already works on the document: the draft is kept aside, nothing is restored.
            auto kept = keep_pending_draft(bridge);
            if (!kept)
                set_status(bridge, i18n::tr("Nháp cũ chưa cất được: {}", kept.error()));
            else if (!*kept)
                set_status(bridge, std::string());
            else if ((*kept)->ends_with(".pdfqm"))
                set_status(bridge, lookup("Đang sửa dở — nháp cũ cất cạnh PDF"));
            else
                set_status(bridge, lookup("Đang sửa dở — nháp cũ ở thư mục tạm"));
            return;
        }
    }
    bridge->set_dialog_kind(QString());
    auto& st = shell::editor_state();
    st.recovery_offered = answer == "cancel";
    auto pending = std::move(st.pending_recovery);
    st.pending_recovery.reset();
    if (!pending)
        return;
    if (answer == "discard") {
        std::error_code ec;
        fs::remove(pending->draft_path, ec);
        return;
    }
    if (answer != "save") {
        // Put off: the draft stays on disk for the next start and is moved
        // aside before this run drafts over it.
        shell::editor_state().kept_crash_draft = std::move(pending);
        return;
    }
    QQuickWindow* window = ctx.main_window.window();
    auto ui = window ? results::ui_target(QPointer<QQuickWindow>(window)) : std::nullopt;
    std::expected<void, std::string> loaded =
        ui ? load_project_into_ui(*ui, *editor::editor(), pending->draft_path)
           : std::expected<void, std::string>(std::unexpected(std::string("no window")));
    bridge = ctx.main_window.bridge();
    if (!loaded) {
        shell::editor_state().kept_crash_draft = std::move(pending);
        if (bridge)
            bridge->set_status_text(
                QString::fromStdString(i18n::tr("Khôi phục thất bại: {}", open_error_text(loaded.error()))));
        return;
    }
    set_current_project_path(pending->document_path);
    auto& after = shell::editor_state();
    after.history.revision = 1;  // counts as changed until saved
    clear_saved_slides();
    if (bridge)
        bridge->set_status_text(QString::fromStdString(lookup("Đã khôi phục bản nháp — nhớ Lưu dự án")));
}

} // namespace qm::files
