/*
 * Hands out two font byte arrays as read-only spans that point at the static data without copying
 * it.
 */
#include "qm/export/embedded_fonts.hpp"

#include <cstddef>
#include <cstdint>

namespace qm::fonts {
namespace detail {
// Declared without a bound, so sizeof cannot give the length and a size constant accompanies it.
extern const std::uint8_t be_vietnam_pro_regular_data[];
extern const std::size_t be_vietnam_pro_regular_data_size;
extern const std::uint8_t be_vietnam_pro_bold_data[];
extern const std::size_t be_vietnam_pro_bold_data_size;
} // namespace detail

std::span<const std::uint8_t> be_vietnam_pro_regular() {
    return {detail::be_vietnam_pro_regular_data, detail::be_vietnam_pro_regular_data_size};
}

std::span<const std::uint8_t> be_vietnam_pro_bold() {
    return {detail::be_vietnam_pro_bold_data, detail::be_vietnam_pro_bold_data_size};
}

} // namespace qm::fonts
