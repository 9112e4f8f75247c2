#pragma once
// Helpers for the page buffer tests: folders, images, tile files in memory,
// running the worker as a process.
#include "qm/buf/encode.hpp"
#include "qm/buf/format.hpp"
#include "qm/platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace qm::buf::testing_support {

namespace fs = std::filesystem;

// build/bin, where the workers, the exec helper and the engine library are.
inline fs::path bin_dir() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin"; }

inline fs::path fresh_dir() {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = fs::temp_directory_path() / "buf-tests" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline fs::path write_bytes(const fs::path& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty view may have no data pointer, which fwrite must not be given.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}
inline fs::path write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    return write_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// An opaque RGBA image whose every pixel tells its place: R = x, G = y,
// B = x + y (each mod 256), so a pixel out of place shows.
inline std::vector<std::uint8_t> position_image(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = &px[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x + y);
            p[3] = 255;
        }
    return px;
}

// Opaque random pixels (fixed seed).
inline std::vector<std::uint8_t> noise_image(std::uint32_t w, std::uint32_t h, unsigned seed = 5) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(rng());
    return px;
}

// A complete tile file of an RGBA image, encoded as the worker encodes.
inline std::vector<std::uint8_t> tile_file_of(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h,
                                              float w_pt = 100, float h_pt = 100) {
    EncodeSettings s;
    auto results = encode_page_tiles(rgba.data(), std::size_t{w} * 4, w, h, tiles_for(w), tiles_for(w) * tiles_for(h), s);
    TileFile file{w, h, w_pt, h_pt, {}};
    for (auto& r : results) {
        EXPECT_TRUE(r.encoded);
        file.tiles.push_back(std::move(r.payload));
    }
    return assemble_tile_file(file);
}

inline std::string read_fd_all(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

struct RunResult {
    platform::ExitStatus status;
    std::string out;
    std::string err;
};

// Runs `program` with these arguments, this input (then closed) and these
// environment values added to ours.
inline RunResult run_program(const fs::path& program, const std::vector<std::string>& args,
                             const std::string& input = {}, const std::map<std::string, std::string>& env = {}) {
    platform::SpawnOptions o;
    o.program = program;
    o.args = args;
    o.environment = std::vector<std::string>{};
    for (char** e = environ; *e; ++e) o.environment->push_back(*e);
    o.env_add = env;
    o.stdin_mode = o.stdout_mode = o.stderr_mode = platform::Stdio::pipe;
    RunResult r;
    auto child = platform::spawn_process(o);
    EXPECT_TRUE(child.has_value()) << (child ? "" : child.error());
    if (!child) return r;
    platform::UniqueFd in = child->take_stdin();
    std::thread writer([&] {
        (void)platform::write_all(in.get(), input);
        in.reset();
    });
    std::thread err_reader([&] { r.err = read_fd_all(child->stderr_fd()); });
    r.out = read_fd_all(child->stdout_fd());
    writer.join();
    err_reader.join();
    r.status = child->wait();
    return r;
}

} // namespace qm::buf::testing_support
