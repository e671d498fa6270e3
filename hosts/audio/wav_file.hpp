// A 16-bit mono PCM WAV file that is either complete or not there.
//
// The samples go to a temporary file beside the destination; commit() completes the header
// and renames it into place. Whatever way the program ends without commit() (an error, or a
// destructor that runs without it), the temporary file is removed and the destination is left
// as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pp::audio {

class WavFile {
 public:
  // Creates the temporary file for `path`. On failure returns false with `error` set, and
  // leaves nothing behind.
  bool create(const std::string& path, int rate, std::string& error);
  ~WavFile();

  // Appends samples. A file that has reached the format's 4 GiB limit takes no more; a write
  // that fails is remembered and reported by commit().
  void write(const std::int16_t* samples, std::size_t n);
  // Completes the header and renames the file into place. False with `error` set, and the
  // temporary file removed, when that cannot be done.
  bool commit(std::string& error);

  bool isOpen() const { return file_ != nullptr; }
  std::uint64_t samplesWritten() const { return samples_; }

 private:
  void discard();

  std::FILE* file_ = nullptr;
  std::string path_, tempPath_;
  int rate_ = 0;
  std::uint64_t samples_ = 0;
  std::string writeError_;
};

}  // namespace pp::audio
