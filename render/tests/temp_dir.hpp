/*
 * Gives the render tests a temporary folder fixture labelled "render-test".
 */
#pragma once
#include <qm/fixtures/temp_dir.hpp>

namespace qm::render::testing {

class TempDir : public qm::fixtures::TempDir {
public:
    TempDir() : qm::fixtures::TempDir("render-test") {}
};

}  // namespace qm::render::testing
