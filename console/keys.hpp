// The keyboard's vocabulary, named once for the screens, every host's key map, the virtual host
// and the fuzz targets: the scan codes of the keys that matter, the key presses they make, and
// the texts pollKey and waitKey return for them.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/host.hpp"

namespace pp::keys {

// ---- Scan codes -------------------------------------------------------------------------------
inline constexpr std::uint8_t kScanEsc = 1;
inline constexpr std::uint8_t kScanBackspace = 14;
inline constexpr std::uint8_t kScanTab = 15;
inline constexpr std::uint8_t kScanEnter = 28;
inline constexpr std::uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t kScanF10 = 68;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanKeypad5 = 76;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanInsert = 82;
inline constexpr std::uint8_t kScanDelete = 83;
inline constexpr std::uint8_t kScanF11 = 133;
inline constexpr std::uint8_t kScanF12 = 134;

// ---- Character codes of the keys with one -------------------------------------------------------
inline constexpr std::uint8_t kCodeBackspace = 8;
inline constexpr std::uint8_t kCodeTab = 9;
inline constexpr std::uint8_t kCodeEnter = 13;
inline constexpr std::uint8_t kCodeEsc = 27;

// ---- Key presses --------------------------------------------------------------------------------
inline constexpr KeyPress kEnter{kCodeEnter, kScanEnter};
inline constexpr KeyPress kEsc{kCodeEsc, kScanEsc};
inline constexpr KeyPress kBackspace{kCodeBackspace, kScanBackspace};
inline constexpr KeyPress kTab{kCodeTab, kScanTab};
inline constexpr KeyPress kUp{0, kScanUp};
inline constexpr KeyPress kDown{0, kScanDown};
inline constexpr KeyPress kLeft{0, kScanLeft};
inline constexpr KeyPress kRight{0, kScanRight};
inline constexpr KeyPress kF1{0, kScanF1};
// An extended key: character 0, told by its scan code.
constexpr KeyPress extended(std::uint8_t scan) { return KeyPress{0, scan}; }
// An ordinary key that the keyboard gives only a character for.
constexpr KeyPress ch(char c) { return KeyPress{static_cast<std::uint8_t>(c), 0}; }

// ---- Key texts, as pollKey returns them
// ----------------------------------------------------------- An extended key is code 0 followed by
// its scan code, so a key matches only as a whole.
inline constexpr std::string_view kEnterText{"\r", 1};
inline constexpr std::string_view kBackspaceText{"\b", 1};
inline constexpr std::string_view kEscText{"\x1b", 1};
inline constexpr std::string_view kUpText{"\0\x48", 2};
inline constexpr std::string_view kDownText{"\0\x50", 2};
inline constexpr std::string_view kLeftText{"\0\x4b", 2};
inline constexpr std::string_view kRightText{"\0\x4d", 2};

}  // namespace pp::keys
