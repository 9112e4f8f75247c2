/*
 * Starts a program as a child process, waits for it to end and returns its exit code with the text
 * captured from two files. The folder helpers give a test an empty place to work in and put files
 * there.
 */
#include "process_harness.hpp"

#include "qm/fixtures/spawn.hpp"
#include "qm/fixtures/read_file.hpp"
#include "qm/fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::pdf_test {
namespace fs = std::filesystem;
using fixtures::slurp;

namespace {

}  // namespace

fs::path fresh_dir(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Under a folder of this process's own, gone at its end: two test runs at
  // once on one machine must not share (and remove) each other's folders.
  static const fixtures::TempDir root{"pdf-tests"};
  fs::path dir = root.path() / (std::string(info->test_suite_name()) + "." + info->name()) / name;
  // Asking twice for one name within a test wipes what the first call's folder held.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void copy_into(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

RunResult run(const fs::path& exe, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        const fs::path& cwd) {
  RunResult r;
  // The capture files sit beside the program, so concurrent runs of one `exe` would share them.
  const fs::path out_file = exe.string() + ".out", err_file = exe.string() + ".err";
  std::vector<std::string> argv{exe.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = qm::fixtures::spawn_with_files(argv, env, out_file, err_file, cwd);
  if (pid < 0) return r;
  int status = 0;
  // A signal can interrupt the wait while the child still runs.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports -1, as a failed spawn does.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out_file);
  r.err = slurp(err_file);
  return r;
}

}  // namespace qm::pdf_test
