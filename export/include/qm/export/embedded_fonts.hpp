#pragma once
// The two text faces built into the program: Be Vietnam Pro Regular and Bold,
// the same files the UI registers. Text marks are drawn and measured with them
// in every exported rendering. Plain constant bytes, no Qt, no FreeType.
#include <cstdint>
#include <span>

namespace qm::fonts {

std::span<const std::uint8_t> be_vietnam_pro_regular();
std::span<const std::uint8_t> be_vietnam_pro_bold();

} // namespace qm::fonts
