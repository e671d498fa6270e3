// The speaker's figures: CPU used by synthesis, the device's buffer, the CPU of the speaker while
// it sleeps and while a tune plays, and the latency from handing a tone over to its first sample
// reaching the device, each against its goal where it has one.
//
//   cmake --build build --target sound_figures && ./build/bench/sound_figures
//
// Runs on SDL's dummy driver (which consumes samples in real time) unless SDL_AUDIODRIVER names
// another; takes about fifteen seconds. On a real device the device's own queue (about one more
// buffer) comes on top of the latency measured here.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "hosts/audio/device_speaker.hpp"
#include "hosts/audio/square_synth.hpp"

namespace {

using namespace pp;
using namespace pp::audio;
using Clock = std::chrono::steady_clock;

double cpuSeconds(clockid_t which) {
  timespec ts{};
  clock_gettime(which, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::vector<SpeakerEvent> farewellTune(Steps start) {
  return {{SpeakerEvent::kTone, start, 5423, 85, 12},
          {SpeakerEvent::kTone, start + 97, 5423, 85, 12},
          {SpeakerEvent::kTone, start + 194, 5423, 85, 12},
          {SpeakerEvent::kTone, start + 291, 6779, 382, 54}};
}

// Synthesis alone: an hour of the farewell tune over and over, rendered in device-sized
// buffers; CPU time per second of sound.
void synthesisAlone() {
  const int rate = DeviceSpeaker::kRate;
  SquareSynth synth(rate);
  Placer placer(Placer::Mode::kFixed, 0);
  const Steps hour = static_cast<Steps>(3600 * kStepsPerSecond);
  std::vector<std::int16_t> buf(DeviceSpeaker::kBufferSamples);
  const double cpu0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  for (Steps t = 0; t < hour; t += 727) {
    for (const auto& ev : farewellTune(t)) placer.place(ev, synth);
    while (synth.position() < stepToSample(t + 727, rate)) synth.render(buf.data(), buf.size());
  }
  const double cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  std::printf("synthesis alone: %.3f s of CPU for 3600 s of sound: %.4f %% of a core\n", cpu,
              100 * cpu / 3600);
}

// What the device is handed, seen from the audio thread: when a tone's first sample goes out.
struct Probe {
  std::mutex m;
  std::condition_variable cv;
  bool armed = false;
  bool heard = false;
  Clock::time_point firstSample;
  int rate = 0;

  void onBuffer(const std::int16_t* s, std::size_t n) {
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> hold(m);
    if (!armed || heard) return;
    const auto first = std::find_if(s, s + n, [](std::int16_t v) { return v != 0; });
    if (first == s + n) return;
    heard = true;
    firstSample = now + std::chrono::nanoseconds(
                            static_cast<long long>(static_cast<double>(first - s) * 1e9 / rate));
    cv.notify_all();
  }
};

const char* verdict(bool met) { return met ? "ok" : "MISS"; }

}  // namespace

int main() {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  synthesisAlone();

  Probe probe;
  const auto start = Clock::now();
  auto hostNow = [start] {
    return static_cast<Steps>(std::chrono::duration<double>(Clock::now() - start).count() *
                              kStepsPerSecond);
  };
  DeviceSpeaker out(hostNow,
                    [&probe](const std::int16_t* s, std::size_t n) { probe.onBuffer(s, n); });
  if (!out.waitOpen()) {
    std::fprintf(stderr, "sound_figures: sound is off: %s\n", out.offReason().c_str());
    return 1;
  }
  probe.rate = out.rate();
  std::printf("driver %s: device buffer %d samples at %d Hz = %.2f ms\n",
              std::getenv("SDL_AUDIODRIVER"), out.bufferSamples(), out.rate(),
              1000.0 * out.bufferSamples() / out.rate());

  // CPU of the whole process while this thread only sleeps: the audio thread, SDL's own work
  // and the wake-ups; first with nothing to play, then while the farewell tunes play.
  const auto processCpu = [] { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); };
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    const double cpu0 = processCpu();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = processCpu() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    std::printf(
        "speaker, nothing to play: %.4f s of CPU in %.2f s: %.4f %% of a core; asleep, "
        "goal 0.00 %%: %s\n",
        cpu, wall, 100 * cpu / wall, verdict(100 * cpu / wall < 0.005));
  }
  {
    const double cpu0 = processCpu();
    const auto wall0 = Clock::now();
    for (int i = 0; i < 4; ++i) {
      for (const auto& ev : farewellTune(hostNow())) out.schedule(ev);
      std::this_thread::sleep_for(std::chrono::milliseconds(1260));
    }
    const double cpu = processCpu() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    std::printf("speaker, the tune playing: %.4f s of CPU in %.2f s: %.4f %% of a core\n", cpu,
                wall, 100 * cpu / wall);
  }

  // Latency: a short tone handed over at a random moment, until its first sample is handed on
  // to the device. Each finds the device asleep, as the program's tones mostly do.
  std::mt19937 random(6);
  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 10000));
    {
      const std::lock_guard<std::mutex> hold(probe.m);
      probe.armed = true;
      probe.heard = false;
    }
    const auto t0 = Clock::now();
    out.schedule({SpeakerEvent::kTone, hostNow(), 1193, 6, 0});
    std::unique_lock<std::mutex> hold(probe.m);
    if (!probe.cv.wait_for(hold, std::chrono::seconds(1), [&] { return probe.heard; })) {
      std::fprintf(stderr, "sound_figures: a tone was never heard\n");
      return 1;
    }
    probe.armed = false;
    ms.push_back(std::chrono::duration<double, std::milli>(probe.firstSample - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "schedule() to first sample, %zu tones: median %.2f, 95th %.2f, max %.2f ms; "
      "goal 10 ms: %s\n",
      ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), verdict(ms.back() <= 10));
  out.finish();
  return 0;
}
