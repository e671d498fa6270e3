// The steering of the random runs on the real program (the terminal's and the window's): the
// size and the seed from the environment, and the menu's choice of activity, the ones not
// reached yet first, so that every screen gets its share.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace pp::test {

// The number in the environment variable `name`, or `fallback` where it is unset or empty.
inline std::size_t envNumber(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::stoul(v) : fallback;
}

// A menu choice: its key, the screens it leads to, how often it is drawn once every screen has
// been reached, and the most bursts a visit gets before the way back.
template <class Key, class Screen>
struct Activity {
  Key key;
  std::vector<Screen> screens;
  std::size_t weight, bursts;
};

// Whether `reached` holds for the screens of every activity in `all`.
template <class A, std::size_t N, class Reached>
bool everyActivity(const A (&all)[N], const Reached& reached) {
  return std::all_of(std::begin(all), std::end(all),
                     [&](const A& a) { return reached(a.screens); });
}

// Which activity the menu gets: one whose screens have not all shown yet, else any, by weight
// (the weights make eight). `below(n)` draws from the run's random source, in [0, n).
template <class A, std::size_t N, class Reached, class Below>
const A& chooseActivity(const A (&all)[N], const Reached& reached, Below&& below) {
  std::vector<const A*> open;
  for (const A& a : all)
    if (!reached(a.screens)) open.push_back(&a);
  if (!open.empty()) return *open[below(open.size())];
  std::size_t pick = below(8);
  for (const A& a : all) {
    if (pick < a.weight) return a;
    pick -= a.weight;
  }
  return all[0];
}

}  // namespace pp::test
