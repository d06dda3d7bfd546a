// The bulletin's text: a title, a framed table of the longest calls and a footer, with the host's
// display codes for colour. Pure functions; every line ends with CR LF.
#pragma once

#include <cstdint>
#include <string>

#include "host/last_callers.h"

namespace longstays {

/// The title and the table's top border and headings: seven lines.
std::string BulletinHeader();

/// One table row for `call` at rank `rank` (1 for the longest call).
std::string BulletinRow(std::uint32_t rank, const CallerRecord& call);

/// The table's bottom border, the credit line and the end byte 0x01 (no line end after it).
std::string BulletinFooter();

}  // namespace longstays
