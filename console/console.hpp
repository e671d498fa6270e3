// The console services: text screen and printing, key reads, numeric entry, sound, clock,
// the one-second ticker, random numbers, the error trap and the end of the program.
//
// A deterministic model. Everything it shows or sounds goes through the Host; everything it
// learns of the outside (keys, time) comes from the Host. Every public operation begins with an
// event check, so that a due ticker handler runs between two steps of the main flow and never
// inside an operation.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp737.hpp"
#include "console/host.hpp"
#include "console/numbers.hpp"
#include "console/screen.hpp"

namespace pp {

// Thrown by endProgram; main catches it, restores the host and returns the status.
struct ProgramEnd {
  int status;
};

// Exit statuses.
inline constexpr int kExitFarewell = 0;
inline constexpr int kExitFatalError = 1;
inline constexpr int kExitBreak = 130;

// The clock reading's seconds per tick: 0.05492549321979919 in the working precision.
extern const Real kSecondsPerTick;

class Console {
 public:
  // The console on `host`, sounding through `speaker`; both must outlive it.
  Console(Host& host, Speaker& speaker);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // ---- Text screen -------------------------------------------------------------------------
  void clearScreen();
  void setColor(int foreground, int background);
  void locate(std::optional<int> row, std::optional<int> column = std::nullopt);
  void setCursorVisible(bool visible);
  void setCursorShape(std::optional<int> first, std::optional<int> last = std::nullopt);
  void printText(std::string_view text);
  void printNumber(Real x);
  void newLine();
  void tabTo(int n);
  std::string repeatChar(int n, std::string_view text);

  // ---- Keys --------------------------------------------------------------------------------
  // Empty, one character, or character 0 followed by the scan code. Never waits for a key, but
  // when none is there and the pass since the last poll had no effect (no cell, no cursor, no
  // tone queued), the host sleeps: until the next clock tick, or, once the loop's idle pass is
  // known, until the next moment at which anything the pass looks at can change (a key, the
  // ticker's due tick, a waiting tone's start). A pass that has an effect runs again at once.
  std::string pollKey();
  // Waits for a key; one character (code 0 for an extended key, whose scan code is dropped).
  std::string waitKey();
  // The line-edited numeric entry, echoed at the cursor; the leading numeric value of the line.
  Real inputNumber();

  // ---- Sound -------------------------------------------------------------------------------
  void tone(int frequency, Real durationTicks);
  void beep();
  void playTune(std::string_view tune);

  // ---- Clock, ticker, random numbers -------------------------------------------------------
  void delaySeconds(Real seconds);
  Real clockSeconds();
  void tickerArm(Real seconds, std::function<void()> handler);
  void tickerOn();
  void tickerStop();
  void tickerOff();
  // The event check the main flow makes before a step that calls no console operation.
  void eventCheck();
  void reseed(Real seed);
  Real random01();

  // ---- Errors and the end ------------------------------------------------------------------
  void errorTrap(std::function<void()> handler);
  // Runs the program's body; every run-time error goes to the trap handler, or ends the
  // program with the fatal error text. Returns only by ProgramEnd. Never inlined: the page's
  // build catches exceptions only in the functions it names (PP_WEB_CATCHING, CMakeLists.txt).
  [[noreturn, gnu::noinline]] void run(const std::function<void()>& body);
  [[noreturn]] void endProgram(int status);

  // ---- Read access for hosts, tests and benchmarks -----------------------------------------
  const Screen& screen() const { return screen_; }
  std::uint8_t attribute() const { return attr_; }
  std::size_t tonesWaiting();  // entries queued behind the sounding one (a polling loop's look)
  Steps playbackEnd() const { return playEnd_; }

 private:
  struct Entry {
    Steps start;
    std::uint32_t divisor, sound, tail;
  };
  // The one-second ticker: its period and countdown in clock ticks, and its four flags (held: a
  // due tick not delivered yet).
  struct TickerState {
    int period = 0, countdown = 0;
    bool on = false, stopped = false, inHandler = false, held = false;
  };

  // What pollKey knows of the pass of a polling loop that ran since the last poll: whether it
  // had an effect, whether it looked at anything that changes with time, and how many event
  // checks it made. A loop's idle pass is the one seen twice in a row, with no key, no effect
  // and no look at time, making the same checks: the loop repeats it until something changes.
  struct PassWatch {
    Screen screen;                   // the screen as the last poll left it
    std::uint64_t checksAtPoll = 0;  // steps_ when the last poll began
    bool begunWithoutKey = false;    // the last poll gave no key
    bool queued = false;             // a tone queued
    bool timed = false;              // the clock, a random number, a wait or the ticker used
    bool queueWatched = false;       // the count of waiting tones read
    std::optional<std::uint64_t> lastQuiet;  // the checks of the pass before, when it was idle
    std::optional<std::uint64_t> idle;       // the checks of the loop's idle pass, once known
  };

  void sync();            // brings the clock, the ticker's countdown and the tone queue up to `now`
  std::size_t waiting();  // entries queued behind the sounding one
  // The first entry yet to start (at the clock's last reading), or the queue's end.
  std::deque<Entry>::const_iterator firstWaiting() const;
  void sleep(Steps deadline, bool wakeOnInput);  // the host's sleep, in a console operation
  // An idle polling loop's sleep: until anything its pass looks at can change. The passes it
  // would have run meanwhile, one a clock tick, count as made (`checks` event checks each).
  void restUntilChange(std::uint64_t checks, bool queueWatched);
  void breakCheck(bool keysWanted);
  [[noreturn]] void actOnBreak();
  std::optional<KeyPress> takeKey(bool wait);  // from the type-ahead; waits when asked
  void putChar(std::uint8_t c);
  void writeCell(std::uint8_t c);
  void newLineAction();
  void scrollUp();
  void printItem(std::string_view text);
  void queueEntry(std::uint32_t divisor, std::uint32_t sound, std::uint32_t tail);
  void waitForQueueEnd();
  [[noreturn]] void fatal(int code);

  Host& host_;
  Speaker& speaker_;
  Screen screen_;
  PassWatch pass_;
  std::uint8_t attr_ = 7;
  Input input_;
  int startFirst_, startLast_;
  bool startVisible_;

  Steps now_ = 0;
  Steps lastTick_ = 0;
  std::deque<Entry> queue_;
  Steps playEnd_ = 0;
  bool tuneBackground_ = false;
  int tuneOctave_ = 4;

  TickerState ticker_;
  std::function<void()> tickerHandler_;

  std::uint32_t random_ = 0;

  std::function<void()> trapHandler_;
  bool inTrap_ = false;
  std::uint64_t steps_ = 0;  // event checks made; the "where" of the fatal error text
};

}  // namespace pp
