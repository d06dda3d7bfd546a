// The main package's viewer: it draws no picture itself but hands --png over to the helper of the
// picture package, LONGSTAYS_PNG_HELPER of LONGSTAYS_PNG_PACKAGE (named by CMakeLists.txt).

#include "preview/picture.h"

namespace longstays::preview {

bool CanDrawPictures() { return false; }

std::string_view PictureHelper() { return LONGSTAYS_PNG_HELPER; }

std::string_view PictureHelperPackage() { return LONGSTAYS_PNG_PACKAGE; }

std::string CheckPictureRows(std::size_t) {
  return std::string("the pictures are drawn by ") + LONGSTAYS_PNG_HELPER;
}

bool DrawPicture(const Screen&, std::string&, std::string& error) {
  error = CheckPictureRows(0);
  return false;
}

}  // namespace longstays::preview
