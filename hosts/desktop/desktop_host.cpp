#include "hosts/desktop/desktop_host.hpp"

#include "hosts/desktop/break_signals.hpp"

namespace pp::desktop {

namespace {

constexpr std::uint64_t kReadEveryNs = 2000000;      // reads when only the break key matters
constexpr std::uint64_t kPresentEveryNs = 10000000;  // longest a change may wait to be shown

}  // namespace

void DesktopHost::collect(Input& in, bool keysWanted) {
  if (!open_) return;
  const std::uint64_t mono = clock_.monoNs();
  if (keysWanted || mono - lastRead_ >= kReadEveryNs) readNow();
  if (breakSignalled()) pending_.requestBreak();
  pending_.handTo(in);
  if (mono - lastPresent_ >= kPresentEveryNs || presentDue()) presentNow();
}

void DesktopHost::readNow() {
  lastRead_ = clock_.monoNs();
  read();
}

void DesktopHost::presentNow() {
  lastPresent_ = clock_.monoNs();
  present();
}

bool DesktopHost::inputWaiting() const {
  return !pending_.keys.empty() || pending_.breakRequested || breakSignalled();
}

}  // namespace pp::desktop
