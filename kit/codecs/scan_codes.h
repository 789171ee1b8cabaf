#pragma once
// The PC's scan codes of its extended keys: a key reads as byte 0 and one of
// these, from the sysop's terminal and from a console alike.
#include <cstdint>

namespace doorkit {

/// The scan codes the kit reads and acts on (the second byte of an extended key).
enum ScanCode : std::uint8_t {
  kF1 = 59,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kIns = 82,
  kDel = 83,
  kShiftTab = 15,
  kCtrlAt = 3,
  kCtrlLeft = 115,
  kCtrlRight = 116,
  kCtrlEnd = 117,
  kCtrlPgDn = 118,
  kCtrlHome = 119,
  kCtrlPgUp = 132,
  kF11 = 133,
  kF12 = 134,
};

}  // namespace doorkit
