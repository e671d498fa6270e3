// Code page 737: the one character set of the screen and of every text inside the program.
//
// Texts inside the program are byte strings, one code page 737 byte per screen cell. Greek
// literals are written in the source as UTF-8 and turned into those bytes at compile time with
// the `_cp` literal, so a length is always a count of cells, never of UTF-8 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pp {

// A text as the program holds it: code page 737 bytes.
using Text = std::string;

// The glyph every code shows on the screen, as a Unicode code point. Codes 0 to 31 and 127 are
// the IBM PC graphic glyphs (code 0 shows as a blank), 32 to 126 ASCII, 128 to 255 Greek and
// box drawing.
inline constexpr std::array<char32_t, 256> kGlyph = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32-39
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 40-47
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48-55
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 56-63
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64-71
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 72-79
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80-87
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 88-95
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96-103
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104-111
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112-119
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 120-127
    0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397, 0x0398,  // 128-135
    0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F, 0x03A0,  // 136-143
    0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7, 0x03A8, 0x03A9,  // 144-151
    0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7, 0x03B8,  // 152-159
    0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF, 0x03C0,  // 160-167
    0x03C1, 0x03C3, 0x03C2, 0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8,  // 168-175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176-183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184-191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192-199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200-207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208-215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216-223
    0x03C9, 0x03AC, 0x03AD, 0x03AE, 0x03CA, 0x03AF, 0x03CC, 0x03CD,  // 224-231
    0x03CB, 0x03CE, 0x0386, 0x0388, 0x0389, 0x038A, 0x038C, 0x038E,  // 232-239
    0x038F, 0x00B1, 0x2265, 0x2264, 0x03AA, 0x03AB, 0x00F7, 0x2248,  // 240-247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248-255
};

// The code that a typed or written Unicode character stands for, or -1 when it has none. Only
// codes 32 to 126 and 128 to 255 are reached this way: the glyphs of the control codes are never
// read back as input.
constexpr int codeForUnicode(char32_t u) {
  if (u >= 32 && u <= 126) return static_cast<int>(u);
  for (int c = 128; c < 256; ++c)
    if (kGlyph[static_cast<std::size_t>(c)] == u) return c;
  return -1;
}

// Decodes one UTF-8 sequence at s[i..n) and advances i. A broken sequence gives kBadUtf8, and i
// then moves past the offending byte only.
inline constexpr char32_t kBadUtf8 = 0xFFFFFFFF;
constexpr char32_t decodeUtf8(const char* s, std::size_t n, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return kBadUtf8;
  }
  if (i + len > n) {
    ++i;
    return kBadUtf8;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kBadUtf8;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are broken too.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
      (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return kBadUtf8;
  }
  i += len;
  return cp;
}

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

// Converts UTF-8 to code page 737; characters with no code, and broken sequences, are dropped.
Text fromUtf8(std::string_view utf8);

// Converts code page 737 bytes to UTF-8 through the screen glyphs.
std::string toUtf8(std::string_view cp737);

namespace detail {
template <std::size_t N>
struct Utf8Literal {
  char s[N]{};
  constexpr Utf8Literal(const char (&a)[N]) {  // NOLINT(google-explicit-constructor): literal
    for (std::size_t k = 0; k < N; ++k) s[k] = a[k];
  }
  constexpr std::size_t cells() const {
    std::size_t i = 0, count = 0;
    while (i < N - 1) {
      decodeUtf8(s, N - 1, i);
      ++count;
    }
    return count;
  }
};

template <Utf8Literal L>
inline constexpr auto kConverted = [] {
  std::array<char, L.cells() + 1> out{};
  std::size_t i = 0, o = 0;
  while (i < sizeof(L.s) - 1) {
    const int code = codeForUnicode(decodeUtf8(L.s, sizeof(L.s) - 1, i));
    if (code < 0) throw "a character without a code page 737 code";  // fails the compile
    out[o++] = static_cast<char>(code);
  }
  return out;
}();
}  // namespace detail

// "Πως σε λένε ;"_cp is the code page 737 text of a UTF-8 literal, converted at compile time.
template <detail::Utf8Literal L>
constexpr std::string_view operator""_cp() {
  return {detail::kConverted<L>.data(), detail::kConverted<L>.size() - 1};
}

}  // namespace pp
