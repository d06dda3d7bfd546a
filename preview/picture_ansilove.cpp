// The viewer's pictures drawn by libansilove from the screen's cells, in the PC's font.

#include <ansilove.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "preview/picture.h"

namespace longstays::preview {

bool CanDrawPictures() { return true; }

std::string CheckPictureRows(std::size_t rows) {
  if (rows == 0) return "the bulletin shows nothing to draw";
  if (rows > kMaxPictureRows) {
    return "the bulletin is too long for one picture: more than " +
           std::to_string(kMaxPictureRows) + " rows";
  }
  return {};
}

bool DrawPicture(const Screen& screen, std::string& png, std::string& error) {
  error = CheckPictureRows(RowCount(screen));
  if (!error.empty()) return false;
  // The library's binary form is the PC's screen memory: a glyph byte and an attribute byte a
  // cell, row after row. The display codes, the line ends and the end byte are read here, by
  // the viewer's own reader, so that the picture shows what the other forms show.
  std::vector<std::uint8_t> memory;
  memory.reserve(screen.cells.size() * 2);
  for (const Cell& cell : screen.cells) {
    memory.push_back(cell.glyph);
    memory.push_back(cell.attribute);
  }

  ansilove_ctx context;
  ansilove_options options;
  if (ansilove_init(&context, &options) != 0) {
    error = "libansilove cannot start";
    return false;
  }
  context.buffer = memory.data();
  context.length = memory.size();
  options.columns = static_cast<std::int16_t>(kScreenColumns);
  options.font = ANSILOVE_FONT_CP437;
  options.bits = kGlyphWidth;
  options.icecolors = true;
  bool drawn = false;
  if (ansilove_binary(&context, &options) != 0) {
    error = std::string("libansilove: ") + ansilove_error(&context);
  } else if (context.png.buffer == nullptr || context.png.length <= 0) {
    error = "libansilove made no picture";
  } else {
    png.assign(reinterpret_cast<const char*>(context.png.buffer),
               static_cast<std::size_t>(context.png.length));
    drawn = true;
  }
  // The cells are this function's, not a mapped file of the library's.
  context.buffer = nullptr;
  ansilove_clean(&context);
  return drawn;
}

}  // namespace longstays::preview
