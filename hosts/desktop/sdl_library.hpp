// SDL2, loaded at run time by the hosts that use it (the sound device, the window), never linked.
//
// Linked in the ordinary way, SDL2 and the fifty libraries it needs (window systems, sound
// servers, codecs) are loaded before main runs, some 5 ms of every start, a start in the
// terminal without sound included. Loaded here, once for the process and only when a part of
// the program needs it, they cost only that part; the program runs on without it where the
// library is missing. Each user keeps a table of the functions it calls, named and typed as
// SDL's own (the X-macro helpers at the end), filled by table() below. Users compile against
// SDL's headers and link the dynamic loader (CMAKE_DL_LIBS).
#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace pp::sdl {

// The run-time name every SDL2 release keeps on Linux.
inline constexpr const char* kLibrary = "libSDL2-2.0.so.0";

// The library, loaded once for the process, from any thread (it then stays loaded); nullptr with
// `why` set when it cannot be loaded.
inline void* library(std::string& why) {
  static std::string failure;
  static void* const handle = [] {
    // Every symbol now, on the loading thread, rather than one by one later on SDL's threads.
    void* lib = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* e = ::dlerror();
      failure = e != nullptr ? e : "the SDL2 library could not be loaded";
    }
    return lib;
  }();
  if (handle == nullptr) why = failure;
  return handle;
}

// Looks the function `name` up into `fn`. A missing one leaves `fn` null; when it is `required`,
// `failure`, if still empty, names it.
template <class Fn>
void lookUp(void* lib, Fn& fn, const char* name, std::string& failure, bool required = true) {
  void* p = ::dlsym(lib, name);
  if (p == nullptr && required && failure.empty()) failure = std::string("SDL2 lacks ") + name;
  fn = reinterpret_cast<Fn>(p);
}

// A table of SDL functions, filled once for the process by `fill(lib, table, failure)`; nullptr
// with `why` set when the library or a required function is missing.
template <class Table>
const Table* table(std::string& why, void (*fill)(void* lib, Table& table, std::string& failure)) {
  static std::string failure;
  static const Table* const loaded = [fill]() -> const Table* {
    void* lib = library(failure);
    if (lib == nullptr) return nullptr;
    static Table filled;
    fill(lib, filled, failure);
    return failure.empty() ? &filled : nullptr;
  }();
  if (loaded == nullptr) why = failure;
  return loaded;
}

}  // namespace pp::sdl

// For a table's X-macro list of SDL function names: a member named and typed as the function,
// and its look-up inside a `fill(void* lib, Table& table, std::string& failure)`. The member's
// name is the argument itself, a declarator that takes no parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define PP_SDL_MEMBER(name) decltype(&::name) name = nullptr;
#define PP_SDL_LOOK_UP(name) ::pp::sdl::lookUp(lib, table.name, #name, failure);
