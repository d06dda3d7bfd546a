// The PC's code page 437, the character set the host's bulletins are written in, as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace longstays {

/// The UTF-8 form of one code page 437 byte. Tab, line feed and carriage return stay the control
/// characters they are, since they shape the lines; every other byte below 0x20, and 0x7F, is
/// shown as the glyph the PC's screen draws for it (0x03 as a heart, 0x1B as an arrow), so that
/// no control byte of the file ever reaches the terminal. 0x00 is a blank and 0xFF a no-break
/// space, as on the PC's screen.
std::string_view Cp437ToUtf8(unsigned char byte);

/// `bytes` translated byte by byte with Cp437ToUtf8.
std::string TranslateCp437(std::string_view bytes);

/// The glyph the PC's screen draws for `byte`, for text that must stay on its line (a caller's
/// name in a listing): as Cp437ToUtf8, but tab, line feed and carriage return too are their
/// glyphs, a circle, an inverse circle and a quaver note.
std::string_view Cp437Glyph(unsigned char byte);

/// `bytes` translated byte by byte with Cp437Glyph: no byte of it reaches the terminal as a
/// control.
std::string TranslateCp437Glyphs(std::string_view bytes);

}  // namespace longstays
