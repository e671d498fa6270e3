// The /proc readers.
#include "bench/lib/proc.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace pp::bench {

namespace {

std::string statusOf(pid_t pid) { return "/proc/" + std::to_string(pid) + "/status"; }

// The sum of the numbers after the fields `keys` ("VmHWM:") of the status file at `path`; 0 for
// a field, or a file, that is not there.
long statusSum(const std::string& path, std::initializer_list<const char*> keys) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  char line[256];
  long total = 0;
  while (std::fgets(line, sizeof line, f))
    for (const char* key : keys)
      if (const std::size_t n = std::strlen(key); std::strncmp(line, key, n) == 0)
        total += std::strtol(line + n, nullptr, 10);  // 0 where no number follows
  std::fclose(f);
  return total;
}

}  // namespace

double threadCpuSeconds(pid_t pid, pid_t tid) {
  std::FILE* f = std::fopen(
      ("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat").c_str(),
      "r");
  if (!f) return 0;
  char line[64];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // The first field, in nanoseconds; 0 where it is not a number that fits.
  char* end = nullptr;
  errno = 0;
  unsigned long long ns = read ? std::strtoull(line, &end, 10) : 0;
  if (!read || end == line || errno == ERANGE) ns = 0;
  return static_cast<double>(ns) * 1e-9;
}

long contextSwitches(pid_t pid) {
  long total = 0;
  std::error_code ec;
  // The status file of a process counts the switches of its main thread alone, so every thread's
  // own file is added up. If the directory cannot be opened, the loop has nothing to visit and the
  // total stays 0.
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(dir, ec))
    total += statusSum(task.path() / "status",
                       {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"});
  return total;
}

long peakRssKiB(pid_t pid) { return statusSum(statusOf(pid), {"VmHWM:"}); }

long rssKiB(pid_t pid) { return statusSum(statusOf(pid), {"VmRSS:"}); }

std::string selfDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the link, the working directory stands in.
  return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace pp::bench
