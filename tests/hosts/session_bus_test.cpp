// Whether the window lets D-Bus start a session bus of its own: only a running one is used.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "hosts/window/session_bus.hpp"

namespace pp::window {
namespace {

// A runtime folder of its own for each case, removed afterwards.
class RuntimeDir {
 public:
  RuntimeDir() {
    char pattern[] = "/tmp/pp-bus-XXXXXX";
    // mkdtemp fills in the X's in place and creates the folder, so the pattern has to be a
    // writable array, not a literal.
    path_ = ::mkdtemp(pattern);
  }
  // Takes the socket file along too: closing a bound Unix socket leaves its name in the folder.
  ~RuntimeDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const char* path() const { return path_.c_str(); }
  std::string bus() const { return path_ + "/bus"; }

 private:
  std::string path_;
};

TEST(SessionBus, OnlyAnAddressOrARunningBusSocketCountsAsThere) {
  RuntimeDir none;
  EXPECT_TRUE(sessionBusMissing(nullptr, nullptr));
  EXPECT_TRUE(sessionBusMissing("", ""));
  EXPECT_TRUE(sessionBusMissing(nullptr, none.path()));
  EXPECT_FALSE(sessionBusMissing("unix:path=/run/user/1000/bus", nullptr));

  // A file named bus is not enough: here the name exists but is a regular file.
  RuntimeDir plainFile;
  std::ofstream(plainFile.bus()) << "not a socket";
  EXPECT_TRUE(sessionBusMissing(nullptr, plainFile.path()));

  RuntimeDir withBus;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the zeroed struct supplies the terminator.
  std::strncpy(where.sun_path, withBus.bus().c_str(), sizeof where.sun_path - 1);
  // bind alone creates the socket file. Nothing listens on it, so the check must not depend on a
  // connection being accepted.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  EXPECT_FALSE(sessionBusMissing(nullptr, withBus.path()));
  EXPECT_FALSE(sessionBusMissing("", withBus.path()));
  ::close(fd);
}

TEST(SessionBus, AMissingBusIsDisabledAndAGivenAddressKept) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because the setenv below may invalidate getenv's pointer; `had` keeps unset apart from
  // set but empty.
  const std::string keep = saved != nullptr ? saved : "";
  const bool had = saved != nullptr;

  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere/bus", 1);
  keepFromStartingASessionBus();
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/somewhere/bus");

  // An empty runtime folder, so that a bus really running for the user cannot change the result.
  RuntimeDir none;
  const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string keepRuntime = savedRuntime != nullptr ? savedRuntime : "";
  ::setenv("XDG_RUNTIME_DIR", none.path(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  keepFromStartingASessionBus();
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");

  // The old pointer is only compared with null here; the text comes from the copy.
  if (savedRuntime != nullptr) ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  if (had) ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace pp::window
