// One diagnostic line on standard error, written with a single call so lines
// of different threads do not interleave.
#pragma once

#include <string_view>

namespace qm::pdf::detail {

void write_diag(std::string_view line);

}  // namespace qm::pdf::detail
