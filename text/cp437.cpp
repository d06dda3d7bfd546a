// The table of code page 437's characters as UTF-8.

#include "text/cp437.h"

#include <array>

namespace longstays {

namespace {

// Each byte's character as UTF-8, four a line; the comment gives the line's first byte and the
// four characters. Written as escapes so that the table does not depend on the source's encoding.
// clang-format off
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5",  // 00 blank ☺ ☻ ♥
    "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",  // 04 ♦ ♣ ♠ •
    "\xE2\x97\x98", "\t", "\n", "\xE2\x99\x82",  // 08 ◘ tab LF ♂
    "\xE2\x99\x80", "\r", "\xE2\x99\xAB", "\xE2\x98\xBC",  // 0C ♀ CR ♫ ☼
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC",  // 10 ► ◄ ↕ ‼
    "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",  // 14 ¶ § ▬ ↨
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90",  // 18 ↑ ↓ → ←
    "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",  // 1C ∟ ↔ ▲ ▼
    " ", "!", "\"", "#",  // 20 blank ! " #
    "$", "%", "&", "'",  // 24 $ % & '
    "(", ")", "*", "+",  // 28 ( ) * +
    ",", "-", ".", "/",  // 2C , - . /
    "0", "1", "2", "3",  // 30 0 1 2 3
    "4", "5", "6", "7",  // 34 4 5 6 7
    "8", "9", ":", ";",  // 38 8 9 : ;
    "<", "=", ">", "?",  // 3C < = > ?
    "@", "A", "B", "C",  // 40 @ A B C
    "D", "E", "F", "G",  // 44 D E F G
    "H", "I", "J", "K",  // 48 H I J K
    "L", "M", "N", "O",  // 4C L M N O
    "P", "Q", "R", "S",  // 50 P Q R S
    "T", "U", "V", "W",  // 54 T U V W
    "X", "Y", "Z", "[",  // 58 X Y Z [
    "\\", "]", "^", "_",  // 5C \ ] ^ _
    "`", "a", "b", "c",  // 60 ` a b c
    "d", "e", "f", "g",  // 64 d e f g
    "h", "i", "j", "k",  // 68 h i j k
    "l", "m", "n", "o",  // 6C l m n o
    "p", "q", "r", "s",  // 70 p q r s
    "t", "u", "v", "w",  // 74 t u v w
    "x", "y", "z", "{",  // 78 x y z {
    "|", "}", "~", "\xE2\x8C\x82",  // 7C | } ~ ⌂
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2",  // 80 Ç ü é â
    "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",  // 84 ä à å ç
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF",  // 88 ê ë è ï
    "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",  // 8C î ì Ä Å
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4",  // 90 É æ Æ ô
    "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",  // 94 ö ò û ù
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2",  // 98 ÿ Ö Ü ¢
    "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",  // 9C £ ¥ ₧ ƒ
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA",  // A0 á í ó ú
    "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",  // A4 ñ Ñ ª º
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD",  // A8 ¿ ⌐ ¬ ½
    "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",  // AC ¼ ¡ « »
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82",  // B0 ░ ▒ ▓ │
    "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",  // B4 ┤ ╡ ╢ ╖
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97",  // B8 ╕ ╣ ║ ╗
    "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",  // BC ╝ ╜ ╛ ┐
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C",  // C0 └ ┴ ┬ ├
    "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",  // C4 ─ ┼ ╞ ╟
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6",  // C8 ╚ ╔ ╩ ╦
    "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",  // CC ╠ ═ ╬ ╧
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99",  // D0 ╨ ╤ ╥ ╙
    "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",  // D4 ╘ ╒ ╓ ╫
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88",  // D8 ╪ ┘ ┌ █
    "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",  // DC ▄ ▌ ▐ ▀
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80",  // E0 α ß Γ π
    "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",  // E4 Σ σ µ τ
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4",  // E8 Φ Θ Ω δ
    "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",  // EC ∞ φ ε ∩
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4",  // F0 ≡ ± ≥ ≤
    "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",  // F4 ⌠ ⌡ ÷ ≈
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A",  // F8 ° ∙ · √
    "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",  // FC ⁿ ² ■ nbsp
};
// clang-format on

}  // namespace

std::string_view Cp437ToUtf8(unsigned char byte) { return kGlyphs[byte]; }

std::string_view Cp437Glyph(unsigned char byte) {
  switch (byte) {
    case 0x09:
      return "\xE2\x97\x8B";  // white circle U+25CB
    case 0x0A:
      return "\xE2\x97\x99";  // inverse white circle U+25D9
    case 0x0D:
      return "\xE2\x99\xAA";  // eighth note U+266A
    default:
      return kGlyphs[byte];
  }
}

namespace {

std::string TranslateBytes(std::string_view bytes, std::string_view (*character)(unsigned char)) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) out += character(static_cast<unsigned char>(c));
  return out;
}

}  // namespace

std::string TranslateCp437(std::string_view bytes) { return TranslateBytes(bytes, Cp437ToUtf8); }

std::string TranslateCp437Glyphs(std::string_view bytes) {
  return TranslateBytes(bytes, Cp437Glyph);
}

}  // namespace longstays
