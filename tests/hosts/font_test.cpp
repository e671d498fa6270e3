// The glyph table: regenerated from the installed font it must match the committed source, and
// the glyphs the screens rely on must look as they should.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/shared/font.hpp"
#include "tools/psf_font.hpp"

namespace pp::font {
namespace {

// ---- Helpers ----------------------------------------------------------------------------------

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The glyph of `code` as a picture, one text line a row, '#' for ink.
std::vector<std::string> picture(int code) {
  std::vector<std::string> rows;
  for (const std::uint8_t bits : kGlyphs[static_cast<std::size_t>(code)]) {
    std::string row;
    for (int x = 7; x >= 0; --x) row += (bits >> x) & 1 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// ---- Generation -------------------------------------------------------------------------------

TEST(FontTable, RegeneratedFromTheInstalledFontItIsTheCommittedSource) {
  if (!std::filesystem::exists(PP_FONT_FILE)) GTEST_SKIP() << PP_FONT_FILE " is not installed";
  // gzip is on every Debian system; the test needs no zlib for it.
  FILE* pipe = popen("gzip -dc " PP_FONT_FILE, "r");
  ASSERT_NE(pipe, nullptr);
  std::string bytes;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) bytes.append(buf, n);
  ASSERT_EQ(pclose(pipe), 0);

  std::string error;
  const auto font = psf::parsePsf1(bytes, error);
  ASSERT_TRUE(font) << error;
  const auto table = psf::cp737Table(*font, error);
  ASSERT_TRUE(table) << error;
  EXPECT_EQ(*table, kGlyphs);
  const std::string licence = readFile(PP_SOURCE_DIR "/hosts/shared/FONT-LICENSE");
  const std::string source = psf::emitSource(*table, licence);
  EXPECT_EQ(source, readFile(PP_SOURCE_DIR "/hosts/shared/font_glyphs.cpp"))
      << "regenerate hosts/shared/font_glyphs.cpp with tools/font_gen";
}

// A PSF1 font of 256 glyphs, 16 lines, whose Unicode table gives glyph g the code point g
// (glyph 65 is 'A', and so on), with `glyph` drawn as all ink.
std::string tinyFont() {
  std::string f = {'\x36', '\x04', '\x02', '\x10'};
  for (int g = 0; g < 256; ++g) f += std::string(16, g == 65 ? '\xFF' : '\0');
  for (int g = 0; g < 256; ++g) f += {static_cast<char>(g), '\0', '\xFF', '\xFF'};
  return f;
}

TEST(FontTable, TheParserRefusesBrokenFonts) {
  const std::string good = tinyFont();
  std::string error;
  const auto font = psf::parsePsf1(good, error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->glyphs[65], std::vector<std::uint8_t>(16, 0xFF));
  EXPECT_EQ(font->glyphOf.at(U'A'), 65);

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string noTable = good;
  noTable[2] = 0;
  const Case cases[] = {
      {"empty", ""},
      {"not PSF1", "\x72\xB5\x4A\x86" + good.substr(4)},
      {"no Unicode table", noTable},
      {"glyphs cut short", good.substr(0, 4 + 100 * 16)},
      {"table cut short", good.substr(0, good.size() - 1)},
  };
  for (const auto& c : cases) {
    error.clear();
    EXPECT_FALSE(psf::parsePsf1(c.bytes, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(FontTable, AGlyphMissingFromTheFontIsAnErrorNotABlank) {
  std::string error;
  const auto font = psf::parsePsf1(tinyFont(), error);
  ASSERT_TRUE(font);
  // The tiny font knows only code points below 256: code 1 (U+263A) is the first it lacks.
  EXPECT_FALSE(psf::cp737Table(*font, error));
  EXPECT_NE(error.find("U+263A"), std::string::npos) << error;
}

// ---- The glyphs -------------------------------------------------------------------------------

TEST(FontGlyphs, OnlyCodes0And32And255AreBlank) {
  for (int code = 0; code < 256; ++code) {
    bool ink = false;
    for (const std::uint8_t row : kGlyphs[static_cast<std::size_t>(code)]) ink |= row != 0;
    EXPECT_EQ(ink, code != 0 && code != 32 && code != 255) << code;
  }
}

TEST(FontGlyphs, LettersAndArrowsHaveTheirShapes) {
  struct Case {
    int code;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {'A',
       {"........", "........", "...#....", "..###...", ".##.##..", "##...##.", "##...##.",
        "#######.", "##...##.", "##...##.", "##...##.", "##...##.", "........", "........",
        "........", "........"}},
      {0x97,  // Ω
       {"........", "........", ".#####..", "##...##.", "##...##.", "##...##.", "##...##.",
        "##...##.", ".##.##..", ".##.##..", ".##.##..", "###.###.", "........", "........",
        "........", "........"}},
      {24,  // ↑
       {"........", "........", "...##...", "..####..", ".######.", "...##...", "...##...",
        "...##...", "...##...", "...##...", "...##...", "...##...", "........", "........",
        "........", "........"}},
      {26,  // →
       {"........", "........", "........", "........", "........", "....##..", ".....##.",
        "########", ".....##.", "....##..", "........", "........", "........", "........",
        "........", "........"}},
  };
  for (const auto& c : cases) EXPECT_EQ(picture(c.code), c.rows) << c.code;

  // ↓ is ↑ upside down (over the rows the arrows use), ← is → mirrored, ◄ is ► mirrored.
  auto reversed = [](std::string s) { return std::string(s.rbegin(), s.rend()); };
  const auto up = picture(24), down = picture(25);
  for (std::size_t r = 2; r <= 11; ++r) EXPECT_EQ(down[r], up[13 - r]) << r;
  const auto right = picture(26), left = picture(27), fwd = picture(16), back = picture(17);
  for (std::size_t r = 0; r < 16; ++r) {
    EXPECT_EQ(left[r], reversed(right[r])) << r;
    // ◄ stands one dot left of ► mirrored.
    EXPECT_EQ(back[r].substr(0, 7), reversed(fwd[r]).substr(1)) << r;
    EXPECT_EQ(back[r][7], '.') << r;
  }
}

TEST(FontGlyphs, LineGraphicsReachTheCellEdges) {
  const auto horizontal = picture(0xC4), cross = picture(0xC5), vertical = picture(0xB3);
  EXPECT_EQ(horizontal[7], "########");
  EXPECT_EQ(cross[7], "########");
  for (const auto* p : {&cross, &vertical}) {
    EXPECT_EQ((*p)[0], "...##...");
    EXPECT_EQ((*p)[15], "...##...");
  }
  for (std::size_t r = 0; r < 16; ++r) EXPECT_EQ(kGlyphs[0xDB][r], 0xFF) << r;  // █
}

}  // namespace
}  // namespace pp::font
