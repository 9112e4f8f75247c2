// Runs a program with a chosen environment and collects what it writes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm::pdf_test {

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

RunResult run(const std::filesystem::path& exe, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env, const std::filesystem::path& cwd = {});

// A fresh empty folder under the test's temporary folder.
std::filesystem::path fresh_dir(const std::string& name);

// Copies a file, keeping it executable.
void copy_into(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qm::pdf_test
