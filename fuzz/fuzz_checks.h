// What the fuzz targets check their output with: a broken invariant ends the run, and the text
// the viewer and the listing write is read back as the UTF-8 it must be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace longstays::fuzz {

inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

/// The characters of `text`, or SIZE_MAX when it is not well-formed UTF-8 (an overlong form, a
/// surrogate, a character past U+10FFFF, a sequence cut short).
inline std::size_t Utf8Characters(std::string_view text) {
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1Fu;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0Fu;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07u;
      least = 0x10000;
    } else {
      return SIZE_MAX;
    }
    if (text.size() - i < length) return SIZE_MAX;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return SIZE_MAX;
      value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return SIZE_MAX;
    }
    i += length;
    ++characters;
  }
  return characters;
}

/// Whether `text` holds a control byte other than those in `allowed`.
inline bool HasControlByteBut(std::string_view text, std::string_view allowed) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 || byte == 0x7F) && allowed.find(c) == std::string_view::npos) return true;
  }
  return false;
}

}  // namespace longstays::fuzz
