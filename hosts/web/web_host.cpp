#include "hosts/web/web_host.hpp"

#include <algorithm>

// ---- The page's side (library_web.js) --------------------------------------------------------
// Times are of the monotonic clock in milliseconds: performance.now(), which is what
// CLOCK_MONOTONIC reads under emscripten.
extern "C" {
// Puts the region x, y, w, h of the 720x400 RGBA frame at `frame` on the canvas (none when w
// is 0); `textChanged` when the characters of a row changed since the text mirror last read
// them, for it to look again once the frame is shown.
void pp_js_present(const void* frame, int x, int y, int w, int h, int textChanged);
// Suspends the program until `untilMs` (no deadline when negative), a key when `wakeOnInput`,
// the new-game button, or the page coming back into view. Returns why it woke.
int pp_js_wait(double untilMs, int wakeOnInput);
// One speaker entry: its fields, and the moments its sound starts and ends and its tail ends.
void pp_js_speaker(int kind, double start, double divisor, double sound, double tail,
                   double startMs, double soundEndMs, double endMs);
// The game is running (1) or has ended with `status` (0).
void pp_js_game(int running, int status);
}

namespace pp::web {

namespace {

// Why pp_js_wait woke: as library_web.js names them.
constexpr int kWokeNewGame = 2;

constexpr double kNsPerMs = 1e6;

// A wake later than this after its deadline is a late one, which the program catches up on: a
// tick. Timers of a page in view come a few milliseconds late; one out of sight is woken at most
// once a second, or once a minute, or not at all.
constexpr std::uint64_t kLateNs = nsFromPit(kPitPerTick);

}  // namespace

WebHost::WebHost() : frame_(raster::kPixels) {}

void WebHost::attach(const Screen& screen) {
  screen_ = &screen;
  mirrored_.forget();
}

void WebHost::collect(Input& in, bool /*keysWanted*/) {
  // The keys arrived while the program slept; the type-ahead is the model's. While it catches
  // up they wait for the moment they came at, the present; the break key does not.
  if (!behind_) {
    pending_.handTo(in);
  } else if (pending_.breakRequested) {
    in.requestBreak();
    pending_.breakRequested = false;
  }
}

void WebHost::sleepUntil(Steps deadline, bool wakeOnInput) {
  const std::uint64_t until = clock_.monoDeadline(deadline);
  const bool timed = until != 0;
  if (behind_) {
    // A deadline the page's clock has passed: reached at once. Anything else (a wait for a key
    // alone, a moment still to come) ends the catching up: the program's clock is the page's
    // again.
    if (timed && deadline <= clock_.now()) {
      caught_ = std::max(caught_, deadline);
      return;
    }
    behind_ = false;
  }
  for (;;) {
    const std::uint64_t mono = clock_.monoNs();
    present(mono);
    if (timed && mono >= until) {
      if (mono - until > kLateNs) {
        behind_ = true;
        caught_ = deadline;
      }
      return;
    }
    if (wakeOnInput && (!pending_.keys.empty() || pending_.breakRequested)) return;
    // Until the deadline, or the next blink edge while the screen shows one.
    std::uint64_t wake = until;
    if (const std::uint64_t edge = nextEdge(mono); edge != 0)
      wake = wake == 0 ? edge : std::min(wake, edge);
    pageWait(wake, wakeOnInput);
  }
}

void WebHost::schedule(const SpeakerEvent& e) {
  // The moments on the monotonic clock at which the entry's steps begin; the page maps them to
  // the audio clock.
  const auto at = [&](Steps s) {
    return static_cast<double>(clock_.monoAt(s * kPitPerStep)) / kNsPerMs;
  };
  pp_js_speaker(e.kind == SpeakerEvent::kSilence ? 1 : 0, static_cast<double>(e.start), e.divisor,
                e.sound, e.tail, at(e.start), at(e.start + e.sound),
                at(e.start + e.sound + e.tail));
}

void WebHost::startGame() {
  pending_ = Input{};
  playing_ = true;
  behind_ = false;
  pp_js_game(1, 0);
}

void WebHost::awaitNewGame(int status) {
  playing_ = false;
  pending_ = Input{};
  behind_ = false;
  pp_js_game(0, status);
  for (;;) {
    const std::uint64_t mono = clock_.monoNs();
    present(mono);
    if (pageWait(nextEdge(mono), false) == kWokeNewGame) return;
  }
}

bool WebHost::keyDown(const BrowserKey& key) { return playing_ && take(pending_, mapKey(key)); }

std::span<const std::uint32_t> WebHost::reference() {
  reference_.resize(raster::kPixels);
  if (screen_ != nullptr) raster::renderInto(*screen_, shown_, reference_);
  return reference_;
}

void WebHost::present(std::uint64_t monoNs) {
  if (screen_ == nullptr) return;
  shown_ = raster::phaseAt(static_cast<std::int64_t>(monoNs));
  const raster::Rect r = painter_.update(*screen_, shown_, frame_);
  // A character can change with no pixel changing (a blank for a blank, a blinking one in its
  // off phase): the mirror hears of it all the same.
  const bool text = mirrored_.differs(*screen_);
  if (!r.empty() || text) pp_js_present(frame_.data(), r.x, r.y, r.w, r.h, text ? 1 : 0);
}

std::uint32_t WebHost::takeChangedRows() {
  return screen_ == nullptr ? 0 : mirrored_.take(*screen_);
}

int WebHost::pageWait(std::uint64_t untilNs, bool wakeOnInput) {
  return pp_js_wait(untilNs == 0 ? -1.0 : static_cast<double>(untilNs) / kNsPerMs,
                    wakeOnInput ? 1 : 0);
}

std::uint64_t WebHost::nextEdge(std::uint64_t monoNs) const {
  if (screen_ == nullptr) return 0;
  return static_cast<std::uint64_t>(
      raster::nextChange(*screen_, static_cast<std::int64_t>(monoNs)));
}

}  // namespace pp::web
