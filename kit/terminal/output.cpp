#include "kit/terminal/output.h"

#include <string>

#include "kit/screen/emulator.h"
#include "kit/terminal/clock.h"
#include "kit/terminal/pipe_codes.h"
#include "kit/terminal/utf8_caller.h"

namespace doorkit {

namespace {

// What may wait for the line before the pump waits with it, as a UART kit's
// send waits for room in its transmit buffer: the door never runs far ahead
// of what the caller sees.
constexpr std::size_t kLineRoom = 4096;

struct LineWait {
  explicit LineWait(Session& s) : s(s) { s.lineWaitOff = true; }
  ~LineWait() { s.lineWaitOff = false; }
  Session& s;
};

bool LineFull(const Session& s) { return HasConnection(s) && s.port->PendingOutput() >= kLineRoom; }

// The connection keeps the text until the door waits; past kLineRoom the
// pump waits for the line, keeping the call's rules (which may end it).
void SendToLine(Session& s, std::string_view text) {
  s.port->SendString(text);
  if (!LineFull(s) || s.lineWaitOff) return;
  LineWait waiting(s);
  while (LineFull(s)) {
    if (s.keepRulesWhileLineWaits) {
      s.keepRulesWhileLineWaits(s);
    } else {
      if (s.port->CarrierLost()) return;
      s.pc.timeSlice.Release(TimeSlice::kUntilDue, kWakeOnNothing);
    }
  }
}

}  // namespace

// Output counts as activity, so the stamp comes first, even for an empty
// text. The local screen sees the bytes before the caller does: the cursor
// cache of GotoXY is the emulator's cursor and must be current when the next
// code is built. The connection gets the whole text at once, and sends it
// with the rest when the door next waits.
void EmitText(Session& s, std::string_view text) {
  s.info.IdleSince = WholeSecondsOfDay(s);
  if (s.callerUtf8) {
    // The same wait for a full line as any caller's, on the bytes that leave.
    const std::string utf8 = DrawForUtf8Caller(s, text);
    if (HasConnection(s)) SendToLine(s, utf8);
    return;
  }
  LocalEmulateText(s, text);
  if (HasConnection(s)) SendToLine(s, text);
}

void SendText(Session& s, std::string_view text) { EmitText(s, text); }

void PrintText(Session& s, std::string_view text) { ApplyPipeCodes(s, ApplyMacros(s, text)); }

void SendRaw(Session& s, std::string_view text) {
  if (HasConnection(s)) SendToLine(s, text);
}

void SendWaitingOutput(Session& s) {
  if (HasConnection(s)) s.port->Flush();
}

// Each search resumes after the text just inserted, so a replacement is never
// searched again for its own name; later names do see it. An empty name would
// match everywhere without moving on, and a name without a text has nothing
// to put in its place: both are passed over.
std::string ApplyMacros(const Session& s, std::string_view text) {
  std::string out(text);
  const TextList& names = s.info.MacroNames;
  const TextList& texts = s.info.MacroTexts;
  for (std::size_t i = 0; i < names.size() && i < texts.size(); ++i) {
    if (names[i].empty()) continue;
    std::size_t at = out.find(names[i]);
    while (at != std::string::npos) {
      out.replace(at, names[i].size(), texts[i]);
      at = out.find(names[i], at + texts[i].size());
    }
  }
  return out;
}

namespace {

void SendRepeated(Session& s, std::string_view unit, std::int16_t count) {
  if (count < 1) return;
  std::string text;
  text.reserve(unit.size() * static_cast<std::size_t>(count));
  for (std::int16_t i = 0; i < count; ++i) text.append(unit);
  SendText(s, text);
}

}  // namespace

void NewLines(Session& s, std::int16_t count) { SendRepeated(s, "\r\n", count); }

void EraseBack(Session& s, std::int16_t count) { SendRepeated(s, "\b \b", count); }

// Offered for doors that hang up themselves. Dropping DTR hangs the modem up,
// and the carrier watch goes off so that output after it does not give up.
void SetLineDtr(Session& s, std::int16_t state) {
  if (!HasConnection(s)) return;
  s.port->SetDtr(state != 0);
  s.port->CarrierWatch(false);
}

}  // namespace doorkit
