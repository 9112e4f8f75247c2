#pragma once
// Shared by the engine benchmarks: our engine library found and loaded as the
// renderer loads it, and `mutool` run with its output dropped.
#include <qm/fixtures/read_file.hpp>
#include <qm/pdf/engine.hpp>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qm::bench {

struct BenchEngine {
  std::filesystem::path library;
  std::shared_ptr<const pdf::LoadedEngine> loaded;
};

// The engine library the renderer would use, loaded and initialised; nothing
// after a message on standard error.
inline std::optional<BenchEngine> load_engine() {
  auto lib = pdf::locate_pdfium_for_render();
  if (!lib) {
    std::fprintf(stderr, "no engine library found\n");
    return std::nullopt;
  }
  auto engine = pdf::load_engine_library(*lib);
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().text.c_str());
    return std::nullopt;
  }
  (*engine)->api.FPDF_InitLibrary();
  return BenchEngine{*lib, *engine};
}

// Runs `args` (the program found on PATH) with standard output and error
// dropped; true when it exits with 0.
inline bool run_quietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  if (!started) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qm::bench
