/*
 * Builds a WAV in a temporary file that takes the destination's name only when complete. create()
 * writes a header with zero sizes to hold its 44 bytes, write() appends samples behind it and
 * counts them, and commit() goes back to fill in the sizes from that count before the rename. A
 * non-null file_ marks the temporary file as open and still to be committed or discarded.
 */
#include "hosts/audio/wav_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "l10n/l10n.hpp"

namespace pp::audio {

namespace {

constexpr std::size_t kHeaderBytes = 44;
// The RIFF size fields are 32 bits: the data may not grow past this.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

// Low byte first on any machine: 0x1234 is stored as 34 12.
void put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// The RIFF size leaves out its own field and the tag before it, so it is dataBytes + 36: 1000
// samples give 2000 data bytes and a RIFF size of 2036.
std::array<unsigned char, kHeaderBytes> header(int rate, std::uint32_t dataBytes) {
  std::array<unsigned char, kHeaderBytes> h{};
  std::memcpy(h.data(), "RIFF", 4);
  put32(&h[4], dataBytes + kHeaderBytes - 8);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put32(&h[16], 16);                                    // the format chunk's size
  put16(&h[20], 1);                                     // PCM
  put16(&h[22], 1);                                     // mono
  put32(&h[24], static_cast<std::uint32_t>(rate));      // samples a second
  put32(&h[28], static_cast<std::uint32_t>(rate) * 2);  // bytes a second
  put16(&h[32], 2);                                     // bytes a sample
  put16(&h[34], 16);                                    // bits a sample
  std::memcpy(&h[36], "data", 4);
  put32(&h[40], dataBytes);
  return h;
}

std::string describe(const std::string& path, int err) { return path + ": " + std::strerror(err); }

}  // namespace

bool WavFile::create(const std::string& path, int rate, std::string& error) {
  struct stat st {};
  // A rename needs rights on the directory, not on the file it replaces, so a write-protected
  // destination has to be refused here, before anything is recorded. A path that does not exist
  // yet passes.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = describe(path, EISDIR);
      return false;
    }
    if (::access(path.c_str(), W_OK) != 0) {
      error = describe(path, errno);
      return false;
    }
  }
  std::string temp = path + ".partial-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = describe(path, errno);
    return false;
  }
  // mkstemp makes the file private; the recording gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    // The message is made before close and unlink, since either may change errno.
    error = describe(path, errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  path_ = path;
  tempPath_ = temp;
  rate_ = rate;
  const auto h = header(rate, 0);
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
    error = describe(path, errno);
    discard();
    return false;
  }
  return true;
}

WavFile::~WavFile() { discard(); }

void WavFile::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  ::unlink(tempPath_.c_str());
}

void WavFile::write(const std::int16_t* samples, std::size_t n) {
  if (file_ == nullptr || !writeError_.empty()) return;
  // Room is counted in whole samples: (4294967295 - 36) / 2 = 2147483629 in all, so both size
  // fields still fit in 32 bits. Samples beyond that are dropped without an error.
  const std::uint64_t room = (kMaxDataBytes / 2) - samples_;
  if (n > room) n = static_cast<std::size_t>(room);
  // Little-endian on disk, whatever the machine.
  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t put = std::fwrite(samples, 2, n, file_);
    samples_ += put;
    if (put != n) writeError_ = describe(path_, errno);
    return;
  }
  std::array<unsigned char, 8192> buf;
  while (n > 0) {
    const std::size_t chunk = std::min(n, buf.size() / 2);
    for (std::size_t i = 0; i < chunk; ++i)
      put16(&buf[2 * i], static_cast<std::uint16_t>(samples[i]));
    if (std::fwrite(buf.data(), 2, chunk, file_) != chunk) {
      writeError_ = describe(path_, errno);
      return;
    }
    samples_ += chunk;
    samples += chunk;
    n -= chunk;
  }
}

bool WavFile::commit(std::string& error) {
  if (file_ == nullptr) {
    error = l10n::fill(_("%s: the recording was not open"), {path_});
    return false;
  }
  const auto h = header(rate_, static_cast<std::uint32_t>(samples_ * 2));
  bool ok = writeError_.empty();
  if (!ok) error = writeError_;
  // The seek and the flush push out samples still buffered by stdio, so a full disk may show only
  // here, after every write() seemed to succeed.
  if (ok && (std::fseek(file_, 0, SEEK_SET) != 0 ||
             std::fwrite(h.data(), 1, h.size(), file_) != h.size() || std::fflush(file_) != 0)) {
    error = describe(path_, errno);
    ok = false;
  }
  if (!ok) {
    discard();
    return false;
  }
  const int closed = std::fclose(file_);
  // The stream is gone even when fclose fails. Clearing the pointer also keeps the destructor's
  // discard() from closing it again.
  file_ = nullptr;
  if (closed != 0 || ::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    error = describe(path_, errno);
    ::unlink(tempPath_.c_str());
    return false;
  }
  return true;
}

}  // namespace pp::audio
