#include "kit/terminal/utf8_caller.h"

#include "kit/codecs/cp437.h"
#include "kit/screen/emulator.h"
#include "kit/terminal/clock.h"

namespace doorkit {

namespace {

constexpr std::uint8_t kEscape = 27;

bool IsContinuation(std::uint8_t b) { return b >= 0x80 && b < 0xC0; }

std::uint8_t NextCallerByte(Session& s) {
  if (s.TypedAhead.empty()) return s.port->ReadByte();
  const auto b = static_cast<std::uint8_t>(s.TypedAhead.front());
  s.TypedAhead.erase(0, 1);
  return b;
}

// Bytes read ahead that were not what was looked for are read again first.
void PutBack(Session& s, std::string_view bytes) { s.TypedAhead.insert(0, bytes); }

// The bytes that follow a lead byte, read as far as they have come in and
// are continuation bytes.
std::string Continuation(Session& s, int count) {
  std::string more;
  while (static_cast<int>(more.size()) < count && CallerBytesWaiting(s)) {
    const std::uint8_t b = NextCallerByte(s);
    if (!IsContinuation(b)) {
      PutBack(s, std::string(1, static_cast<char>(b)));
      break;
    }
    more += static_cast<char>(b);
  }
  return more;
}

// The code point of a lead byte and its continuation bytes, or -1 for what
// UTF-8 does not allow: overlong forms, surrogates, past U+10FFFF.
long CodePoint(std::uint8_t lead, std::string_view more) {
  const auto second = static_cast<std::uint8_t>(more[0]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
    return -1;
  long cp = lead & (lead < 0xE0 ? 0x1F : lead < 0xF0 ? 0x0F : 0x07);
  for (char c : more) cp = cp << 6 | (static_cast<std::uint8_t>(c) & 0x3F);
  return cp;
}

std::string HighByte(Session& s, std::uint8_t lead) {
  const std::string alone(1, static_cast<char>(lead));
  if (lead < 0xC2 || lead > 0xF4) return alone;
  const int count = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  const std::string more = Continuation(s, count);
  const long cp = static_cast<int>(more.size()) == count ? CodePoint(lead, more) : -1;
  if (cp < 0) {
    PutBack(s, more);
    return alone;
  }
  // Only a byte from 128 up: no encoding of a control byte or of ASCII gets
  // through that way.
  const int pc = UnicodeToCp437(static_cast<char32_t>(cp));
  return pc >= 0x80 ? std::string(1, static_cast<char>(pc)) : std::string();
}

// The answer to the probe, ESC [ row ; column R, after the ESC already
// read: taken whole and acted on, or put back to be read as keys.
bool TookProbeAnswer(Session& s) {
  static constexpr std::string_view kLead = "[2;";
  static_assert(kCharsetProbeRow == 2);
  std::string got;
  int column = 0;
  while (CallerBytesWaiting(s) && got.size() < 8) {
    const char c = static_cast<char>(NextCallerByte(s));
    got += c;
    if (got.size() <= kLead.size()) {
      if (c != kLead[got.size() - 1]) break;
      continue;
    }
    if (c >= '0' && c <= '9') {
      column = column * 10 + (c - '0');
      continue;
    }
    if (c != 'R' || got.size() == kLead.size() + 1) break;
    if (!s.Charset.decided) {
      s.Charset.decided = true;
      if (column == 2) SwitchCallerToUtf8(s);
    }
    return true;
  }
  PutBack(s, got);
  return false;
}

}  // namespace

// The emulator, which draws the text a byte at a time, says of each byte
// from 128 up whether it is a character or part of a code.
std::string DrawForUtf8Caller(Session& s, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b < 0x80 || HighByteIsCodeData(s)) out += ch;
    else AppendCp437AsUtf8(out, b);
    LocalEmulator(s, b);
  }
  return out;
}

bool CallerBytesWaiting(Session& s) { return !s.TypedAhead.empty() || s.port->BytesWaiting(); }

std::string ReadCallerByte(Session& s) {
  const std::uint8_t b = NextCallerByte(s);
  if (b == kEscape && s.Charset.sent && TookProbeAnswer(s)) return {};
  if (b < 0x80) return std::string(1, static_cast<char>(b));
  return HighByte(s, b);
}

void NoteCallerTerminal(Session& s) {
  if (!HasConnection(s)) return;
  s.Terminal = s.port->Terminal();
  CharsetTest& test = s.Charset;
  if (test.decided) return;
  using Said = CallerTerminal::Charset;
  if (s.Terminal.charset != Said::NotSaid) {
    test.decided = true;
    if (s.Terminal.charset == Said::Utf8) SwitchCallerToUtf8(s);
    return;
  }
  float waited = SecondsOfDay(s) - test.sentAt;
  if (waited < 0) waited += 86400;  // past midnight
  if (waited >= kCharsetAnswerWindow) test.decided = true;
}

void SwitchCallerToUtf8(Session& s) {
  if (s.CallerUtf8) return;
  s.CallerUtf8 = true;
  s.Charset.repaint = true;
}

const char* CallerCharsetName(const Session& s) { return s.CallerUtf8 ? "UTF-8" : "CP437"; }

}  // namespace doorkit
