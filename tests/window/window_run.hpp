// One program in its window on a private display, for the window's end-to-end tests: started
// without a terminal, found, focused, typed at and captured, compared with the model's frames.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "xsession/frames.hpp"
#include "xsession/watch.hpp"

namespace pp::xtest {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Under the sanitizers: what the desktop's libraries keep until exit is not the program's leak.
inline const std::string kLeakSuppressions =
    "LSAN_OPTIONS=suppressions=" PP_SOURCE_DIR "/tests/window/lsan.supp:print_suppressions=0";

// The environment of the program under test on `x`: the harness's, and the suppressions.
inline std::vector<std::string> testEnv(const XServer& x) {
  std::vector<std::string> env = programEnv(x);
  env.push_back(kLeakSuppressions);
  return env;
}

// A file of our own under /tmp, empty at first, removed when this goes.
class TempFile {
 public:
  explicit TempFile(const std::string& prefix = "pp-window") : path_("/tmp/" + prefix + "-XXXXXX") {
    const int fd = mkstemp(path_.data());
    if (fd >= 0) close(fd);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  std::string text() const { return slurp(path_); }

 private:
  std::string path_;
};

// The quiz's question: its factors are drawn at random and its count runs, so those cells may
// show any digit (or a blank) in their own colours; every other pixel is the model's.
inline std::function<Alternatives(raster::Phase)> looseQuizCells(const Screen& question) {
  std::vector<int> loose = cellRun(8, 19, 3);                            // the count
  for (int col : {31, 41}) loose.push_back((12 - 1) * kCols + col - 1);  // the factors
  return [question, loose](raster::Phase ph) {
    Alternatives alt{loose, {}};
    for (const char d : std::string("0123456789 ")) {
      Screen s = question;
      for (int i : loose) s.cells[static_cast<std::size_t>(i)].ch = static_cast<std::uint8_t>(d);
      alt.frames.push_back(rgbFrame(s, ph));
    }
    return alt;
  };
}

// ---- The program in its window ------------------------------------------------------------------

// One program on a display: its own (1920 x 1080: room for scale 2 and a resize), or the
// caller's, where several run one after the other.
class WindowRun {
 public:
  // With `managed`, a window manager runs on the display before the program starts.
  WindowRun(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            bool managed = false)
      : own_(std::make_unique<XServer>(1920, 1080)), x_(*own_) {
    if (managed && !own_->startWindowManager()) throw std::runtime_error("openbox did not start");
    start(args, env);
  }
  // On `x`, which outlives this.
  WindowRun(const XServer& x, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {})
      : x_(x) {
    start(args, env);
  }

  Window& window() { return *window_; }
  const XServer& x() const { return x_; }
  Child& program() { return *program_; }
  std::string output() const { return log_.text(); }

  // Waits until a capture shows `screen` at `scale` (see xsession/watch.hpp's waitShown).
  std::string waitShown(const Screen& screen, int scale, std::optional<raster::Phase> want = {},
                        const std::function<Alternatives(raster::Phase)>& alts = {},
                        milliseconds timeout = kWait) const {
    return xtest::waitShown(*window_, screen, scale, want, alts, timeout);
  }

  // Waits until the cells `only` show as in `screen` (any phase); returns the last difference.
  std::string waitCells(const Screen& screen, int scale, const std::vector<int>& only) const {
    return xtest::waitCells(*window_, screen, scale, only);
  }

 private:
  void start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {PP_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // Sound on a device that plays nothing, unless `env` names another.
    std::vector<std::string> all = testEnv(x_);
    all.insert(all.end(), env.begin(), env.end());
    program_ = std::make_unique<Child>(argv, all, log_.path());
    try {
      window_ = std::make_unique<Window>(x_, program_->pid());
    } catch (const std::runtime_error& e) {
      // Why, as far as the program can tell: whether it still runs, and what it said.
      const std::optional<int> status = program_->waitExit(milliseconds(0));
      throw std::runtime_error(
          std::string(e.what()) + "; the program " +
          (status ? "ended with status " + std::to_string(*status) : std::string("still runs")) +
          "; it wrote: " + output());
    }
    window_->focus();
  }

  std::unique_ptr<XServer> own_;  // none on the caller's display; goes last
  const XServer& x_;
  const TempFile log_;
  std::unique_ptr<Child> program_;
  std::unique_ptr<Window> window_;
};

// Past the intro and the name to the menu, each step checked on the way.
inline void reachMenu(WindowRun& w, int scale) { ASSERT_EQ(walkToMenu(w.window(), scale), ""); }

}  // namespace pp::xtest
