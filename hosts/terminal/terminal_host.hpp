// The host on a real terminal: the screen through curses, the keyboard in raw mode, the clock
// from the monotonic clock, the break key and the terminal signals, and a terminal that is
// given back as it was on every way out, a crash included.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "console/host.hpp"
#include "hosts/desktop/desktop_host.hpp"
#include "hosts/shared/step_clock.hpp"
#include "hosts/terminal/colours.hpp"
#include "hosts/terminal/front_buffer.hpp"
#include "hosts/terminal/keys.hpp"

namespace pp {

class TerminalHost final : public desktop::DesktopHost {
 public:
  // Takes the terminal: the alternate screen, raw mode (Ctrl+C is an ordinary key), the cursor
  // hidden. Needs standard input and output to be terminals, a known terminal type that can
  // place the cursor, and a UTF-8 locale (the user's, else C.UTF-8). On failure returns nullptr
  // and sets `error` to one line, without having touched the terminal. One host at a time.
  // Its clock is `clock`, which the speaker may share.
  static std::unique_ptr<TerminalHost> open(std::string& error,
                                            const StepClock& clock = StepClock());

  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  ~TerminalHost() override;

  // Gives the terminal back exactly as it was found. Safe to call more than once.
  void restore();

  void attach(const Screen& screen) override;
  void sleepUntil(Steps deadline, bool wakeOnInput) override;

 private:
  explicit TerminalHost(const StepClock& clock) : DesktopHost(clock) {}

  // ---- Taking the terminal (terminal_host.cpp): in steps; on failure gives back what it took.
  bool start(std::string& error);
  bool startCurses();              // curses on standard input and output
  void setInputModes();            // raw keys, no echo, the cursor hidden
  static void defineKeys();        // both forms of each cursor key
  void prepareEmergencyRestore();  // what a crash writes to give the terminal back
  void clearTerminal();            // a blank screen, the size to be read afresh

  // ---- The display (terminal_display.cpp) ----------------------------------------------------
  void setUpColours();          // the colour depth, its pairs, the colours shown bold
  static void prepareGlyphs();  // the glyph shown for each code
  void prepareCursorShapes();   // the shapes the terminal can set, and its reset
  void present() override;
  bool presentDue() override;  // a resize waits
  void presentNotice();
  void checkSize();
  void drawCell(int row, int col, const Cell& cell);

  // ---- The keyboard (terminal_host.cpp) ------------------------------------------------------
  void read() override;

  const Screen* screen_ = nullptr;

  // The display.
  void* curses_ = nullptr;  // the curses SCREEN
  terminal::Depth depth_ = terminal::Depth::kMono;
  FrontBuffer front_;
  std::array<bool, 16 * 8> boldFor_{};  // by background * 16 + foreground
  bool tooSmall_ = false;
  bool noticeShown_ = false;
  int shownCursor_ = -1;  // 0 hidden, 1 underline, 2 block; -1 unknown
  int shownRow_ = -1, shownCol_ = -1;
  std::string shapeBlock_, shapeUnderline_, shapeReset_;  // empty when the terminal has none
  std::string cursorNormal_;  // the terminal's normal cursor; empty when it has none
  bool shapeSent_ = false;

  // The keyboard.
  terminal::Utf8Decoder utf8_;
  bool inputGone_ = false;
};

}  // namespace pp
