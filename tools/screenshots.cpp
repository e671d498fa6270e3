// The README's pictures of the window: the program's own screens, run on the virtual host with
// the keys a player would press, drawn by the rasteriser that the window draws with (the window
// tests check that it shows exactly these frames), written as PNGs.
//
//   build/tools/screenshots DIR [SCALE]      writes DIR/menu.png, table.png, ladder.png, quiz.png
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/keys.hpp"
#include "flow/flow.hpp"
#include "game/game.hpp"
#include "hosts/shared/raster.hpp"
#include "hosts/virtual/virtual_host.hpp"
#include "run/run_state.hpp"
#include "tools/png.hpp"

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
  host.stopAt(at + 2000);  // about 3.4 s on: the table is complete, the count has run a little
  try {
    con.run([&] { StartUp(con, run, GameActivities()); });
  } catch (const StopRun&) {
  } catch (const ProgramEnd&) {
  }
  return con.screen();
}

std::vector<KeyPress> toMenu() {
  std::vector<KeyPress> k = {keys::ch(' ')};
  // Made at run time: clang 14's front end crashes on the code page literal here.
  for (char c : fromUtf8("Σοφία")) k.push_back(KeyPress{static_cast<std::uint8_t>(c), 0});
  k.push_back(keys::kEnter);
  return k;
}

std::vector<KeyPress> plus(std::vector<KeyPress> a, std::initializer_list<KeyPress> b) {
  a.insert(a.end(), b);
  return a;
}

// ---- The pictures
// ---------------------------------------------------------------------------------

// `frame` enlarged `scale` times, pixel for pixel.
std::vector<std::uint32_t> enlarged(const std::vector<std::uint32_t>& frame, int scale) {
  const int w = raster::kWidth * scale, h = raster::kHeight * scale;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<std::size_t>(y * w + x)] =
          frame[static_cast<std::size_t>((y / scale) * raster::kWidth + x / scale)];
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: screenshots DIR [SCALE]\n");
    return 2;
  }
  const std::string dir = argv[1];
  char* end = nullptr;
  const long asked = argc == 3 ? std::strtol(argv[2], &end, 10) : 1;
  if ((argc == 3 && (end == argv[2] || *end != '\0')) || asked < 1 || asked > 4) {
    std::fprintf(stderr, "screenshots: SCALE is 1 to 4\n");
    return 2;
  }
  const int scale = static_cast<int>(asked);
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
    const auto png = png::encode(enlarged(raster::render(after(shot.keys), raster::Phase{}), scale),
                                 raster::kWidth * scale, raster::kHeight * scale);
    const std::string path = dir + "/" + shot.name + ".png";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();  // what is still buffered fails here, if anywhere
    if (!out) {
      std::fprintf(stderr, "screenshots: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
