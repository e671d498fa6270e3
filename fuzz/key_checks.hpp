// What every key map's result must be, whatever it was given: checks the fuzz targets share.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "console/cp737.hpp"
#include "console/keys.hpp"

namespace pp::fuzz {

// The scan codes of the extended keys the keyboard has: F1-F10, the editing block, the cursor
// keys, F11 and F12.
inline bool isExtendedScan(std::uint8_t scan) {
  return (scan >= 59 && scan <= 68) || (scan >= 71 && scan <= 73) || scan == 75 || scan == 77 ||
         (scan >= 79 && scan <= 83) || scan == 133 || scan == 134;
}

// A key with a code of its own: one of the control codes the keyboard has keys for (with their
// scan codes), a control code alone (Ctrl+letter and the like), or a character of code page 737
// with no scan code. Aborts on anything else.
inline void expectOrdinaryKey(KeyPress k) {
  if (k.ch == 0) std::abort();
  if (k.ch < 32) {
    const bool own =
        k == keys::kEnter || k == keys::kEsc || k == keys::kBackspace || k == keys::kTab;
    if (!own && k.scan != 0) std::abort();
    return;
  }
  if (k.scan != 0 || k.ch == 127) std::abort();
}

}  // namespace pp::fuzz
