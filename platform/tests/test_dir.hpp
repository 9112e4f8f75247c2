#pragma once
// A fresh folder per test under the sandbox TMPDIR, removed afterwards.
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace qm::platform::testing_support {

inline std::filesystem::path fresh_dir() {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = std::filesystem::temp_directory_path() / "platform-tests" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace qm::platform::testing_support
