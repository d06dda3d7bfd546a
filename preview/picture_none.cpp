#include "preview/picture.h"

namespace longstays::preview {

bool CanDrawPictures() { return false; }

bool DrawPicture(const Screen&, std::string&, std::string& error) {
  error = "this longstays-view was built without libansilove and draws no pictures";
  return false;
}

}  // namespace longstays::preview
