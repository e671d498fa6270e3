// How much slower than a quiet machine running a plain build things may go here: the one factor
// every deadline of the harnesses is multiplied by, so that a test gives up on a condition only
// when slowness cannot explain its absence. A deadline is what a quiet machine never comes near;
// it costs nothing while all is well, since the waits end as soon as the condition holds.
#pragma once

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pp::e2e {

// The sanitizers make the program under test (and the harness) several times slower, and more
// so while it starts and while it draws.
inline constexpr double kBuildSlowness =
#if defined(__SANITIZE_ADDRESS__)
    4.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    4.0;
#else
    1.0;
#endif
#else
    1.0;
#endif

// How many CPUs this process may run on (taskset, a container's cpuset).
inline int cpusAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// How busy the machine is for us: the work waiting to run per CPU we may use, from the last
// minute's load and the tasks running at this moment (the minute's average lags behind a burst
// of tests started together), 1 on a machine with room to spare, at most 6.
inline double machineSlowness() {
  // /proc/loadavg: "1.50 1.20 1.00 3/456 7890", the minute's load and the tasks running now.
  double load = 0;
  long running = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, f) != nullptr) {
      char* end = nullptr;
      load = std::strtod(line, &end);
      if (end == line) load = 0;
      for (int field = 0; field < 2 && end != nullptr && *end != '\0'; ++field)
        end = std::strpbrk(end + 1, " ");
      if (end != nullptr) running = std::strtol(end, nullptr, 10);
    }
    std::fclose(f);
  }
  const double perCpu = std::max(load, static_cast<double>(running)) / cpusAvailable();
  return std::clamp(perCpu, 1.0, 6.0);
}

// The factor, taken once per test program: PP_SLOWNESS where a slow runner (an emulator, a
// small board) says so itself, else the build's times the machine's.
inline double slowness() {
  static const double factor = [] {
    if (const char* given = std::getenv("PP_SLOWNESS"); given != nullptr && *given != '\0') {
      const double v = std::strtod(given, nullptr);
      if (v >= 1) return v;
    }
    return kBuildSlowness * machineSlowness();
  }();
  return factor;
}

// A quiet machine's deadline for a plain build, made this build's and this machine's.
inline std::chrono::milliseconds scaled(std::chrono::milliseconds quiet) {
  return std::chrono::milliseconds(
      static_cast<long long>(static_cast<double>(quiet.count()) * slowness()));
}

// For a failure message: how long a wait was given, and why.
inline std::string deadlineText(std::chrono::milliseconds deadline) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f s (this build and machine's slowness: %.1f)",
                static_cast<double>(deadline.count()) / 1000, slowness());
  return text;
}

}  // namespace pp::e2e
