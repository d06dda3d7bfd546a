// The banner's lines, spelled out as the console shows them.

#include "driver/banner.h"

#include "version.h"

namespace longstays {

// The logo spells LONG STAYS three rows high; its last row is set into the box's top edge, so
// its blanks there are the edge's own dashes.
const std::array<std::string_view, 5>& BannerLines() {
  static constexpr std::array<std::string_view, 5> kLines = {
      "          .   ... ... ...  ... ... ... . . ...   ",
      "          :   : : : : : .  :..  :  :.: :.: :..   ",
      "+---------:..-:.:-:-:-:.:--..:--:--:-:--:--..:--------------------------------+",
      "|      longstays v" LONGSTAYS_SHORT_VERSION
      " - the longest calls of the BBS, as a bulletin           |",
      "+-----------------------------------------------------------------------------+",
  };
  // A version of another length takes or gives its room from the blanks before the right edge.
  static_assert(kLines[3].size() == kLines[2].size(), "the banner's title line is out of its box");
  return kLines;
}

}  // namespace longstays
