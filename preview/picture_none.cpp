// The viewer built without libansilove: a picture is refused with a message.

#include "preview/picture.h"

namespace longstays::preview {

bool CanDrawPictures() { return false; }

std::string CheckPictureRows(std::size_t) {
  return "this longstays-view was built without libansilove and draws no pictures";
}

bool DrawPicture(const Screen&, std::string&, std::string& error) {
  error = CheckPictureRows(0);
  return false;
}

}  // namespace longstays::preview
