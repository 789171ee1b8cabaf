#pragma once
// The whole machine as the kit sees it: one reference per device.
#include "kit/platform/devices.h"
#include "kit/codecs/pc_screen.h"

namespace doorkit {

struct Platform {
  PcScreen& video;
  Keyboard& keyboard;
  Clock& clock;
  Speaker& speaker;
  TimeSlice& timeSlice;
  Shell& shell;
  Connections& connections;
};

}  // namespace doorkit
