// Any bytes through the local screen emulator: no crash, the cursor always on
// the screen, and the text path and the byte path leave the same screen.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/screen/emulator.h"

namespace {

using namespace doorkit;

// What the emulator played and answered, in order.
struct Heard : Speaker {
  std::string log;
  void Tone(int hz, int ms) override {
    log += "tone " + std::to_string(hz) + " " + std::to_string(ms) + "\n";
  }
  void PlayTune(std::string_view music) override { log += "tune " + std::string(music) + "\n"; }
};

struct Host : ScreenHost {
  Host(PcScreen& video, Speaker& speaker) : ScreenHost(video, speaker) {}
  void Reply(std::string_view bytes) override { replies.append(bytes); }
  std::string replies;
};

struct Machine {
  PcScreen video;
  Heard speaker;
  Host s{video, speaker};
};

void Require(bool ok) {
  if (!ok) std::abort();
}

void CheckCursor(const Machine& m) {
  const LocalScreen& w = m.s.emulator;
  Require(w.CursorRow >= 1 && w.CursorRow <= kScreenRows);
  Require(w.CursorCol >= 1 && w.CursorCol <= kScreenCols);
  Require(m.video.CursorRow() >= 1 && m.video.CursorRow() <= kScreenRows);
  Require(m.video.CursorCol() >= 1 && m.video.CursorCol() <= kScreenCols);
}

// The first byte's low bit asks for a window from the next four bytes, which
// may be narrow, a single cell or even inside out.
void Start(Machine& m, const std::uint8_t* data, std::size_t size) {
  InitLocalScreen(m.s);
  if (size >= 5 && (data[0] & 1)) {
    SetWindow(m.s, static_cast<std::int16_t>(1 + data[1] % 80),
              static_cast<std::int16_t>(1 + data[2] % 25),
              static_cast<std::int16_t>(1 + data[3] % 80),
              static_cast<std::int16_t>(1 + data[4] % 25));
  } else {
    SetDoorWindow(m.s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size ? data[0] * size / 256 : 0;

  Machine whole;
  Start(whole, data, size);
  LocalEmulateText(whole.s, text);
  CheckCursor(whole);

  Machine split;
  Start(split, data, size);
  LocalEmulateText(split.s, text.substr(0, cut));
  CheckCursor(split);
  for (std::size_t i = cut; i < size; ++i) {
    LocalEmulator(split.s, data[i]);
    CheckCursor(split);
  }

  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col)
      Require(whole.video.At(row, col) == split.video.At(row, col));
  Require(whole.s.emulator.CursorRow == split.s.emulator.CursorRow);
  Require(whole.s.emulator.CursorCol == split.s.emulator.CursorCol);
  Require(whole.s.emulator.CurAttr == split.s.emulator.CurAttr);
  Require(whole.s.emulator.WrapRow == split.s.emulator.WrapRow);
  Require(whole.s.emulator.WrapCol == split.s.emulator.WrapCol);
  Require(whole.video.CursorRow() == split.video.CursorRow());
  Require(whole.video.CursorCol() == split.video.CursorCol());
  Require(whole.speaker.log == split.speaker.log);
  Require(whole.s.replies == split.s.replies);
  return 0;
}
