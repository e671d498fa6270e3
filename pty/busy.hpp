// The machine kept busy beside a test: threads that only spin, one for each of two CPUs, at the
// test's own priority, for as long as this lasts. What a busy build machine does to the program
// under test: it runs late, and reads its keys late.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace pp::e2e {

class Busy {
 public:
  explicit Busy(int threads = 2) {
    for (int k = 0; k < threads; ++k)
      spinners_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~Busy() {
    stop_ = true;
    for (std::thread& t : spinners_) t.join();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

}  // namespace pp::e2e
