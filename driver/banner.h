// The banner shown at the start of every run: a block-letter logo in a titled box, 79 columns.
#pragma once

#include <array>
#include <string_view>

namespace longstays {

/// The banner's five lines, without line ends.
const std::array<std::string_view, 5>& BannerLines();

}  // namespace longstays
