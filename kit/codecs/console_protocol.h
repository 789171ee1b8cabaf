#pragma once
// The sysop console's socket: what a door and ws41-console say to each other.
// Each node's door listens on a Unix-domain socket in its directory
// (ConsoleSocketName); a console connects, says whether it attaches or only
// asks who is on the node, and from then on each message is one datagram of
// a SOCK_SEQPACKET socket: a type byte, then fixed fields in little-endian
// order, then any text. A message is sent whole or not at all, so a door
// that finds the socket full drops the message and nothing is half-drawn.
//
//   console -> door                      door -> console
//   Attach  version                      Welcome  version, node
//   Query   version                      Refused  reason
//   Key     1 or 2 bytes (a PC key)      Status   node, time left, seconds run,
//   Ack     sequence                              console attached, caller's
//                                                 columns, rows, UTF-8, name
//   ShellDone  ran, reason               Screen   sequence, flags, cursor, runs
//                                        Bell, Tune text, Shell, Ended code
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/codecs/pc_screen.h"

namespace doorkit {

inline constexpr std::uint8_t kConsoleProtocolVersion = 2;
// The largest message either end sends: a whole screen with its header.
inline constexpr std::size_t kConsoleMessageMax = 8192;

enum class ConsoleMessage : std::uint8_t {
  Attach = 1,
  Query = 2,
  Key = 3,
  Ack = 4,
  ShellDone = 5,
  Welcome = 16,
  Refused = 17,
  Status = 18,
  Screen = 19,
  Bell = 20,
  Tune = 21,
  Shell = 22,
  Ended = 23,
};

// The socket of a node in the door's directory, "ws41-node1.sock" for door
// "ws41", and the node a directory entry's name is the socket of.
std::string ConsoleSocketName(std::string_view door, int node);
std::optional<int> ConsoleSocketNode(std::string_view door, std::string_view fileName);

// What a listing shows of a node.
struct ConsoleStatus {
  int node = 0;
  int timeLeft = 0;
  long secondsRunning = 0;
  bool attached = false;
  int cols = 0;       ///< the caller's terminal's columns; 0 when not known
  int rows = 0;       ///< its rows; 0 when not known
  bool utf8 = false;  ///< the call speaks UTF-8 to the caller, else code page 437
  std::string name;   // code page 437
};

// A screen message: the cells that changed since the one before, and the
// hardware cursor. The console answers a message that wants it with an Ack
// of its sequence once it has drawn it.
struct ScreenHeader {
  std::uint32_t sequence = 0;
  bool wantAck = false;
};

// The messages, built.
std::string HelloMessage(ConsoleMessage attachOrQuery);
std::string KeyMessage(std::string_view key);
std::string AckMessage(std::uint32_t sequence);
std::string ShellDoneMessage(bool ran, std::string_view reason);
std::string WelcomeMessage(int node);
std::string TextMessage(ConsoleMessage type, std::string_view text);  // Refused, Tune
std::string StatusMessage(const ConsoleStatus& status);
std::string EndedMessage(int code);
std::string SignalMessage(ConsoleMessage type);  // Bell, Shell
// The cells of screen that differ from shown (all of them with everything
// set), and the cursor; shown becomes screen. Empty when nothing changed.
std::string ScreenMessage(const ScreenHeader& header, const PcScreen& screen, PcScreen& shown,
                          bool everything);

// The messages, read. Each gives nothing (false) for a message of another
// type, or one cut short or with a field out of its range.
std::optional<ConsoleMessage> MessageType(std::string_view message);
std::optional<std::uint8_t> HelloVersion(std::string_view message);
std::optional<std::string> MessageKey(std::string_view message);
std::optional<std::uint32_t> MessageAck(std::string_view message);
bool ReadShellDone(std::string_view message, bool& ran, std::string& reason);
std::optional<int> WelcomeNode(std::string_view message);
std::optional<std::string> MessageText(std::string_view message);  // Refused, Tune
std::optional<ConsoleStatus> ReadStatus(std::string_view message);
std::optional<int> EndedCode(std::string_view message);
// Puts the message's cells and cursor on screen; nothing is changed when the
// message does not hold together.
std::optional<ScreenHeader> ApplyScreen(std::string_view message, PcScreen& screen);

}  // namespace doorkit
