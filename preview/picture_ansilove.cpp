#include <ansilove.h>

#include <cstdint>
#include <vector>

#include "preview/picture.h"

namespace longstays::preview {

bool CanDrawPictures() { return true; }

bool DrawPicture(const Screen& screen, std::string& png, std::string& error) {
  if (RowCount(screen) == 0) {
    error = "the bulletin shows nothing to draw";
    return false;
  }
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
  const bool drawn = ansilove_binary(&context, &options) == 0;
  if (drawn) {
    png.assign(reinterpret_cast<const char*>(context.png.buffer),
               static_cast<std::size_t>(context.png.length));
  } else {
    error = std::string("libansilove: ") + ansilove_error(&context);
  }
  // The cells are this function's, not a mapped file of the library's.
  context.buffer = nullptr;
  ansilove_clean(&context);
  return drawn;
}

}  // namespace longstays::preview
