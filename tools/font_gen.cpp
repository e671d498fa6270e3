// Writes the glyph table of code page 737 as C++ source, from the console font FullGreek-VGA16.
//
//   gzip -dc /usr/share/consolefonts/FullGreek-VGA16.psf.gz |
//     build/tools/font_gen hosts/shared/FONT-LICENSE > hosts/shared/font_glyphs.cpp
//
// The font arrives uncompressed on standard input; the licence notice named on the command line
// goes at the top of the output. Status 1 and a line on standard error when anything is wrong.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/psf_font.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: font_gen LICENCE-FILE < font.psf > font_glyphs.cpp\n";
    return 1;
  }
  std::ifstream licenceFile(argv[1], std::ios::binary);
  if (!licenceFile) {
    std::cerr << "font_gen: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream licence;
  licence << licenceFile.rdbuf();

  std::cin >> std::noskipws;
  const std::string bytes{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  std::string error;
  const auto font = pp::psf::parsePsf1(bytes, error);
  const auto table = font ? pp::psf::cp737Table(*font, error) : std::nullopt;
  if (!table) {
    std::cerr << "font_gen: " << error << "\n";
    return 1;
  }
  std::cout << pp::psf::emitSource(*table, licence.str());
  return std::cout.flush() ? 0 : 1;
}
