#pragma once
#include <gtest/gtest.h>
#include <qm/fixtures/temp_dir.hpp>

namespace qm::shell::testing {

// The shared per-test folder, failing the test when it cannot be made.
class TempDir : public qm::fixtures::TempDir {
public:
    TempDir() : qm::fixtures::TempDir("qm-shell-test") { EXPECT_FALSE(path().empty()); }
};

}  // namespace qm::shell::testing
