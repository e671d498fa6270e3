/*
 * Converts run-time text between UTF-8 and code page 737 through the header's glyph table; codes 1
 * to 31 and 127 turn into glyphs that fromUtf8 drops.
 */
#include "console/cp737.hpp"

namespace pp {

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+0391 gives 0xCE 0x91: the top five bits, then the low six.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Text fromUtf8(std::string_view utf8) {
  Text out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = decodeUtf8(utf8.data(), utf8.size(), i);
    // A broken sequence decodes to kBadUtf8, which matches no glyph, so it gives -1 too.
    const int code = codeForUnicode(cp);
    if (code >= 0) out.push_back(static_cast<char>(code));
  }
  return out;
}

std::string toUtf8(std::string_view cp737) {
  std::string out;
  out.reserve(cp737.size() * 2);
  // Without the unsigned cast, codes from 128 up could index negatively where char is signed.
  for (char c : cp737) appendUtf8(out, kGlyph[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace pp
