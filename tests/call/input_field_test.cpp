#include "kit/call/input_field.h"
#include "kit/call/wait_for_enter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "kit/screen/emulator.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;

// A caller in the given mode whose keys arrive over the connection; a field
// that never ends fails the test instead of hanging it.
struct FieldCall : Call {
  explicit FieldCall(Graphics mode) : port(Connect(mode)) {
    InitLocalScreen(s);
    SetDoorWindow(s);
    s.info.IdleSince = s.info.MinuteMark = 12 * 3600;
    fake.timeSlice.onRelease = [this] {
      if (fake.timeSlice.releases > 10000) throw std::runtime_error("the field never ended");
    };
  }
  std::string Field(std::int16_t max, std::string_view keys, std::string_view initial = "",
                    std::string_view mask = "", std::string_view autoEnter = "") {
    port.Receive(keys);
    port.ClearSent();
    return InputField(s, max, 10, 9, initial, mask, autoEnter);
  }
  FakeSerialPort& port;
};

TEST(InputField, DrawsTheBarEchoesAndErases) {
  FieldCall call(Graphics::Ansi);
  EXPECT_EQ(call.Field(5, "ab\bc\r"), "ac");
  EXPECT_EQ(call.port.Sent(),
            "\x1b[1;32;0m"
            "     "
            "\x1b[5D"
            "ab"
            "\x1b[D \x1b[D"
            "c"
            "\x1b[0;30;40m");
  EXPECT_FALSE(call.fake.video.CursorVisible());
}

// A text terminal gets no bar, and the erase is backspace, blank, backspace.
TEST(InputField, PlainCallersGetNoBarAndEraseWithBackspaces) {
  FieldCall call(Graphics::Plain);
  EXPECT_EQ(call.Field(3, "xy\by\r", "a"), "axy");
  EXPECT_EQ(call.port.Sent(), "axy\b \by");
  EXPECT_EQ(call.Row(1), "axy" + std::string(77, ' '));
}

TEST(InputField, AvatarCallersGetTheRepeatCode) {
  FieldCall call(Graphics::Avatar);
  EXPECT_EQ(call.Field(4, "\r", "ok  "), "ok");
  EXPECT_EQ(call.port.Sent(), std::string("\x16\x01\x1a"
                                          "ok"
                                          "\x19 \x02"
                                          "\x16\x05\x16\x05"
                                          "\x16\x01\x00",
                                          15));
}

TEST(InputField, AOneKeyFieldWithAutoEnter) {
  struct Case {
    const char* name;
    const char* keys;
    const char* result;
  } cases[] = {
      {"a key fills it", "y", "y"},
      {"blank and escape are not taken", " \x1bn", "n"},
      {"enter alone gives nothing", "\r", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldCall call(Graphics::Ansi);
    call.fake.keyboard.PressExtended(72);  // a local cursor key is ignored
    EXPECT_EQ(call.Field(1, c.keys, "", "", "Y"), c.result);
  }
}

TEST(InputField, AFullFieldWaitsForEnterOrBackspace) {
  FieldCall call(Graphics::Ansi);
  EXPECT_EQ(call.Field(2, "abc\bd\r"), "ad");
}

TEST(InputField, AMaskIsEchoedInPlaceOfTheKeys) {
  FieldCall call(Graphics::Ansi);
  EXPECT_EQ(call.Field(4, "pw\bx\r", "", "*"), "px");
  EXPECT_EQ(call.port.Sent(), "\x1b[1;32;0m    \x1b[4D**\x1b[D \x1b[D*\x1b[0;30;40m");
}

TEST(InputField, AFullInitialTextMovesBackByNothing) {
  FieldCall call(Graphics::Ansi);
  EXPECT_EQ(call.Field(2, "\r", "hi"), "hi");
  EXPECT_EQ(call.port.Sent(), "\x1b[1;32;0mhi\x1b[0D\x1b[0;30;40m");
}

// What the keys of today's terminals send: DEL for Backspace, escape
// sequences for the cursor and function keys (taken whole and dropped), and
// no control byte is ever typed.
TEST(InputField, TheCallersKeysEditTheLineAndNothingElseGetsIn) {
  struct Case {
    const char* name;
    std::string keys, line;
  } cases[] = {
      {"DEL erases",
       "abxy\x7f\x7f"
       "cd\r",
       "abcd"},
      {"arrow, F7 and Home mid-line", "ab\x1b[D\x1b[18~\x1bOHc\x1b[1~d\r", "abcd"},
      {"Linux console F1 and a parameter run", "a\x1b[[A\x1b[1;5Cb\r", "ab"},
      {"a sequence broken off by a control byte", "a\x1b[1\x7f\rb\r", ""},
      {"ESC and a letter: the letter is typed",
       "a\x1b"
       "b\r",
       "ab"},
      {"control bytes",
       std::string("a\x0c\x16\x01\x07\t\0\x19"
                   "b\x1a\r",
                   11),
       "ab"},
      {"SS3 with a modifier: Ctrl+F1, Shift+F4", "a\x1bO5P\x1bO2Sb\r", "ab"},
      {"xterm's modifier forms", "a\x1b[1;5A\x1b[1;2P\x1b[15;5~b\r", "ab"},
      {"rxvt's modifier forms", "a\x1b[2$x\x1bOa\x1b[7^b\r", "axb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldCall call(Graphics::Ansi);
    EXPECT_EQ(call.Field(10, c.keys), c.line);
    EXPECT_EQ(call.Row(1), c.line + std::string(80 - c.line.size(), ' '));
    // Between the bar and the colour reset: the echo and the erase's steps.
    const std::string bar = "\x1b[1;32;0m" + std::string(10, ' ') + "\x1b[10D";
    std::string echo = call.port.Sent();
    ASSERT_TRUE(echo.starts_with(bar) && echo.ends_with("\x1b[0;30;40m")) << echo;
    echo = echo.substr(bar.size(), echo.size() - bar.size() - 10);
    for (std::size_t at; (at = echo.find("\x1b[D")) != std::string::npos;) echo.erase(at, 3);
    for (char ch : echo)
      EXPECT_GE(static_cast<unsigned char>(ch), 32) << ::testing::PrintToString(echo);
  }
}

// CR, CR LF and CR NUL are one Enter each, and so is an LF alone (raw TCP
// clients); the LF or NUL after a CR is not the next line's Enter.
TEST(InputField, EveryEnterOfTodaysTerminalsEndsOneLine) {
  for (const std::string enter : {"\r", "\r\n", "\r\0", "\n"}) {
    const std::string key = enter == "\r\0" ? std::string("\r\0", 2) : enter;
    SCOPED_TRACE(::testing::PrintToString(key));
    FieldCall call(Graphics::Ansi);
    EXPECT_EQ(call.Field(10, "ab" + key + key + "cd" + key), "ab");
    EXPECT_EQ(call.Field(10, ""), "");
    EXPECT_EQ(call.Field(10, ""), "cd");
  }
}

TEST(WaitForEnter, ShowsItsTextAndWaitsForEnterAlone) {
  FieldCall call(Graphics::Ansi);
  call.port.Receive("x \x1b\r");
  WaitForEnter(call.s, "Press Enter", 14, 1, 23, 1);
  EXPECT_EQ(call.port.Sent(), "\x1b[1;33;44m\x1b[23;1HPress Enter");
  EXPECT_FALSE(call.port.BytesWaiting());
}

TEST(WaitForEnter, APlainCallerIsNotKeptWaiting) {
  FieldCall call(Graphics::Plain);
  call.port.Receive("x");
  WaitForEnter(call.s, "Press Enter", 14, 1, 23, 1);
  EXPECT_EQ(call.port.Sent(), "");
  EXPECT_TRUE(call.port.BytesWaiting());
}

}  // namespace
}  // namespace doorkit
