/*
 * Sleeps in one ppoll on the wake pipe and, if asked, standard input, then sorts the outcome into
 * flags; the pipe is drained here, the input left unread.
 */
#include "hosts/terminal/wake_wait.hpp"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "hosts/desktop/break_signals.hpp"
#include "hosts/shared/step_clock.hpp"

namespace pp::terminal {

Woken waitForWake(std::optional<std::uint64_t> leftNs, bool withInput) {
  timespec timeout{};
  if (leftNs) {
    // 1,500,000,000 ns becomes 1 s and 500,000,000 ns, as tv_nsec must stay below a second.
    timeout.tv_sec = static_cast<time_t>(*leftNs / kNsPerSecond);
    timeout.tv_nsec = static_cast<long>(*leftNs % kNsPerSecond);
  }
  pollfd fds[2] = {{desktop::wakeFd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  const nfds_t count = withInput ? 2 : 1;
  Woken woken;
  if (ppoll(fds, count, leftNs ? &timeout : nullptr, nullptr) < 0) {
    woken.failed = errno != EINTR;
    return woken;
  }
  if (fds[0].revents & POLLIN) {
    desktop::drainWakePipe();
    woken.pipe = true;
  }
  if (count == 2 && fds[1].revents != 0) {
    // These bits arrive unasked; one beside POLLIN still leaves input false.
    woken.hangUp = (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    woken.input = !woken.hangUp;
  }
  return woken;
}

}  // namespace pp::terminal
