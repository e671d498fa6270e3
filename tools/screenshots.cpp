// The README's pictures of the window: the program's own screens, run on the virtual host with
// the keys a player would press, drawn by the rasteriser that the window draws with (the window
// tests check that it shows exactly these frames), written as compressed PNGs.
//
//   build/tools/screenshots DIR [SCALE]      writes DIR/menu.png, table.png, ladder.png, quiz.png
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/keys.hpp"
#include "hosts/shared/png.hpp"
#include "hosts/shared/raster.hpp"
#include "hosts/virtual/virtual_host.hpp"
#include "run/run_state.hpp"
#include "run/screens.hpp"

using namespace pp;

namespace {

// ---- The screens --------------------------------------------------------------------------------

// The screen once the program has had `keys`, a third of a second apart after the intro, and a
// little longer to draw.
Screen after(const std::vector<KeyPress>& keys) {
  VirtualHost host;
  Console con(host, host);
  RunState run;
  Steps at = 30000;  // the intro is long over
  for (const KeyPress& k : keys) host.pressAt(at += 200, k);
  const Steps end = at + 2000;  // about 3.4 s: the table is complete, the count has run a little
  host.stopWhen([&] { return host.time() >= end; });
  try {
    con.run([&] { StartUp(con, run); });
  } catch (const StopRun&) {
  } catch (const ProgramEnd&) {
  }
  return con.screen();
}

std::vector<KeyPress> toMenu() {
  std::vector<KeyPress> k = {keys::ch(' ')};
  for (char c : std::string("Σοφία"_cp)) k.push_back(KeyPress{static_cast<std::uint8_t>(c), 0});
  k.push_back(keys::kEnter);
  return k;
}

std::vector<KeyPress> plus(std::vector<KeyPress> a, std::initializer_list<KeyPress> b) {
  a.insert(a.end(), b);
  return a;
}

// ---- Compressed PNG -----------------------------------------------------------------------------

void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& d) {
  const auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
  };
  be32(static_cast<std::uint32_t>(d.size()));
  std::vector<unsigned char> typed(type, type + 4);
  typed.insert(typed.end(), d.begin(), d.end());
  out.insert(out.end(), typed.begin(), typed.end());
  be32(png::crc32(typed));
}

// An 8-bit RGB PNG of `frame` (RGBA bytes) enlarged `scale` times, deflated at the best level.
std::vector<unsigned char> encode(const std::vector<std::uint32_t>& frame, int scale) {
  const int w = raster::kWidth * scale, h = raster::kHeight * scale;
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<std::size_t>(h) * (1 + 3 * w));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(
          &frame[static_cast<std::size_t>((y / scale) * raster::kWidth + x / scale)]);
      raw.insert(raw.end(), p, p + 3);
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> z(size);
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
  z.resize(size);
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  for (const std::uint32_t v : {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<unsigned char>(v >> s));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, not interlaced
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: screenshots DIR [SCALE]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int scale = argc == 3 ? std::atoi(argv[2]) : 1;
  if (scale < 1 || scale > 4) {
    std::fprintf(stderr, "screenshots: SCALE is 1 to 4\n");
    return 2;
  }
  const struct {
    const char* name;
    std::vector<KeyPress> keys;
  } shots[] = {
      {"menu", toMenu()},
      {"table", plus(toMenu(), {keys::ch('1')})},
      {"ladder", plus(toMenu(), {keys::ch('2'), keys::kRight, keys::kRight, keys::kRight,
                                 keys::kDown, keys::kDown, keys::kDown, keys::kDown})},
      {"quiz", plus(toMenu(), {keys::ch('3'), keys::ch('4')})},
  };
  for (const auto& shot : shots) {
    const auto png = encode(raster::render(after(shot.keys), raster::Phase{}), scale);
    const std::string path = dir + "/" + shot.name + ".png";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
      std::fprintf(stderr, "screenshots: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
