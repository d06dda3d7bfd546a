// A bulletin drawn as a PNG picture of the PC's text screen: the PC's 8x16 font and 16-colour
// palette, 80 columns. A viewer draws through libansilove (picture_ansilove.cpp) or has no
// pictures (picture_none.cpp); the main package's viewer, which pulls no picture library, has
// none and hands --png over to the helper of the picture package (view_main.cpp,
// platform/hand_off.h).
#pragma once

#include <cstddef>
#include <string>

#include "preview/screen.h"

namespace longstays::preview {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

/// The most rows one picture may have: libpng writes no picture taller than a million pixels (its
/// default limit), and libansilove then hands back an empty picture as if it had drawn one.
inline constexpr std::size_t kMaxPictureRows = 1'000'000 / kGlyphHeight;

/// Whether this viewer draws pictures itself.
bool CanDrawPictures();

/// Why a picture of `rows` rows cannot be drawn, or empty when it can: DrawPicture's reasons that
/// are known from the rows alone, so that a bulletin too long is told before it is held, and
/// without reading it to its end (which an endless one never has).
std::string CheckPictureRows(std::size_t rows);

/// `screen` drawn as PNG bytes into `png`, kGlyphWidth pixels a column and kGlyphHeight a row; a
/// background of 8-F is drawn bright, as the terminal and HTML forms show it. False, with the
/// reason in `error`, when the library fails, when the build has no pictures, when the screen
/// has no rows to draw, or when it has more rows than one PNG picture may be tall.
bool DrawPicture(const Screen& screen, std::string& png, std::string& error);

}  // namespace longstays::preview
