// A keyboard for weston's headless backend, which has no seat of its own: loaded into weston with
// --modules=, it adds a seat with a keyboard and presses the keys it reads from the FIFO named by
// the environment's PP_WESTON_KEYS. Each line is "d CODE" (pressed) or "u CODE" (released), CODE
// an evdev key code (linux/input-event-codes.h). The keyboard's map is the compositor's
// ([keyboard] in weston.ini), set before any key: a layout switch is a key like any other.
//
// A key is pressed only once a client has the keyboard's focus and listens to the keyboard: one
// written before the window shows waits for it, rather than go to nobody. So the keys reach the
// window the same way however fast the test writes them and however slowly the window comes.
//
// libweston exports what a backend uses to make a seat and feed it, but declares it only in its
// private headers: the declarations are made here, as libweston 10 has them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <utility>

extern "C" {
#include <libweston/libweston.h>
#include <wayland-server-core.h>

void weston_seat_init(struct weston_seat* seat, struct weston_compositor* ec,
                      const char* seat_name);
void weston_seat_release(struct weston_seat* seat);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
}

namespace {

struct Keys {
  weston_seat seat{};
  wl_event_source* source = nullptr;
  wl_event_source* retry = nullptr;               // while keys wait for a listener
  std::deque<std::pair<unsigned, bool>> waiting;  // evdev code, pressed
  wl_listener destroy{};
  int fd = -1;
  char line[64] = "";
  std::size_t used = 0;
};

constexpr int kRetryMs = 5;

// Presses the waiting keys while a client listens to the keyboard; else tries again shortly.
void flush(Keys& k) {
  const weston_keyboard* keyboard = weston_seat_get_keyboard(&k.seat);
  const bool heard = keyboard != nullptr && keyboard->focus != nullptr &&
                     wl_list_empty(&keyboard->focus_resource_list) == 0;
  while (heard && !k.waiting.empty()) {
    const auto [code, down] = k.waiting.front();
    k.waiting.pop_front();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    notify_key(&k.seat, &now, code,
               down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
               STATE_UPDATE_AUTOMATIC);
  }
  if (!k.waiting.empty()) wl_event_source_timer_update(k.retry, kRetryMs);
}

int retry(void* data) {
  flush(*static_cast<Keys*>(data));
  return 0;
}

void take(Keys& k, const char* line) {
  // A line is "d CODE" or "u CODE"; anything else is passed over.
  while (*line == ' ') ++line;
  const char what = *line;
  if (what != 'd' && what != 'u') return;
  char* end = nullptr;
  const unsigned long code = std::strtoul(line + 1, &end, 10);
  if (end == line + 1 || code > 0xFFFF) return;
  k.waiting.emplace_back(static_cast<unsigned>(code), what == 'd');
}

// Whole lines as they come; a line split across reads waits for its end.
int readable(int fd, uint32_t, void* data) {
  Keys& k = *static_cast<Keys*>(data);
  for (;;) {
    const ssize_t n = read(fd, k.line + k.used, sizeof k.line - 1 - k.used);
    if (n <= 0) break;
    k.used += static_cast<std::size_t>(n);
    k.line[k.used] = '\0';
    char* end = nullptr;
    while ((end = std::strchr(k.line, '\n')) != nullptr) {
      *end = '\0';
      take(k, k.line);
      k.used -= static_cast<std::size_t>(end + 1 - k.line);
      std::memmove(k.line, end + 1, k.used + 1);
    }
    if (k.used == sizeof k.line - 1) k.used = 0;  // no line is this long: dropped
  }
  flush(k);
  return 0;
}

void gone(wl_listener* listener, void*) {
  Keys* k = wl_container_of(listener, k, destroy);
  wl_list_remove(&k->destroy.link);
  wl_event_source_remove(k->source);
  wl_event_source_remove(k->retry);
  close(k->fd);
  weston_seat_release(&k->seat);
  delete k;
}

}  // namespace

extern "C" WL_EXPORT int wet_module_init(weston_compositor* ec, int*, char**) {
  const char* path = std::getenv("PP_WESTON_KEYS");
  if (path == nullptr || *path == '\0') {
    weston_log("weston_keys: PP_WESTON_KEYS names no FIFO\n");
    return -1;
  }
  // Read and written: the FIFO never reads as ended while the test opens and closes it.
  const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    weston_log("weston_keys: %s: %s\n", path, std::strerror(errno));
    return -1;
  }
  Keys* k = new Keys;
  k->fd = fd;
  weston_seat_init(&k->seat, ec, "default");
  if (weston_seat_init_keyboard(&k->seat, nullptr) != 0) {
    weston_seat_release(&k->seat);
    close(fd);
    delete k;
    return -1;
  }
  wl_event_loop* loop = wl_display_get_event_loop(ec->wl_display);
  k->source = wl_event_loop_add_fd(loop, fd, WL_EVENT_READABLE, readable, k);
  k->retry = wl_event_loop_add_timer(loop, retry, k);
  k->destroy.notify = gone;
  wl_signal_add(&ec->destroy_signal, &k->destroy);
  return 0;
}
