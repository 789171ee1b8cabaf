#pragma once
// The whole machine as the kit sees it: one reference per device.
#include "kit/codecs/pc_screen.h"
#include "kit/platform/devices.h"

namespace doorkit {

/// The devices of one run: RunDoor fills it with the Linux ones, a test
/// with the fakes (FakePlatform::pc). The session holds it as Session::pc.
struct Platform {
  PcScreen& video;           ///< the local screen's cells
  Keyboard& keyboard;        ///< the sysop's keyboard
  Clock& clock;              ///< the time of day
  Speaker& speaker;          ///< the PC speaker
  TimeSlice& timeSlice;      ///< the wait between keys
  Shell& shell;              ///< the sysop's shell (F8)
  Connections& connections;  ///< opens the caller's connection
};

}  // namespace doorkit
