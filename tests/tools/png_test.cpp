// The PNG writer: its checksums against their published check values, and its files read back
// through zlib where zlib is there.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "hosts/shared/raster.hpp"
#include "tools/png.hpp"

#ifdef PP_HAVE_ZLIB
#include <zlib.h>
#endif

namespace pp::png {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(Png, ChecksumsGiveTheirCheckValues) {
  EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(bytesOf("6789"), crc32(bytesOf("12345"))), 0xCBF43926u);  // in two parts
  EXPECT_EQ(adler32(bytesOf("Wikipedia")), 0x11E60398u);
  // A long run of 0xFF, where the sums would overflow without their reductions.
  const std::vector<std::uint8_t> ones(100'000, 0xFF);
#ifdef PP_HAVE_ZLIB
  EXPECT_EQ(adler32(ones), ::adler32(1, ones.data(), static_cast<uInt>(ones.size())));
#endif
  const auto all = std::span(ones);
  EXPECT_EQ(adler32(ones), adler32(all.subspan(60'000), adler32(all.first(60'000))));
}

TEST(Png, AWrongSizeIsRefused) {
  const std::vector<std::uint32_t> four(4);
  EXPECT_THROW(encode(four, 3, 1), std::invalid_argument);
  EXPECT_THROW(encode(four, 0, 0), std::invalid_argument);
  EXPECT_THROW(encode(four, -2, -2), std::invalid_argument);
}

// A busy frame of the rasteriser: every cell a different character and colour pair.
std::vector<std::uint32_t> busyFrame() {
  Screen s;
  for (std::size_t i = 0; i < s.cells.size(); ++i)
    s.cells[i] = {static_cast<std::uint8_t>(i * 37 + 1), static_cast<std::uint8_t>(i * 11 % 128)};
  return raster::render(s, {});
}

// Pictures of several kinds and sizes, each decoded and compared pixel for pixel: the flat and
// the drawn ones must shrink, and noise, which does not compress, must still come back whole and
// cost no more than stored blocks.
TEST(Png, FilesReadBackAsTheirPixels) {
  struct Case {
    const char* what;
    int w, h;
    std::vector<std::uint32_t> pixels;
    std::size_t maxBytes;  // 0: no bound but the stored form's
  };
  const int fw = raster::kWidth, fh = raster::kHeight;
  const std::size_t frameRaw = (static_cast<std::size_t>(fw) * 4 + 1) * fh;
  auto pattern = [](int w, int h, auto pixel) {
    std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = pixel(i);
    return p;
  };
  auto gradient = [](std::size_t i) {
    return raster::rgba(static_cast<int>(i * 7), static_cast<int>(i / 3), 200);
  };
  std::uint32_t seed = 12345;
  auto noise = [&](std::size_t) { return seed = seed * 1664525u + 1013904223u; };
  const std::vector<Case> cases = {
      {"tiny", 3, 2, pattern(3, 2, gradient), 0},
      {"1x1", 1, 1, pattern(1, 1, gradient), 0},
      {"gradient frame", fw, fh, pattern(fw, fh, gradient), 0},
      {"flat frame", fw, fh, pattern(fw, fh, [](std::size_t) { return raster::rgba(0, 0, 170); }),
       frameRaw / 100},
      {"busy frame", fw, fh, busyFrame(), frameRaw / 10},
      // 37 pixels of 4 bytes and a filter byte: 149-byte rows, prime, against the short runs.
      {"odd width", 37, 29,
       pattern(37, 29,
               [](std::size_t i) {
                 return raster::colourPixel(static_cast<int>(i % 5 + i / 111 % 3));
               }),
       0},
      {"noise", fw, fh, pattern(fw, fh, noise), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint32_t>& pixels = c.pixels;
    const std::vector<std::uint8_t> png = encode(pixels, c.w, c.h);

    // Signature, then chunks IHDR, IDAT, IEND, each with a good CRC.
    ASSERT_GT(png.size(), 8u + 25 + 12 + 12);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1A\n", 8), 0);
    std::vector<std::string> types;
    std::vector<std::uint8_t> idat;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
      const std::uint32_t len = be32(png, at);
      ASSERT_LE(at + 12 + len, png.size());
      types.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         png.begin() + static_cast<std::ptrdiff_t>(at + 8));
      const auto typeAndData = std::span(png).subspan(at + 4, 4 + len);
      EXPECT_EQ(be32(png, at + 8 + len), crc32(typeAndData)) << types.back();
      if (types.back() == "IHDR") {
        EXPECT_EQ(be32(png, at + 8), static_cast<std::uint32_t>(c.w));
        EXPECT_EQ(be32(png, at + 12), static_cast<std::uint32_t>(c.h));
        EXPECT_EQ(png[at + 16], 8);  // bits per sample
        EXPECT_EQ(png[at + 17], 6);  // RGBA
      }
      if (types.back() == "IDAT") idat.assign(typeAndData.begin() + 4, typeAndData.end());
      at += 12 + len;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Never more than the raw rows in stored blocks of 65535 bytes, each with 5 bytes of header,
    // with the zlib header and checksum.
    const std::size_t rawSize = (static_cast<std::size_t>(c.w) * 4 + 1) * c.h;
    EXPECT_LE(idat.size(), 2 + rawSize + 5 * ((rawSize + 65534) / 65535) + 4);
    if (c.maxBytes > 0) {
      EXPECT_LE(png.size(), c.maxBytes);
    }

#ifdef PP_HAVE_ZLIB
    const std::size_t rowBytes = static_cast<std::size_t>(c.w) * 4;
    std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(c.h) + 1);
    uLongf rawLen = static_cast<uLongf>(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &rawLen, idat.data(), static_cast<uLong>(idat.size())), Z_OK);
    ASSERT_EQ(rawLen, raw.size() - 1);
    for (int y = 0; y < c.h; ++y) {
      const std::uint8_t* row = raw.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
      ASSERT_EQ(row[0], 0) << y;  // no filter
      const std::uint32_t* want = pixels.data() + static_cast<std::size_t>(y) * c.w;
      ASSERT_EQ(std::memcmp(row + 1, want, rowBytes), 0) << y;
    }
#endif
  }
}

}  // namespace
}  // namespace pp::png
