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
  explicit FieldCall(std::int16_t mode) : port(Connect(mode)) {
    InitLocalScreen(s);
    SetWindow(s, 1, 1, 80, 23);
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
  FieldCall call(1);
  EXPECT_EQ(call.Field(5, "ab\bc\r"), "ac");
  EXPECT_EQ(call.port.Sent(),
            "\x1b[1;32;0m" "     " "\x1b[5D" "ab" "\x1b[D \x1b[D" "c" "\x1b[0;30;40m");
  EXPECT_FALSE(call.fake.screen.CursorVisible());
}

TEST(InputField, PlainCallersGetBlanksAndNoCursorMoves) {
  FieldCall call(0);
  EXPECT_EQ(call.Field(3, "x\b\r"), "");
  EXPECT_EQ(call.port.Sent(), "   x ");
}

TEST(InputField, AvatarCallersGetTheRepeatCode) {
  FieldCall call(2);
  EXPECT_EQ(call.Field(4, "\r", "ok  "), "ok");
  EXPECT_EQ(call.port.Sent(), std::string("\x16\x01\x1a" "ok" "\x19 \x02" "\x16\x05\x16\x05" "\x16\x01\x00", 15));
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
    FieldCall call(1);
    call.fake.keyboard.PressExtended(72);  // a local cursor key is ignored
    EXPECT_EQ(call.Field(1, c.keys, "", "", "Y"), c.result);
  }
}

TEST(InputField, AFullFieldWaitsForEnterOrBackspace) {
  FieldCall call(1);
  EXPECT_EQ(call.Field(2, "abc\bd\r"), "ad");
}

TEST(InputField, AMaskIsEchoedInPlaceOfTheKeys) {
  FieldCall call(1);
  EXPECT_EQ(call.Field(4, "pw\bx\r", "", "*"), "px");
  EXPECT_EQ(call.port.Sent(), "\x1b[1;32;0m    \x1b[4D**\x1b[D \x1b[D*\x1b[0;30;40m");
}

TEST(InputField, AFullInitialTextMovesBackByNothing) {
  FieldCall call(1);
  EXPECT_EQ(call.Field(2, "\r", "hi"), "hi");
  EXPECT_EQ(call.port.Sent(), "\x1b[1;32;0mhi\x1b[0D\x1b[0;30;40m");
}

TEST(InputField, ACallersCursorKeyArrivesAsText) {
  FieldCall call(1);
  EXPECT_EQ(call.Field(10, "\x1b[A\r"), "[A");
}

TEST(WaitForEnter, ShowsItsTextAndWaitsForEnterAlone) {
  FieldCall call(1);
  call.port.Receive("x \x1b\r");
  WaitForEnter(call.s, "Press Enter", 14, 1, 23, 1);
  EXPECT_EQ(call.port.Sent(), "\x1b[1;33;44m\x1b[23;1HPress Enter");
  EXPECT_FALSE(call.port.BytesWaiting());
}

TEST(WaitForEnter, APlainCallerIsNotKeptWaiting) {
  FieldCall call(0);
  call.port.Receive("x");
  WaitForEnter(call.s, "Press Enter", 14, 1, 23, 1);
  EXPECT_EQ(call.port.Sent(), "");
  EXPECT_TRUE(call.port.BytesWaiting());
}

}  // namespace
}  // namespace doorkit
