/*
 * Builds console protocol messages, reads each back with its matching function and compares the
 * two ends. For the screen there are three PcScreens: the door's own, a record of what has been
 * sent, and the console's copy. ScreenMessage compares the first two and brings the record up to
 * date, and ApplyScreen writes the message into the third, so later messages can carry differences
 * only. Damaged, cut or wrongly typed messages must be refused.
 */
#include "kit/codecs/console_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace doorkit {
namespace {

// A name counts only in the form ConsoleSocketName writes: node 1 is "node1", so "node01" is
// refused, as are a missing number, a suffix after ".sock" and another prefix.
TEST(ConsoleProtocolTest, SocketNamesAndTheNodesTheyBelongTo) {
  EXPECT_EQ(ConsoleSocketName("ws41", 1), "ws41-node1.sock");
  EXPECT_EQ(ConsoleSocketName("ws41", -3), "ws41-node-3.sock");
  struct {
    const char* file;
    // Empty where the file is not a node's socket under "ws41".
    std::optional<int> node;
  } const cases[] = {
      {"ws41-node1.sock", 1},   {"ws41-node250.sock", 250}, {"ws41-node-3.sock", -3},
      {"ws41-node01.sock", {}}, {"ws41-node.sock", {}},     {"ws41-node1.sock.old", {}},
      {"other-node1.sock", {}}, {"ws41-nodeX.sock", {}},    {"ws41-node123456.sock", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleSocketNode("ws41", c.file), c.node) << c.file;
}

// A screen on which a misplaced cell shows: the character goes up by 1 per column and 7 per row.
// The attribute wraps at a byte: at row 25, column 80 it is 75 + 400 = 475, stored as 219.
PcScreen Patterned() {
  PcScreen screen;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c)
      screen.Put(r, c, static_cast<std::uint8_t>(r * 7 + c),
                 static_cast<std::uint8_t>(r * 3 + c * 5));
  screen.PlaceCursor(7, 43);
  return screen;
}

// Two screens are the same only if the cursor's place and visibility match as well as the cells.
bool SameCells(const PcScreen& a, const PcScreen& b) {
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c)
      if (a.At(r, c) != b.At(r, c)) return false;
  return a.CursorRow() == b.CursorRow() && a.CursorCol() == b.CursorCol() &&
         a.CursorVisible() == b.CursorVisible();
}

// What the door sends is what the console ends up showing: the whole screen
// first, then only what changed; an unchanged screen sends nothing.
TEST(ConsoleProtocolTest, ScreenMessagesCarryTheChangesAndTheCursor) {
  // "sent" and "console" both start as new screens, so the first message has to ask for everything
  // with its last argument.
  PcScreen door = Patterned(), sent, console;
  const std::string first = ScreenMessage({1, false}, door, sent, true);
  ASSERT_LE(first.size(), kConsoleMessageMax);
  const auto header = ApplyScreen(first, console);
  // The assertion ends the test before an empty result is dereferenced below.
  ASSERT_TRUE(header);
  EXPECT_EQ(header->sequence, 1u);
  EXPECT_FALSE(header->wantAck);
  EXPECT_TRUE(SameCells(console, door));
  EXPECT_EQ(ScreenMessage({2, false}, door, sent, false), "") << "nothing changed";

  struct Change {
    const char* name;
    void (*apply)(PcScreen&);
    // Upper limit on the message's size. 8 is the header alone, so a cursor change has to fit
    // there without a run; 4000 is the bare cells of a full screen, 25 * 80 * 2.
    std::size_t mostBytes;
  };
  const Change changes[] = {
      {"one cell", [](PcScreen& s) { s.Put(12, 40, 'x', 0x1e); }, 20},
      {"the bottom-right cell", [](PcScreen& s) { s.Put(25, 80, 'y', 0x70); }, 20},
      {"two cells two apart, one run",
       [](PcScreen& s) {
         // Sent as one run, columns 1 to 4 take 3 bytes of row, column and count and 4 * 2 of
         // cells: 19 bytes with the header.
         s.Put(3, 1, 'a', 7);
         s.Put(3, 4, 'b', 7);
       },
       24},
      {"the cursor alone", [](PcScreen& s) { s.PlaceCursor(9, 16); }, 8},
      {"the cursor hidden", [](PcScreen& s) { s.ShowCursor(false); }, 8},
      {"a row scrolled", [](PcScreen& s) { s.Scroll(ScrollDirection::Up, 1, 1, 23, 80, 1, 7); },
       4000},
  };
  // The first message used 1. The changes pile up on the same three screens, so the order of the
  // table matters and each message holds only its own step.
  std::uint32_t sequence = 2;
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply(door);
    const std::string message = ScreenMessage({sequence, true}, door, sent, false);
    EXPECT_LE(message.size(), c.mostBytes);
    const auto got = ApplyScreen(message, console);
    ASSERT_TRUE(got);
    // Compares this message's number, then moves on to the next one's.
    EXPECT_EQ(got->sequence, sequence++);
    EXPECT_TRUE(got->wantAck);
    EXPECT_TRUE(SameCells(console, door));
  }
}

// A message that does not hold together changes nothing on the screen.
TEST(ConsoleProtocolTest, AScreenMessageThatDoesNotHoldTogetherIsRefusedWhole) {
  PcScreen door = Patterned(), sent;
  const std::string good = ScreenMessage({5, false}, door, sent, true);
  // The header is 8 bytes; a run is its row, column, count and cells.
  const std::string header = good.substr(0, 8);
  // Row 1, column 80, count 2: the second cell would fall in column 81. The lengths are given
  // because some of these strings contain NUL bytes.
  const std::string past80 = header + std::string("\x01\x50\x02\x41\x07\x42\x07", 7);
  const std::string row0 = header + std::string("\x00\x01\x01\x41\x07", 5);
  const std::string row26 = header + std::string("\x1a\x01\x01\x41\x07", 5);
  const std::string noCells = header + std::string("\x01\x01\x00", 3);
  const std::string cases[] = {
      good.substr(0, 5),       // the header cut short
      good.substr(0, 8 + 23),  // a run's cells cut short
      good.substr(0, good.size() - 1),
      past80,
      row0,
      row26,
      noCells,
      KeyMessage("a"),  // another type
  };
  for (const auto& bad : cases) {
    PcScreen console;
    // A mark on the screen, so that clearing it before the refusal would show too. The message
    // that lacks only its last byte starts with good cells, and none of those may be written
    // either.
    console.Put(1, 1, 'k', 0x07);
    const PcScreen before = console;
    EXPECT_FALSE(ApplyScreen(bad, console)) << testing::PrintToString(bad.substr(0, 16));
    EXPECT_TRUE(SameCells(console, before));
  }
}

TEST(ConsoleProtocolTest, TheOtherMessagesReadBackAsTheyWereBuilt) {
  EXPECT_EQ(HelloVersion(HelloMessage(ConsoleMessage::Attach)), kConsoleProtocolVersion);
  EXPECT_EQ(MessageType(HelloMessage(ConsoleMessage::Query)), ConsoleMessage::Query);
  EXPECT_EQ(MessageKey(KeyMessage("y")), "y");
  // An extended key is NUL and a scan code, so the string needs its length: a plain literal would
  // end at the NUL.
  EXPECT_EQ(MessageKey(KeyMessage(std::string("\0D", 2))), std::string("\0D", 2));
  EXPECT_EQ(MessageKey(KeyMessage("ab")), std::nullopt)
      << "two bytes are an extended key or nothing";
  EXPECT_EQ(MessageKey(KeyMessage("")), std::nullopt);
  // A number with the top bit set has to come back unsigned and in full.
  EXPECT_EQ(MessageAck(AckMessage(0xfffffffe)), 0xfffffffeu);
  EXPECT_EQ(WelcomeNode(WelcomeMessage(-2)), -2);
  EXPECT_EQ(
      MessageText(TextMessage(ConsoleMessage::Refused, "Node 1 has a console attached already.")),
      "Node 1 has a console attached already.");
  EXPECT_EQ(MessageText(TextMessage(ConsoleMessage::Tune, "T120O3A")), "T120O3A");
  EXPECT_EQ(EndedCode(EndedMessage(0)), 0);
  // Starts as the opposite of what the message says, so the false below must have been read from
  // it.
  bool ran = true;
  std::string reason;
  ASSERT_TRUE(ReadShellDone(ShellDoneMessage(false, "cannot start the shell /x: No such file"), ran,
                            reason));
  EXPECT_FALSE(ran);
  EXPECT_EQ(reason, "cannot start the shell /x: No such file");

  // Values that a careless encoding would lose: a negative time, seconds too large for one byte,
  // and a name with a byte above 127.
  ConsoleStatus status{3, -5, 3725, true, 80, 22, true, "J\x84rg"};
  const auto back = ReadStatus(StatusMessage(status));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->node, 3);
  EXPECT_EQ(back->timeLeft, -5);
  EXPECT_EQ(back->secondsRunning, 3725);
  EXPECT_TRUE(back->attached);
  EXPECT_EQ(back->cols, 80);
  EXPECT_EQ(back->rows, 22);
  EXPECT_TRUE(back->utf8);
  EXPECT_EQ(back->name, "J\x84rg");
  EXPECT_FALSE(ReadStatus(StatusMessage(status).substr(0, 6)));
  EXPECT_FALSE(ReadStatus(WelcomeMessage(3))) << "another type";
}

}  // namespace
}  // namespace doorkit
