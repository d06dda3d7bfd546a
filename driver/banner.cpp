// The banner's lines, spelled out as the console shows them.

#include "driver/banner.h"

namespace longstays {

// The logo spells LONG STAYS three rows high; its last row is set into the box's top edge, so
// its blanks there are the edge's own dashes.
const std::array<std::string_view, 5>& BannerLines() {
  static constexpr std::array<std::string_view, 5> kLines = {
      "          .   ... ... ...  ... ... ... . . ...   ",
      "          :   : : : : : .  :..  :  :.: :.: :..   ",
      "+---------:..-:.:-:-:-:.:--..:--:--:-:--:--..:--------------------------------+",
      "|      longstays v1.0 - the longest calls of the BBS, as a bulletin           |",
      "+-----------------------------------------------------------------------------+",
  };
  return kLines;
}

}  // namespace longstays
