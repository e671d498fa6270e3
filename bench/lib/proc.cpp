// The /proc readers.
#include "bench/lib/proc.hpp"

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
        total += std::atol(line + n);
  std::fclose(f);
  return total;
}

}  // namespace

double threadCpuSeconds(pid_t pid, pid_t tid) {
  std::FILE* f = std::fopen(
      ("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat").c_str(),
      "r");
  if (!f) return 0;
  unsigned long long ns = 0;
  if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
  std::fclose(f);
  return static_cast<double>(ns) * 1e-9;
}

long contextSwitches(pid_t pid) {
  long total = 0;
  std::error_code ec;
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
  return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace pp::bench
