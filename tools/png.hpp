// PNG files of RGBA frames, for screenshots, icons and tests. A small deflate encoder of its own
// (fixed Huffman codes, LZ77 matching), so it needs no compression library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pp::png {

// The bytes of a PNG file (8-bit RGBA, not interlaced) of a `width` x `height` image whose
// pixels, row by row from the top, have the bytes R, G, B, A in memory (the frames of
// hosts/shared/raster.hpp). std::invalid_argument when the sizes do not match or are not
// positive.
std::vector<std::uint8_t> encode(std::span<const std::uint32_t> pixels, int width, int height);

// The CRC-32 of PNG chunks (and of zip and gzip), of `bytes`, continuing from `crc`.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The Adler-32 checksum of zlib streams, of `bytes`, continuing from `adler`.
std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);

}  // namespace pp::png
