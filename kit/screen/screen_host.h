#pragma once
// What the local emulator works on: the PC's cells, its speaker, the
// emulator's own state, and where an answer to the caller goes. A call's
// session is one such host; a previewer or a fuzzer builds one over memory.
#include <string_view>

#include "kit/codecs/pc_screen.h"
#include "kit/platform/devices.h"
#include "kit/screen/local_screen.h"

namespace doorkit {

/// What the local emulator works on; a Session is one, ws41-render builds
/// one over a bare PcScreen.
class ScreenHost {
 public:
  /// A host over the PC's cells and speaker, with the emulator's state fresh.
  ScreenHost(PcScreen& cells, Speaker& sound) : video(cells), speaker(sound) {}
  ScreenHost(const ScreenHost&) = delete;
  ScreenHost& operator=(const ScreenHost&) = delete;
  virtual ~ScreenHost() = default;

  /// The emulator's answer to a cursor-position request (ESC [6n). A screen
  /// with no caller behind it answers nobody.
  virtual void Reply(std::string_view) {}

  PcScreen& video;       ///< the cells the emulator writes
  Speaker& speaker;      ///< where the emulator's music and bell go
  LocalScreen emulator;  ///< the emulator's window, cursor, colour and parser
};

}  // namespace doorkit
