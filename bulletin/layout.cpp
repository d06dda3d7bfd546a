#include "bulletin/layout.h"

// Placeholder until the layout lands: the run sequence is complete without it.
namespace longstays {

std::string BulletinHeader() { return {}; }
std::string BulletinRow(std::uint32_t, const CallerRecord&) { return {}; }
std::string BulletinFooter() { return {}; }

}  // namespace longstays
