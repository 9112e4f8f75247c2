#include "qm/workspace/canvas.hpp"

#include <algorithm>

namespace qm::workspace {

std::string badge_text(int index) {
  const long long n = static_cast<long long>(index) + 1;
  if (index >= 0 && index < 9) return "0" + std::to_string(n);
  return std::to_string(n);
}

float badge_place(float box_percent, float slide_length, float size) {
  const double s = size;
  const double want = static_cast<double>(box_percent) * slide_length / 100.0 - s / 2 - 13;
  return static_cast<float>(std::max(2.0, std::min(static_cast<double>(slide_length) - s - 2, want)));
}

}  // namespace qm::workspace
