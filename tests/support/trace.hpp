// A trace of what a run shows and sounds, and when: the virtual host that notes every change
// of the screen's cells and cursor at the virtual time it shows from, the speaker's entries, and
// how the run ended. Two runs that trace alike look, sound and time alike to the player.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "console/console.hpp"
#include "hosts/virtual/virtual_host.hpp"

namespace pp::test {

class TraceHost : public VirtualHost {
 public:
  using VirtualHost::VirtualHost;

  // Called at every look the program takes at the host: a script that answers what the screen
  // shows schedules its keys from here, at times worked out from what it sees (the moment a
  // thing is drawn), never from how often it is called.
  std::function<void(TraceHost&)> watch;

  void collect(Input& in, bool keysWanted) override {
    if (watch) watch(*this);
    VirtualHost::collect(in, keysWanted);
  }
  // The screen is noted where the program waits: virtual time moves on only there, so what
  // the screen holds then is what shows from that moment on (the states a pass goes through
  // at one moment are never seen).
  void sleepUntil(Steps deadline, bool wakeOnInput) override {
    note();
    if (watch) watch(*this);
    VirtualHost::sleepUntil(deadline, wakeOnInput);
  }

  // The end of the run: the last screen's changes and how it ended.
  void end(const std::string& how) {
    note();
    out_ << time() << " end " << how << '\n';
  }

  // The screen's changes, then the speaker's entries.
  std::string text() const {
    std::ostringstream all;
    all << out_.str();
    for (const SpeakerEvent& e : speakerLog()) {
      if (e.kind == SpeakerEvent::kSilence) all << e.start << " speaker silence\n";
      else all << e.start << " speaker " << e.divisor << ' ' << e.sound << ' ' << e.tail << '\n';
    }
    return all.str();
  }

 private:
  // Each row that changed since the last note, its glyphs as UTF-8 and its attributes in runs;
  // the cursor when it moved or changed.
  void note() {
    if (!attached()) return;
    const Screen& s = screen();
    for (int row = 1; row <= kRows; ++row) {
      bool same = true;
      for (int c = 1; c <= kCols && same; ++c) same = s.at(row, c) == last_.at(row, c);
      if (same) continue;
      std::string glyphs, attrs;
      for (int c = 1; c <= kCols; ++c) appendUtf8(glyphs, kGlyph[s.at(row, c).ch]);
      for (int c = 1; c <= kCols;) {
        int n = 1;
        while (c + n <= kCols && s.at(row, c + n).attr == s.at(row, c).attr) ++n;
        char run[16];
        std::snprintf(run, sizeof run, " %02x*%d", s.at(row, c).attr, n);
        attrs += run;
        c += n;
      }
      out_ << time() << " row " << row << " |" << glyphs << "|" << attrs << '\n';
    }
    if (s.row != last_.row || s.col != last_.col || s.cursorVisible != last_.cursorVisible ||
        s.cursorFirst != last_.cursorFirst || s.cursorLast != last_.cursorLast)
      out_ << time() << " cursor " << s.row << ',' << s.col
           << (s.cursorVisible ? " shown " : " hidden ") << s.cursorFirst << '-' << s.cursorLast
           << '\n';
    last_ = s;
  }

  std::ostringstream out_;
  Screen last_;
};

// The trace kept in `path`; empty when there is none.
inline std::string readTrace(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeTrace(const std::string& path, const std::string& trace) {
  std::ofstream(path, std::ios::binary) << trace;
}

// The first line at which two traces differ, both forms, for the failure message.
inline std::string firstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, la));
    const bool moreB = static_cast<bool>(std::getline(b, lb));
    if (!moreA && !moreB) return "no difference";
    if (!moreA || !moreB || la != lb)
      return "line " + std::to_string(line) + ":\n  kept: " + (moreA ? la : "(end)") +
             "\n  now:  " + (moreB ? lb : "(end)");
  }
}

// Compares `now` with the file kept at `path`, or keeps `now` there when PP_WRITE_TRACES is
// set (then read the diff).
inline void expectKept(const std::string& path, const std::string& now) {
  if (std::getenv("PP_WRITE_TRACES")) {
    writeTrace(path, now);
    return;
  }
  const std::string kept = readTrace(path);
  ASSERT_FALSE(kept.empty()) << "nothing kept at " << path;
  EXPECT_TRUE(kept == now) << path << ": " << firstDifference(kept, now);
}

}  // namespace pp::test
