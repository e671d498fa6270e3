// make_icon: the program's icon (hosts/shared/icon.hpp) at one size, as a PNG file, drawn at
// build time for the desktop's menu and for the page.
//
//   make_icon SIZE OUT.png
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hosts/shared/icon.hpp"
#include "tools/png.hpp"

// Writes the icon of the size given to the file given; status 2 on a usage or write error.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon SIZE OUT.png\n");
    return 2;
  }
  int size = 0;
  try {
    size = std::stoi(argv[1]);
  } catch (const std::exception&) {
  }
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "make_icon: the size must be 16 to 1024 pixels, not '%s'\n", argv[1]);
    return 2;
  }
  const std::vector<std::uint8_t> file = pp::png::encode(pp::icon::draw(size), size, size);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[2]);
    std::remove(argv[2]);
    return 2;
  }
  return 0;
}
