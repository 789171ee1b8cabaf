/*
 * Builds and reads the messages that pass between a door and its console, and turns node numbers
 * into socket names and back. A builder starts a string with the type byte and appends its fields;
 * a reader of fixed fields takes them off in the same order through Fields, which remembers a
 * failure until the end. That order is written out twice, in builder and in reader, so the two
 * must change together. Screens travel as differences: ScreenMessage compares the screen with the
 * sender's record of what it last built, and ApplyScreen puts the resulting runs on the receiver's
 * copy.
 */
#include "kit/codecs/console_protocol.h"

#include <algorithm>
#include <cstring>

namespace doorkit {

namespace {

constexpr std::string_view kNodePart = "-node";
constexpr std::string_view kSocketEnd = ".sock";

// Unchanged cells between two changed ones that cost less to send again than
// the three bytes that start another run.
constexpr int kJoinGap = 2;

// Bits of the Screen message's flags byte, joined by ScreenMessage and tested one at a time by
// ApplyScreen; both set give 3.
constexpr std::uint8_t kWantAck = 1;
constexpr std::uint8_t kCursorVisible = 2;

void Put8(std::string& out, unsigned v) { out += static_cast<char>(v & 0xFF); }
void Put16(std::string& out, unsigned v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string Start(ConsoleMessage type) { return std::string(1, static_cast<char>(type)); }

// Reads fixed fields off the front of a message body.
class Fields {
 public:
  // The type byte comes off only when it matches; on a mismatch or an empty message ok_ starts
  // false and the numeric reads give 0.
  Fields(std::string_view message, ConsoleMessage type)
      : rest_(message),
        ok_(!message.empty() &&
            static_cast<std::uint8_t>(message[0]) == static_cast<std::uint8_t>(type)) {
    if (ok_) rest_.remove_prefix(1);
  }
  bool ok() const { return ok_; }
  std::uint32_t U8() { return Take(1); }
  std::uint32_t U16() { return Take(2); }
  std::uint32_t U32() { return Take(4); }
  // Takes whatever is left and never clears ok_. After a type mismatch that is the whole message,
  // type byte included, so ok() must be tested before the text is used.
  std::string Rest() {
    std::string text(rest_);
    rest_ = {};
    return text;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::uint32_t Take(int bytes) {
    // A failed read takes no bytes and leaves ok_ false for good, so one test of ok() after the
    // last field covers all of them.
    if (!ok_ || rest_.size() < static_cast<std::size_t>(bytes)) {
      ok_ = false;
      return 0;
    }
    std::uint32_t v = 0;
    // The low byte comes first in the message, so the loop starts at the last one: bytes 34 12
    // give 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
      v = v << 8 | static_cast<std::uint8_t>(rest_[static_cast<std::size_t>(i)]);
    rest_.remove_prefix(static_cast<std::size_t>(bytes));
    return v;
  }
  std::string_view rest_;
  bool ok_;
};

// Restores the sign of a number sent as 16 bits: 65535 becomes -1.
std::int16_t Signed16(std::uint32_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

// A run takes 3 bytes plus 2 for each cell, so 4 cells take 11. Row, column and count have one
// byte each and must not exceed 255.
void AppendRun(std::string& out, int row, int col, const Cell* cells, int count) {
  Put8(out, static_cast<unsigned>(row));
  Put8(out, static_cast<unsigned>(col));
  Put8(out, static_cast<unsigned>(count));
  for (int i = 0; i < count; ++i) Put16(out, cells[i]);
}

// The changed runs of one row; shown takes them on.
void AppendRowChanges(std::string& out, int row, const PcScreen& screen, PcScreen& shown,
                      bool everything) {
  const Cell* now = screen.RowData(row);
  Cell* was = shown.RowData(row);
  if (!everything && std::memcmp(now, was, kScreenCols * sizeof(Cell)) == 0) return;
  ChangedRuns(now, was, everything, kJoinGap, [&](int first, int count) {
    // Columns count from 1 in the message but from 0 in the row's array.
    AppendRun(out, row, first + 1, now + first, count);
    std::memcpy(was + first, now + first, static_cast<std::size_t>(count) * sizeof(Cell));
  });
}

// Clamped because Put8 alone would wrap: 300 would arrive as 44 instead of 255.
std::uint8_t CursorByte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

std::string ConsoleSocketName(std::string_view door, int node) {
  return std::string(door) + std::string(kNodePart) + std::to_string(node) +
         std::string(kSocketEnd);
}

std::optional<int> ConsoleSocketNode(std::string_view door, std::string_view fileName) {
  const std::string lead = std::string(door) + std::string(kNodePart);
  if (!fileName.starts_with(lead) || !fileName.ends_with(kSocketEnd)) return std::nullopt;
  // The lead ends in "e" and no beginning of ".sock" does, so the two cannot overlap in the name
  // and this length cannot wrap below zero. With no number between them it is 0, which is refused
  // below.
  std::string_view number =
      fileName.substr(lead.size(), fileName.size() - lead.size() - kSocketEnd.size());
  const bool negative = number.starts_with('-');
  if (negative) number.remove_prefix(1);
  // Five digits keep n at 99999 or less, so the sum below cannot overflow.
  if (number.empty() || number.size() > 5) return std::nullopt;
  int n = 0;
  for (char ch : number) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  n = negative ? -n : n;
  // Only the name the door would give that node: no leading zeros, no "-0".
  if (ConsoleSocketName(door, n) != fileName) return std::nullopt;
  return n;
}

std::string HelloMessage(ConsoleMessage attachOrQuery) {
  std::string out = Start(attachOrQuery);
  Put8(out, kConsoleProtocolVersion);
  return out;
}

std::string KeyMessage(std::string_view key) {
  return Start(ConsoleMessage::Key) + std::string(key);
}

std::string AckMessage(std::uint32_t sequence) {
  std::string out = Start(ConsoleMessage::Ack);
  Put32(out, sequence);
  return out;
}

std::string ShellDoneMessage(bool ran, std::string_view reason) {
  std::string out = Start(ConsoleMessage::ShellDone);
  Put8(out, ran ? 1 : 0);
  return out + std::string(reason);
}

std::string WelcomeMessage(int node) {
  std::string out = Start(ConsoleMessage::Welcome);
  Put8(out, kConsoleProtocolVersion);
  Put16(out, static_cast<std::uint16_t>(node));
  return out;
}

std::string TextMessage(ConsoleMessage type, std::string_view text) {
  // One byte is left for the type: 8191 bytes of text make the largest message, 8192.
  return Start(type) + std::string(text.substr(0, kConsoleMessageMax - 1));
}

std::string StatusMessage(const ConsoleStatus& status) {
  std::string out = Start(ConsoleMessage::Status);
  Put16(out, static_cast<std::uint16_t>(status.node));
  Put16(out, static_cast<std::uint16_t>(status.timeLeft));
  Put32(out, static_cast<std::uint32_t>(status.secondsRunning < 0 ? 0 : status.secondsRunning));
  Put8(out, status.attached ? 1 : 0);
  // Sizes stop at the field's limits, 70000 going out as 65535. Node and time left are cut to 16
  // bits instead, and come back unchanged only from -32768 to 32767.
  Put16(out, static_cast<std::uint16_t>(std::clamp(status.cols, 0, 65535)));
  Put16(out, static_cast<std::uint16_t>(std::clamp(status.rows, 0, 65535)));
  Put8(out, status.utf8 ? 1 : 0);
  // The name goes last because it carries no length: ReadStatus takes all that remains. Type and
  // fixed fields are 15 bytes, so the message has at most 270.
  return out + status.name.substr(0, 255);
}

std::string EndedMessage(int code) {
  std::string out = Start(ConsoleMessage::Ended);
  // Only the low byte is sent: -1 arrives as 255, and 256 as 0.
  Put8(out, static_cast<unsigned>(code));
  return out;
}

std::string SignalMessage(ConsoleMessage type) { return Start(type); }

std::string ScreenMessage(const ScreenHeader& header, const PcScreen& screen, PcScreen& shown,
                          bool everything) {
  std::string out = Start(ConsoleMessage::Screen);
  Put32(out, header.sequence);
  Put8(out, (header.wantAck ? kWantAck : 0) | (screen.CursorVisible() ? kCursorVisible : 0));
  Put8(out, CursorByte(screen.CursorRow()));
  Put8(out, CursorByte(screen.CursorCol()));
  const std::size_t cellsAt = out.size();
  for (int row = 1; row <= kScreenRows; ++row)
    AppendRowChanges(out, row, screen, shown, everything);
  const bool cursorMoved = shown.CursorRow() != screen.CursorRow() ||
                           shown.CursorCol() != screen.CursorCol() ||
                           shown.CursorVisible() != screen.CursorVisible();
  // Nothing past the header means no cell changed. An unchanged screen gives no message even when
  // wantAck is set, so no Ack will follow.
  if (out.size() == cellsAt && !cursorMoved && !everything) return {};
  // By now shown holds the new cells and cursor, before anything is sent. If the message is then
  // dropped, a later difference against this shown would lack its cells.
  shown.PlaceCursor(screen.CursorRow(), screen.CursorCol());
  shown.ShowCursor(screen.CursorVisible());
  return out;
}

std::optional<ConsoleMessage> MessageType(std::string_view message) {
  if (message.empty()) return std::nullopt;
  // The byte is not checked against the listed types, so the result may be a value with no name in
  // ConsoleMessage.
  return static_cast<ConsoleMessage>(static_cast<std::uint8_t>(message[0]));
}

std::optional<std::uint8_t> HelloVersion(std::string_view message) {
  for (ConsoleMessage type : {ConsoleMessage::Attach, ConsoleMessage::Query}) {
    Fields f(message, type);
    const auto version = f.U8();
    // The version is handed back without being compared; WelcomeNode, in contrast, refuses a
    // version other than its own.
    if (f.ok()) return static_cast<std::uint8_t>(version);
  }
  return std::nullopt;
}

std::optional<std::string> MessageKey(std::string_view message) {
  Fields f(message, ConsoleMessage::Key);
  std::string key = f.Rest();
  // One byte, or byte 0 and a scan code: nothing else is a PC key.
  if (!f.ok() || key.empty() || key.size() > 2 || (key.size() == 2 && key[0] != '\0'))
    return std::nullopt;
  return key;
}

std::optional<std::uint32_t> MessageAck(std::string_view message) {
  Fields f(message, ConsoleMessage::Ack);
  const std::uint32_t sequence = f.U32();
  if (!f.ok()) return std::nullopt;
  return sequence;
}

bool ReadShellDone(std::string_view message, bool& ran, std::string& reason) {
  Fields f(message, ConsoleMessage::ShellDone);
  // Both outputs are overwritten even when the result is false, so they count only after a true
  // result.
  ran = f.U8() != 0;
  reason = f.Rest();
  return f.ok();
}

std::optional<int> WelcomeNode(std::string_view message) {
  Fields f(message, ConsoleMessage::Welcome);
  const auto version = f.U8();
  const std::int16_t node = Signed16(f.U16());
  if (!f.ok() || version != kConsoleProtocolVersion) return std::nullopt;
  return node;
}

std::optional<std::string> MessageText(std::string_view message) {
  if (message.empty()) return std::nullopt;
  const auto type = static_cast<ConsoleMessage>(static_cast<std::uint8_t>(message[0]));
  if (type != ConsoleMessage::Refused && type != ConsoleMessage::Tune) return std::nullopt;
  return std::string(message.substr(1));
}

std::optional<ConsoleStatus> ReadStatus(std::string_view message) {
  Fields f(message, ConsoleMessage::Status);
  ConsoleStatus status;
  status.node = Signed16(f.U16());
  status.timeLeft = Signed16(f.U16());
  status.secondsRunning = static_cast<long>(f.U32());
  status.attached = f.U8() != 0;
  status.cols = f.U16();
  status.rows = f.U16();
  status.utf8 = f.U8() != 0;
  status.name = f.Rest();
  // This one test decides for all the fields above; a message cut short leaves zeros in status,
  // which is then discarded.
  if (!f.ok()) return std::nullopt;
  return status;
}

std::optional<int> EndedCode(std::string_view message) {
  Fields f(message, ConsoleMessage::Ended);
  const auto code = f.U8();
  if (!f.ok()) return std::nullopt;
  return static_cast<int>(code);
}

std::optional<ScreenHeader> ApplyScreen(std::string_view message, PcScreen& screen) {
  Fields f(message, ConsoleMessage::Screen);
  ScreenHeader header;
  header.sequence = f.U32();
  const auto flags = f.U8();
  const int cursorRow = static_cast<int>(f.U8()), cursorCol = static_cast<int>(f.U8());
  header.wantAck = (flags & kWantAck) != 0;
  if (!f.ok()) return std::nullopt;
  // The runs are checked whole before any cell is put.
  PcScreen next = screen;
  // Each pass takes at least 5 bytes or returns, so the loop ends. A message with no runs just
  // moves the cursor.
  while (!f.AtEnd()) {
    const int row = static_cast<int>(f.U8()), col = static_cast<int>(f.U8()),
              count = static_cast<int>(f.U8());
    // These limits keep the writes below inside one row; a count of 0 is refused as well.
    if (!f.ok() || row < 1 || row > kScreenRows || col < 1 || count < 1 ||
        col + count - 1 > kScreenCols)
      return std::nullopt;
    Cell* cells = next.RowData(row) + (col - 1);
    for (int i = 0; i < count; ++i) cells[i] = static_cast<Cell>(f.U16());
    if (!f.ok()) return std::nullopt;
  }
  next.PlaceCursor(cursorRow, cursorCol);
  next.ShowCursor((flags & kCursorVisible) != 0);
  screen = next;
  return header;
}

}  // namespace doorkit
