#include "kit/call/detect_ansi.h"

#include <string>
#include <string_view>

#include "kit/terminal/clock.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"
#include "kit/terminal/utf8_caller.h"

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

// The second before the answer is read; the sysop's key cuts it short and
// stays for whatever reads keys next (F7 then still ends the door). So does
// the answer's first byte: the answer window that follows gives the rest a
// full 1.1 seconds. A caller who is gone has no answer to give: the sleep and
// the window end with him.
void Sleep(Session& s) {
  TimedWait(s, kSleep, kWakeOnInput, [&] {
    return s.pc.keyboard.KeyWaiting() || s.port->BytesWaiting() || s.port->CarrierLost();
  });
}

// Only the end of what has come in counts, looked at after every byte.
std::int16_t ReadAnswer(Session& s) {
  std::string answer;
  std::int16_t result = kPlainResult;
  TimedWait(s, kAnswerWindow, kWakeOnCaller, [&] {
    if (!s.port->BytesWaiting()) return s.port->CarrierLost();
    answer += static_cast<char>(s.port->ReadByte());
    if (answer.ends_with(kAnsiAnswer)) result = kAnsiResult;
    if (answer.ends_with(kAvatarAnswer)) result = kAvatarResult;
    return result != kPlainResult;
  });
  return result;
}

}  // namespace

std::int16_t DetectAnsi(Session& s) {
  if (!HasConnection(s)) return kLocalResult;
  s.port->FlushInput();
  s.TypedAhead.clear();
  ClearScreen(s);
  SendRaw(s, kProbe);
  Sleep(s);
  return ReadAnswer(s);
}

void TestCallerCharset(Session& s) {
  CharsetTest& test = s.Charset;
  if (!HasConnection(s) || test.forced || test.sent || s.CallerUtf8) return;
  if (s.info.GraphicsMode != Graphics::Ansi) return;
  ClearScreen(s);
  SendRaw(s, kCharsetProbe);
  test.sent = true;
  test.decided = false;
  test.sentAt = SecondsOfDay(s);
}

}  // namespace doorkit
