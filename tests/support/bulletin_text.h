// Reading a bulletin as the host shows it, for the tests of its layout and of its writing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace longstays::test {

/// The bytes of a bulletin's parts: the seven header lines with their line ends; the bottom
/// border, the credit line and the end byte; the two together, a bulletin without rows; one row.
inline constexpr std::size_t kHeaderSize = 668;
inline constexpr std::size_t kFooterSize = 185;
inline constexpr std::size_t kEmptyBulletinSize = kHeaderSize + kFooterSize;  // 853
inline constexpr std::size_t kRowSize = 141;

/// The bulletin's header as every run writes it: the title art and the table's top border and
/// headings.
inline const std::string kBulletinHeader =
    "@X07@CLS@     _                                     _                              \r\n"
    "    | |   ___     _ __      __ _    ___   | |_    __ _   __   __   ___    \r\n"
    "    | |  / _ \\   | '_ \\    / _` |  / __|  | __|  / _` |  \\ \\ / /  / __|    \r\n"
    "    | | | (_) |  | | | |  | (_| |  \\__ \\  | |_  | (_| |   \\ V /   \\__ \\    \r\n"
    "@X01  .-@X07|_|--\\___/---|_| |_|---\\__, |-@X01-@X07|@X01---@X07"
    "/---\\__|--\\__,_|----/ /----|___/---@X01--.\r\n"
    ".--+----------------+---------@X07\\/@X01--------+----------+--@X07/------\\@X01"
    "-----+---@X07\\/@X01-----.\r\n"
    "@X01|-@X05#@X01|-@X05Name@X01-----------|-@X05Location@X01----------|-@X05Secs"
    "@X01-----|-@X05Logon@X01-|-@X05Logoff@X01|-@X05Date@X01-----|\r\n";

/// The bulletin's footer: the table's bottom border, the credit line and the end byte.
inline const std::string kBulletinFooter =
    "@X01`--+----------------+-------------------+----------+-------+-------+----------'\r\n"
    "  `--------------------------------[@X07longstays v1.0 @X03who stayed "
    "@X05the longest@X01]--'@X07\r\n"
    "\x01";

/// What a caller sees: the text without the host's display codes, read as the viewer reads them
/// (preview/display_codes.h), up to the end byte.
std::string Visible(std::string_view text);

/// The lines of `text`, each without its CR LF; what follows the last CR LF comes last.
std::vector<std::string> Lines(const std::string& text);

}  // namespace longstays::test
