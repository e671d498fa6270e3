// The speaker as the real program plays it: the recording, read back by sox, holds the sounds
// the screens played with their lengths and pitches; a recording cut short by a signal is still
// a whole file; with no usable audio driver the program runs on and says the sound was off; and
// nothing the audio libraries print gets out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/program.hpp"
#include "tests/support/sound_measure.hpp"

namespace pp::e2e {
namespace {

namespace fs = std::filesystem;
using pp::testing::measuredHz;
using pp::testing::SoundRun;
using pp::testing::soundRuns;

constexpr int kRate = 48000;  // the recording's rate
constexpr double kSamplesPerStep = 2048.0 * kRate / 1193182.0;
constexpr int kStepsPerTick = 32;

// A length in steps as a length in samples of the recording.
double samples(double steps) { return steps * kSamplesPerStep; }

// ---- Reading the recording with sox
// ---------------------------------------------------------------

// What a shell command printed, and its exit status.
struct Output {
  std::string text;
  int status = -1;
};

Output run(const std::string& command) {
  Output out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
  const int st = ::pclose(p);
  out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string soxi(const fs::path& file, const char* option) {
  Output o = run(std::string("soxi ") + option + " '" + file.string() + "' 2>&1");
  EXPECT_EQ(o.status, 0) << "soxi " << option << ": " << o.text;
  while (!o.text.empty() && o.text.back() == '\n') o.text.pop_back();
  return o.text;
}

// The recording's samples as sox decodes them, after soxi has accepted the file as 16-bit mono
// PCM at the recording rate.
std::vector<std::int16_t> readRecording(const fs::path& file) {
  if (run("command -v sox >/dev/null && command -v soxi >/dev/null").status != 0) {
    ADD_FAILURE() << "sox and soxi are needed (Debian package sox)";
    return {};
  }
  EXPECT_EQ(soxi(file, "-t"), "wav");
  EXPECT_EQ(soxi(file, "-r"), std::to_string(kRate));
  EXPECT_EQ(soxi(file, "-c"), "1");
  EXPECT_EQ(soxi(file, "-b"), "16");
  EXPECT_EQ(soxi(file, "-e"), "Signed Integer PCM");
  const std::string count = soxi(file, "-s");
  const Output raw = run("sox -V1 '" + file.string() + "' -t raw -e signed -b 16 -L -c 1 -");
  EXPECT_EQ(raw.status, 0);
  std::vector<std::int16_t> s(raw.text.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(raw.text[2 * i]) |
                                     static_cast<unsigned char>(raw.text[2 * i + 1]) << 8);
  // The header's length is the length of what is there.
  EXPECT_EQ(count, std::to_string(s.size()));
  EXPECT_EQ(raw.text.size() % 2, 0u);
  return s;
}

// A scratch file for the recording, removed afterwards.
class ProgramSound : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() /
            ("pp-e2e-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
    fs::remove(file_);
  }
  void TearDown() override { fs::remove(file_); }
  fs::path file_;
};

// ---- What the screens play
// -------------------------------------------------------------------------

struct Note {
  const char* name;
  double hz;
  int sounding, silent;  // steps
};

// The two farewell tunes: three twelfths and a dotted quarter each, in octave 1.
const std::vector<Note> kFarewell = {
    {"A", 220.02, 85, 12}, {"A", 220.02, 85, 12}, {"A", 220.02, 85, 12}, {"F", 176.01, 382, 54},
    {"G", 198.01, 85, 12}, {"G", 198.01, 85, 12}, {"G", 198.01, 85, 12}, {"E", 165.01, 382, 54},
};

// The runs of `notes`, starting at runs[first]: lengths and gaps to the sample, pitches.
void expectNotes(const std::vector<std::int16_t>& s, const std::vector<SoundRun>& runs,
                 std::size_t first, const std::vector<Note>& notes) {
  ASSERT_GE(runs.size(), first + notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const SoundRun& r = runs[first + i];
    SCOPED_TRACE(std::string("note ") + std::to_string(i + 1) + ", " + notes[i].name);
    EXPECT_NEAR(static_cast<double>(r.length()), samples(notes[i].sounding), 1.0);
    EXPECT_NEAR(measuredHz(s, r.begin, r.end, kRate), notes[i].hz, 0.01);
    if (i + 1 < notes.size() && notes[i].silent < 50) {  // the gap inside a tune
      EXPECT_NEAR(static_cast<double>(runs[first + i + 1].begin - r.end), samples(notes[i].silent),
                  1.0);
    }
  }
}

// ---- The recording -----------------------------------------------------------------------------

// A wrong key's sweep at the menu, then the farewell, recorded on the real audio path.
TEST_F(ProgramSound, RecordingHoldsTheSweepAndTheFarewellTunes) {
  PtyTerminal t;
  t.spawn(program({"--record-sound", file_.string()}, {"SDL_AUDIODRIVER=dummy"}));
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));
  t.send("x");
  t.pumpFor(milliseconds(1000));  // the sweep lasts 0.55 s: it ends before the first tune
  t.send("0");
  ASSERT_TRUE(t.waitForText(12, 20, "Σε περιμένω", kWait)) << t.screenText();
  expectEndedAndRestored(t, 0);
  const double wallSeconds = std::chrono::duration<double>(Clock::now() - t.spawnedAt()).count();
  EXPECT_EQ(t.stderrText(), "");

  const auto s = readRecording(file_);
  const auto runs = soundRuns(s);
  ASSERT_EQ(runs.size(), 1 + kFarewell.size());

  // The sweep: ten tones of one tick each, back to back, 500 Hz to 5000 Hz.
  EXPECT_NEAR(static_cast<double>(runs[0].length()), samples(10 * kStepsPerTick), 1.0);
  for (int i = 0; i < 10; ++i) {
    const auto from = runs[0].begin + static_cast<std::int64_t>(samples(32 * i + 4));
    const auto to = runs[0].begin + static_cast<std::int64_t>(samples(32 * i + 28));
    const int divisor = 1193182 / (500 * (i + 1));  // the timer divides by a whole number
    const double hz = 1193182.0 / divisor;
    EXPECT_NEAR(measuredHz(s, from, to, kRate), hz, hz * 1e-3) << "sweep tone " << i + 1;
  }

  // The tunes: the notes exact to the sample; the second tune queued after the 27-tick wait
  // (which may end up to a tick early); then the fourteen 4-tick waits of the colour cycle, and
  // the recording ends with the program.
  expectNotes(s, runs, 1, kFarewell);
  const double secondTune = static_cast<double>(runs[5].begin - runs[1].begin);
  EXPECT_GE(secondTune, samples(26 * kStepsPerTick) - 1);
  EXPECT_LE(secondTune, samples(28 * kStepsPerTick));
  const double tail = static_cast<double>(static_cast<std::int64_t>(s.size()) - runs[5].begin);
  EXPECT_GE(tail, samples(55 * kStepsPerTick));
  EXPECT_LE(tail, samples(56 * kStepsPerTick) + 0.5 * kRate);
  EXPECT_LE(static_cast<double>(s.size()) / kRate, wallSeconds);
}

// SIGTERM while the wrong answer's message shows: the file is still whole and holds the tone.
TEST_F(ProgramSound, RecordingCutShortBySigtermIsAWholeFile) {
  PtyTerminal t;
  t.spawn(program({"--mute", "--record-sound", file_.string()}));
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));
  ASSERT_NO_FATAL_FAILURE(choose(t, "3", 8, 15, "Σε "));
  t.send("1\r");  // no product of 2 to 9 is 1
  ASSERT_TRUE(t.waitForText(15, 30, "Λ Α Θ Ο Σ  !!", kWait)) << t.screenText();
  t.sendSignal(SIGTERM);
  expectEndedAndRestored(t, 130);

  const auto s = readRecording(file_);
  const auto runs = soundRuns(s);
  ASSERT_EQ(runs.size(), 1u);  // 300 Hz for 8 ticks
  EXPECT_NEAR(static_cast<double>(runs[0].length()), samples(8 * kStepsPerTick), 1.0);
  const int divisor = 1193182 / 300;  // the timer divides by a whole number
  EXPECT_NEAR(measuredHz(s, runs[0].begin, runs[0].end, kRate), 1193182.0 / divisor, 0.01);
}

// ---- No usable audio driver
// ----------------------------------------------------------------------

// The program runs to the farewell exactly the same, silently, and says afterwards why; the
// recording is made all the same.
TEST_F(ProgramSound, WithoutAUsableDriverTheSoundIsOffAndSaidSo) {
  PtyTerminal t;
  t.spawn(program({"--record-sound", file_.string()}, {"SDL_AUDIODRIVER=nonexistent"}));
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));
  t.send("0");
  ASSERT_TRUE(t.waitForText(12, 20, "Σε περιμένω να ξαναπαίξουμε NIKOS ....", kWait))
      << t.screenText();
  expectShown(t, {{12, 20, "Σε περιμένω να ξαναπαίξουμε NIKOS ....", 14, 0}});
  expectEndedAndRestored(t, 0);

  const std::string prefix = "propaideia: sound was off: ";
  const std::string& err = t.stderrText();
  EXPECT_TRUE(err.starts_with(prefix)) << err;
  EXPECT_GT(err.size(), prefix.size() + 1) << "no reason given: " << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;

  const auto s = readRecording(file_);
  const auto runs = soundRuns(s);
  ASSERT_EQ(runs.size(), kFarewell.size());
  expectNotes(s, runs, 0, kFarewell);
}

// ALSA's library writes a dozen lines straight to fd 2 on a machine without a sound card, while
// the device opens beside the terminal's set-up and when it closes. None of it gets out: the
// program's standard error (the player's screen) holds at most its own line about the sound.
TEST_F(ProgramSound, NothingTheAudioLibrariesSayGetsOut) {
  PtyTerminal t;
  t.spawn(program({}, {"SDL_AUDIODRIVER=alsa"}));
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));
  expectMenu(t);
  t.send("0");
  ASSERT_TRUE(t.waitForText(12, 20, "Σε περιμένω", kWait)) << t.screenText();
  expectEndedAndRestored(t, 0);
  const std::string& err = t.stderrText();
  if (!err.empty()) {  // no card here: the sound was off, and the program says so in one line
    EXPECT_TRUE(err.starts_with("propaideia: sound was off: ")) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
  }
}

}  // namespace
}  // namespace pp::e2e
