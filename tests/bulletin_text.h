// Reading a bulletin as the host shows it, for the tests of its layout and of its writing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace longstays::testing {

/// The bytes of a bulletin's parts: the seven header lines with their line ends; the bottom
/// border, the credit line and the end byte; the two together, a bulletin without rows; one row.
inline constexpr std::size_t kHeaderSize = 668;
inline constexpr std::size_t kFooterSize = 185;
inline constexpr std::size_t kEmptyBulletinSize = kHeaderSize + kFooterSize;  // 853
inline constexpr std::size_t kRowSize = 141;

/// What a caller sees: the text without the host's display codes, read as the viewer reads them
/// (preview/display_codes.h), up to the end byte.
std::string Visible(std::string_view text);

/// The lines of `text`, each without its CR LF; what follows the last CR LF comes last.
std::vector<std::string> Lines(const std::string& text);

}  // namespace longstays::testing
