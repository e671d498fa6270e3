// The host in a window of its own (SDL2 video): the screen drawn as the colour text mode drew
// it, integer-scaled and letterboxed, the keyboard through SDL's key and text events, the
// clock from the monotonic clock, the break key, a closed window and the terminal signals.
//
// Nothing spins: sleepUntil waits in SDL until the next event, the deadline, or the next blink
// edge, and that last only while something on the screen blinks or the cursor shows. Only the
// cells that changed are drawn again, and only a changed frame is presented. Minimised or
// hidden, the window draws nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/host.hpp"
#include "hosts/desktop/desktop_host.hpp"
#include "hosts/shared/raster.hpp"
#include "hosts/shared/step_clock.hpp"
#include "hosts/window/window_keys.hpp"
#include "hosts/window/x_display.hpp"

namespace pp::window {
struct SdlVideo;
}
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace pp {

struct WindowOptions {
  int scale = 0;  // the starting size in multiples of 720 x 400; 0: as window::startScale says
  // Ends the program when the display has gone away (x_display.hpp); by default, one line on
  // standard error and status 2.
  window::DisplayLost lost;
};

class WindowHost final : public desktop::DesktopHost {
 public:
  // Opens the window. SDL's accelerated renderer where one starts, else its software renderer.
  // On failure returns nullptr and sets `error` to one line saying why, having left nothing
  // behind. One host at a time. Its clock is `clock`, which the speaker may share.
  static std::unique_ptr<WindowHost> open(std::string& error, const StepClock& clock,
                                          const WindowOptions& options = {});

  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;
  ~WindowHost() override;

  // Closes the window and gives the signals back. Safe to call more than once.
  void restore();

  // The name of the renderer in use ("software", "opengl", ...), for reports.
  std::string rendererName() const;

  void attach(const Screen& screen) override;
  void sleepUntil(Steps deadline, bool wakeOnInput) override;

 private:
  explicit WindowHost(const StepClock& clock);

  // ---- Opening and events (window_host.cpp) --------------------------------------------------
  bool start(const WindowOptions& options, std::string& error);
  void handle(const SDL_Event& event);
  [[noreturn]] void displayLost(const std::string& why);
  void read() override;
  std::uint64_t nextEdge(std::uint64_t mono) const;

  // ---- Drawing (window_renderer.cpp) ---------------------------------------------------------
  bool makeRenderer(bool software, std::string& error);
  void dropRenderer();
  bool rendererChosenByUser() const;
  void present() override;
  bool visible() const;

  // ---- Full screen (full_screen.cpp) ---------------------------------------------------------
  void toggleFullScreen();

  const window::SdlVideo* sdl_ = nullptr;  // SDL, once the window opens (sdl_video.hpp)
  const Screen* screen_ = nullptr;
  window::DisplayLost lost_;       // ends the program when the display has gone (x_display.hpp)
  std::string keptCharacterType_;  // the character type the window found, put back as it closes

  // The display.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // The painter draws the changed cells straight into the texture's locked pixels, in its
  // format: there is no frame of the program's own.
  raster::Painter painter_;
  bool software_ = false;  // SDL's software renderer, whose window surface keeps its pixels
  bool stale_ = true;      // the window needs the whole frame presented again (exposed, resized...)
  raster::Rect changed_;   // the region of the texture changed since the last present
  bool hidden_ = false;
  // Full screen made by the host itself, where no window manager does it: the window moved and
  // sized over the display, and where it was before.
  bool coversDisplay_ = false;
  int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;

  // The keyboard.
  window::KeyMap keyMap_;
  std::vector<KeyEvent> mapped_;
};

}  // namespace pp
