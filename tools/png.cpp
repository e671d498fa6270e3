// PNG files of RGBA frames: signature, IHDR, one IDAT of deflate data, IEND. The deflate data is
// one block of fixed Huffman codes with LZ77 matches (runs of a pixel, the row above, a short
// hash-chain search), or stored blocks where that would come out larger.
#include "tools/png.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace pp::png {

namespace {

// ---- Checksums --------------------------------------------------------------------------------

const std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

// ---- Deflate: bits --------------------------------------------------------------------------

// Packs bits into bytes least significant bit first, as deflate reads them.
struct BitWriter {
  std::vector<std::uint8_t>& out;
  std::uint32_t bits = 0;
  int count = 0;

  // Appends the low `n` bits of `v` (n <= 24), first bit first.
  void put(std::uint32_t v, int n) {
    bits |= v << count;
    count += n;
    for (; count >= 8; count -= 8, bits >>= 8) out.push_back(static_cast<std::uint8_t>(bits));
  }
  // Appends an `n`-bit Huffman code, which deflate stores most significant bit first.
  void putCode(std::uint32_t code, int n) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < n; ++i) reversed |= ((code >> i) & 1) << (n - 1 - i);
    put(reversed, n);
  }
  // Pads the last byte with zero bits.
  void flush() {
    if (count > 0) out.push_back(static_cast<std::uint8_t>(bits));
    bits = 0;
    count = 0;
  }
};

// ---- Deflate: fixed Huffman codes -------------------------------------------------------------

// The first length of each length code (257 on) and its extra bits; the same for distances.

constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Writes literal/length symbol `v` (0 to 287) in its fixed code.
void putSymbol(BitWriter& w, int v) {
  const auto u = static_cast<std::uint32_t>(v);
  if (v < 144) w.putCode(0x30 + u, 8);
  else if (v < 256) w.putCode(0x190 + u - 144, 9);
  else if (v < 280) w.putCode(u - 256, 7);
  else w.putCode(0xC0 + u - 280, 8);
}

// Writes a match of `length` (3 to 258) bytes `distance` (1 to 32768) bytes back.
void putMatch(BitWriter& w, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  putSymbol(w, 257 + l);
  w.put(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  w.putCode(static_cast<std::uint32_t>(d), 5);
  w.put(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// ---- Deflate: streams -------------------------------------------------------------------------

// `raw` as one final block of fixed codes. Each position tries a match one pixel back, one row
// (`stride` bytes) back, and the latest few places its first three bytes were seen; it takes the
// longest, of at least 3 bytes, or else writes a literal. No lazy matching.
std::vector<std::uint8_t> deflateFixed(std::span<const std::uint8_t> raw, std::size_t stride) {
  constexpr std::size_t kWindow = 32768, kMinLength = 3, kMaxLength = 258, kHashBits = 15;
  constexpr int kChain = 32;  // candidates from the hash chain per position
  const std::size_t n = raw.size();
  // head: the latest position of each hash; prev: the position before it with the same hash,
  // by position modulo the window (older entries are out of reach anyway).
  std::vector<std::int32_t> head(std::size_t{1} << kHashBits, -1), prev(kWindow, -1);
  auto hashAt = [&](std::size_t i) {
    return ((std::size_t{raw[i]} << 10) ^ (std::size_t{raw[i + 1]} << 5) ^ raw[i + 2]) &
           ((std::size_t{1} << kHashBits) - 1);
  };
  auto insert = [&](std::size_t i) {
    if (i + kMinLength > n) return;
    const std::size_t h = hashAt(i);
    prev[i % kWindow] = head[h];
    head[h] = static_cast<std::int32_t>(i);
  };

  std::vector<std::uint8_t> out;
  BitWriter w{out};
  w.put(1, 1);  // BFINAL
  w.put(1, 2);  // BTYPE 01: fixed codes
  std::size_t i = 0;
  while (i < n) {
    std::size_t best = 0, bestDistance = 0;
    const std::size_t limit = std::min(kMaxLength, n - i);
    auto consider = [&](std::size_t distance) {
      if (distance == 0 || distance > i || distance > kWindow) return;
      std::size_t len = 0;
      while (len < limit && raw[i - distance + len] == raw[i + len]) ++len;
      if (len > best) best = len, bestDistance = distance;
    };
    if (limit >= kMinLength) {
      consider(4);
      consider(stride);
      std::int32_t c = head[hashAt(i)];
      for (int k = 0; k < kChain && c >= 0 && best < limit; ++k) {
        const auto at = static_cast<std::size_t>(c);
        if (i - at > kWindow) break;
        consider(i - at);
        const std::int32_t next = prev[at % kWindow];
        if (next >= c) break;  // a slot reused by a newer position: the chain ends here
        c = next;
      }
    }
    if (best >= kMinLength) {
      putMatch(w, static_cast<int>(best), static_cast<int>(bestDistance));
      for (std::size_t j = 0; j < best; ++j) insert(i + j);
      i += best;
    } else {
      putSymbol(w, raw[i]);
      insert(i);
      ++i;
    }
  }
  putSymbol(w, 256);  // end of block
  w.flush();
  return out;
}

// `raw` as stored blocks of at most 65535 bytes, the last one final.
std::vector<std::uint8_t> deflateStored(std::span<const std::uint8_t> raw) {
  std::vector<std::uint8_t> out;
  std::size_t done = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - done, 65535);
    out.push_back(done + n == raw.size() ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n));
    out.push_back(static_cast<std::uint8_t>(~n >> 8));
    const auto part = raw.subspan(done, n);
    out.insert(out.end(), part.begin(), part.end());
    done += n;
  } while (done < raw.size());
  return out;
}

// ---- Bytes ------------------------------------------------------------------------------------

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              std::span<const std::uint8_t> data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(std::span(out).subspan(typeAt)));
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  crc = ~crc;
  for (const std::uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
  std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the reduction.
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 5552);
    for (std::size_t i = 0; i < n; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
    bytes = bytes.subspan(n);
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> encode(std::span<const std::uint32_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw std::invalid_argument("png: the pixels do not match the size");

  // The raw image: each row is filter type 0 (none) and the row's bytes as they lie in memory,
  // which are R, G, B, A already.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const std::size_t at = raw.size();
    raw.resize(at + rowBytes);
    std::memcpy(raw.data() + at, pixels.data() + static_cast<std::size_t>(y) * width, rowBytes);
  }

  // The zlib stream: header (deflate, 32K window, no preset dictionary, 0x7801 divisible by
  // 31), the smaller of the two forms of deflate data, the Adler-32 of the raw bytes.
  std::vector<std::uint8_t> z = {0x78, 0x01};
  std::vector<std::uint8_t> data = deflateFixed(raw, rowBytes + 1);
  const std::size_t storedSize = raw.size() + 5 * ((raw.size() + 65534) / 65535);
  if (data.size() > storedSize) data = deflateStored(raw);
  z.insert(z.end(), data.begin(), data.end());
  put32(z, adler32(raw));

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter 0, no interlace
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", z);
  putChunk(out, "IEND", {});
  return out;
}

}  // namespace pp::png
