#include "kit/call/detect_ansi.h"

#include <string>
#include <string_view>

#include "kit/terminal/clock.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

// Black on black, so the probe stays invisible; an AVATAR repeat of 20
// blanks; the ANSI request for the cursor position.
constexpr std::string_view kProbe = "\x1b[30;40m\x19\x20\x14\x1b[6n";
constexpr std::string_view kAnsiAnswer = "\x1b[1;4R";
constexpr std::string_view kAvatarAnswer = "\x1b[1;21R";
constexpr float kSleep = 1.0f;
constexpr float kAnswerWindow = 1.1f;

constexpr std::int16_t kPlainResult = 0, kAnsiResult = 1, kAvatarResult = 2, kLocalResult = 3;

// The second before the answer is read; the sysop's key cuts it short. So
// does the answer's first byte: the answer window that follows gives the
// rest a full 1.1 seconds, and a waiting byte would keep the time slice
// from sleeping at all.
void Sleep(Session& s) {
  const float start = SecondsOfDay(s);
  while (start + kSleep > SecondsOfDay(s)) {
    if (!s.pc.keyboard.ReadKey().empty() || s.port->BytesWaiting()) return;
    s.pc.timeSlice.Release();
  }
}

// Only the end of what has come in counts, looked at after every byte.
std::int16_t ReadAnswer(Session& s) {
  const float start = SecondsOfDay(s);
  std::string answer;
  for (;;) {
    if (s.port->BytesWaiting()) {
      answer += static_cast<char>(s.port->ReadByte());
      if (answer.ends_with(kAnsiAnswer)) return kAnsiResult;
      if (answer.ends_with(kAvatarAnswer)) return kAvatarResult;
    } else {
      s.pc.timeSlice.Release();
    }
    if (!(start + kAnswerWindow > SecondsOfDay(s))) return kPlainResult;
  }
}

}  // namespace

std::int16_t DetectAnsi(Session& s) {
  if (!HasConnection(s)) return kLocalResult;
  s.port->FlushInput();
  ClearScreen(s);
  SendRaw(s, kProbe);
  Sleep(s);
  return ReadAnswer(s);
}

}  // namespace doorkit
