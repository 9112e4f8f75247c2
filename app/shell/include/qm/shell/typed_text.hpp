#pragma once
// Text typed into a text or note mark's box and not applied to the mark yet.
#include <cstddef>
#include <string>

namespace qm::shell {

struct TypedText {
    std::size_t slide = 0;
    int mark = -1;  // the mark's id as the UI carries it
    std::string text;
    bool operator==(const TypedText&) const = default;
};

} // namespace qm::shell
