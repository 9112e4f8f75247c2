#pragma once
// A page buffer manager with a recording event sink and log, a channel in
// place of the render thread, a manual clock and a scriptable stand-in worker.
#include "qm/buf/format.hpp"
#include "qm/buf/manager.hpp"
#include "qm/platform/config.hpp"
#include "qm/render/page_render.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <mutex>

#include <sys/stat.h>

namespace qm::buf::testing_support {

using namespace std::chrono_literals;

// Only a guard against a hang; nothing depends on how long anything takes.
inline constexpr auto k_guard = std::chrono::seconds(120);

// The stand-in worker: answers "B p l" by copying SRC/pNNNNN_l.tw into the
// tile folder (after SRC/pNNNNN_l.hold is gone), unless SRC holds pNNNNN_l.err (its text as the ERR message),
// .hang (no answer), .crash (exit), .long (a 70 KiB line); answers "R" by
// copying SRC/region.raw, else "RG s err ...". It logs its pid and commands.
inline fs::path write_fake_worker(const fs::path& dir, const fs::path& src) {
    auto p = dir / "fake-worker";
    std::ofstream out(p);
    out << "#!/bin/sh\n"
        << "SRC='" << src.string() << "'\n"
        << "FOLDER=\"$3\"\n"
        << "echo $$ >> \"$SRC/pids\"\n"
        << "while IFS= read -r line; do\n"
        << "  echo \"$line\" >> \"$SRC/commands\"\n"
        << "  set -- $line\n"
        << "  case \"$1\" in\n"
        << "  B) name=$(printf 'p%05d_%d' \"$2\" \"$3\")\n"
        << "     while [ -f \"$SRC/$name.hold\" ]; do sleep 0.02; done\n"
        << "     if [ -f \"$SRC/$name.crash\" ]; then exit 3; fi\n"
        << "     if [ -f \"$SRC/$name.hang\" ]; then continue; fi\n"
        << "     if [ -f \"$SRC/$name.long\" ]; then head -c 71680 /dev/zero | tr '\\0' 'x'; echo; continue; fi\n"
        << "     if [ -f \"$SRC/$name.err\" ]; then echo \"ERR $2 $3 $(cat \"$SRC/$name.err\")\"; continue; fi\n"
        << "     if [ ! -f \"$SRC/$name.tw\" ]; then echo \"ERR $2 $3 không nạp được trang\"; continue; fi\n"
        << "     cp \"$SRC/$name.tw\" \"$FOLDER/$name.tmp\" && mv \"$FOLDER/$name.tmp\" \"$FOLDER/$name.tw\"\n"
        << "     size=$(wc -c < \"$FOLDER/$name.tw\")\n"
        << "     echo \"OK $2 $3 $size 1 2 0 1\" ;;\n"
        << "  R) if [ -f \"$SRC/region.raw\" ]; then cp \"$SRC/region.raw\" \"$FOLDER/r$2.raw\"; echo \"RG $2 ok\";\n"
        << "     else echo \"RG $2 err vùng ngoài giới hạn\"; fi ;;\n"
        << "  Q) exit 0 ;;\n"
        << "  esac\n"
        << "done\n";
    out.close();
    ::chmod(p.c_str(), 0755);
    return p;
}

inline std::vector<std::string> read_lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Threads of this process with this name.
inline int threads_named(const std::string& name) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(e.path() / "comm");
        std::string comm;
        std::getline(in, comm);
        if (comm == name) ++n;
    }
    return n;
}

// Children of this process that still exist (zombies included).
inline int child_processes() {
    int n = 0;
    const std::string me = std::to_string(::getpid());
    for (const auto& e : fs::directory_iterator("/proc")) {
        const auto name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == me) ++n;
    }
    return n;
}

inline char process_state(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

using Env = std::map<std::string, std::string>;

// Waits until the process is stopped (or no longer stopped); signals arrive
// a moment after they are sent.
inline bool wait_state(int pid, bool stopped) {
    for (int i = 0; i < 12000; ++i) {
        if ((process_state(pid) == 'T') == stopped) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class ManagerHarness {
public:
    explicit ManagerHarness(std::map<std::string, std::string> env = {}) : dir(fresh_dir()) {
        src = dir / "src";
        fs::create_directories(src);
        env.try_emplace("QM_BUF_ROOT", (dir / "root").string());
        env.try_emplace("QM_BUF_EXE", write_fake_worker(dir, src).string());
        config = std::make_shared<platform::Config>(platform::Config::from_map(env));
        pdf = (dir / "doc.pdf").string();
        write_bytes(pdf, std::string("%PDF-1.4 stand-in"));
    }
    ~ManagerHarness() { stop(); }

    void start() {
        PageBufferOptions o;
        o.config = config;
        o.clock = clock;
        o.clock_poll = 2ms;
        o.executable = bin_dir() / "quillmere";
        o.log = [this](std::string_view line) {
            std::lock_guard g(m);
            lines.emplace_back(line);
            cv.notify_all();
        };
        o.after_turn = [this](const ManagerSnapshot& s) {
            std::unique_lock g(m);
            last = s;
            held = gate_closed;
            cv.notify_all();
            // While the gate is closed the manager reads nothing, so what is sent meanwhile arrives together.
            cv.wait(g, [this] { return !gate_closed; });
            held = false;
        };
        auto [tx, rx] = render::make_channel<render::RenderRequest>();
        direct_rx = std::move(rx);
        sender = start_page_buffer_with(
            o,
            [this](render::RenderEvent e) {
                std::lock_guard g(m);
                events.push_back(std::move(e));
                cv.notify_all();
            },
            tx);
        ASSERT_TRUE(sender);
    }
    void stop() {
        release();
        sender.reset();
        stop_page_buffer();
    }

    void send(render::BufferRequest r) { ASSERT_TRUE(sender->send(std::move(r))); }
    void set_document(std::uint64_t sig = 0xABCDEF) { send(render::buffer::SetDocument{sig, pdf}); }
    void page(std::uint32_t page, std::uint32_t w, std::uint32_t h, render::RenderKey key, std::uint64_t gen = 1) {
        send(render::buffer::PageImage{page, w, h, key, gen});
    }

    // Stops the manager at the end of its next turn (a request for `key` makes
    // that turn); true once it is held there.
    bool hold_after(render::RenderKey key) {
        {
            std::lock_guard g(m);
            gate_closed = true;
        }
        page(0, 64, 1000, key);
        return wait([this](auto&, auto&, auto&) { return held; });
    }
    void release() {
        std::lock_guard g(m);
        gate_closed = false;
        cv.notify_all();
    }

    // Waits for pred(snapshot, events, lines), under the harness lock.
    template <class P>
    bool wait(P pred) {
        std::unique_lock g(m);
        return cv.wait_for(g, k_guard, [&] { return pred(last, events, lines); });
    }
    bool wait_turn(std::function<bool(const ManagerSnapshot&)> pred) {
        return wait([&](const ManagerSnapshot& s, auto&, auto&) { return pred(s); });
    }
    bool wait_line(const std::string& part) {
        return wait([&](auto&, auto&, const std::vector<std::string>& ls) {
            for (const auto& l : ls)
                if (l.find(part) != std::string::npos) return true;
            return false;
        });
    }
    int count_lines(const std::string& part) {
        std::lock_guard g(m);
        int n = 0;
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }
    template <class T>
    std::vector<T> all() {
        std::lock_guard g(m);
        std::vector<T> out;
        for (const auto& e : events)
            if (auto* t = std::get_if<T>(&e)) out.push_back(*t);
        return out;
    }
    template <class T>
    bool wait_count(std::size_t n) {
        return wait([&](auto&, const std::vector<render::RenderEvent>& es, auto&) {
            std::size_t k = 0;
            for (const auto& e : es)
                if (std::holds_alternative<T>(e)) ++k;
            return k >= n;
        });
    }
    ManagerSnapshot snapshot() {
        std::lock_guard g(m);
        return last;
    }
    // The next direct render handed to the render thread.
    std::optional<render::request::DirectPageImage> next_direct() {
        auto r = direct_rx.receive_for(k_guard);
        if (!r) return std::nullopt;
        auto* d = std::get_if<render::request::DirectPageImage>(&*r);
        return d ? std::optional(*d) : std::nullopt;
    }
    bool no_direct_queued() { return !direct_rx.try_receive().has_value(); }

    fs::path tile_folder() {
        auto d = buffered_document();
        return d ? d->tile_folder : fs::path();
    }
    // A level file of the stand-in worker's source.
    void put_level(std::uint32_t page, std::uint8_t level, std::uint32_t w, std::uint32_t h, unsigned seed = 5) {
        write_bytes(src / tile_file_name(page, level), tile_file_of(noise_image(w, h, seed), w, h));
    }
    void mark(std::uint32_t page, std::uint8_t level, const std::string& what, const std::string& text = {}) {
        auto name = tile_file_name(page, level);
        name = name.substr(0, name.size() - 3) + "." + what;
        write_bytes(src / name, text);
    }
    std::vector<std::string> commands() { return read_lines(src / "commands"); }

    fs::path dir;
    fs::path src;
    std::string pdf;
    std::shared_ptr<platform::Config> config;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::optional<render::Sender<render::BufferRequest>> sender;
    render::Receiver<render::RenderRequest> direct_rx;

    std::mutex m;
    std::condition_variable cv;
    std::vector<render::RenderEvent> events;
    std::vector<std::string> lines;
    ManagerSnapshot last;
    bool gate_closed = false;
    bool held = false;
};

} // namespace qm::buf::testing_support
