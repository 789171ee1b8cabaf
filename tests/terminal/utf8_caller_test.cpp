// A caller whose terminal speaks UTF-8 (the UTF8 word): code page 437 text
// leaves as UTF-8 while every code keeps its bytes, the local screen keeps
// code page 437, and UTF-8 typing reads back into code page 437.
#include "kit/terminal/utf8_caller.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/call/get_key.h"
#include "kit/terminal/avatar_area.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Bytes;
using testing::Call;
using testing::kAnsi;
using testing::kAvatar;
using testing::RowText;

const std::string kCafe = "caf\x82 \xb0\xb1\xb2";  // café ░▒▓
const std::string kCafeUtf8 = "caf\xc3\xa9 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93";

struct OutCase {
  const char* name;
  Graphics mode;
  std::function<void(Session&)> request;
  std::string sent;
};

const OutCase kOutCases[] = {
    {"text", kAnsi, [](Session& s) { SendText(s, kCafe); }, kCafeUtf8},
    {"control bytes", kAnsi, [](Session& s) { SendText(s, "\r\n\x07\b\t"); }, "\r\n\x07\b\t"},
    {"ANSI colour and position, then a frame character", kAnsi,
     [](Session& s) { PrintAt(s, 5, 10, "\xcd", 14, 1); }, "\x1b[1;33;44m\x1b[5;10H\xe2\x95\x90"},
    {"a high byte that breaks off ESC or ^V is drawn, so it is text", kAnsi,
     [](Session& s) { SendText(s, "\x1b\xb0\x16\xb1"); }, "\x1b\xe2\x96\x91\x16\xe2\x96\x92"},
    {"AVATAR repeat keeps its character and count", kAvatar,
     [](Session& s) { RepeatChar(s, "\xc4", 200); }, Bytes({25, 0xC4, 200})},
    {"AVATAR fill keeps its attribute and character", kAvatar,
     [](Session& s) { AvatarInitArea(s, 2, 3, 10, 9, "\xb1"); }, Bytes({22, 13, 0x9A, 0xB1, 2, 3})},
    {"AVATAR pattern, then text", kAvatar,
     [](Session& s) {
       AvatarRepeatPattern(s, "\xdb\xdc", 2);
       SendText(s, "\xdb");
     },
     Bytes({22, 25, 2, 0xDB, 0xDC, 2}) + "\xe2\x96\x88"},
    {"AVATAR position past row 127", kAvatar, [](Session& s) { GotoXY(s, 5, 200); },
     Bytes({22, 8, 5, 200})},
};

TEST(Utf8Caller, TextLeavesAsUtf8AndEveryCodeAsItIs) {
  for (const OutCase& c : kOutCases) {
    SCOPED_TRACE(c.name);
    Call call(c.mode);
    call.s.callerUtf8 = true;
    c.request(call.s);
    EXPECT_EQ(call.Sent(), c.sent);
    // The local screen drew the same as without the word.
    Call plain(c.mode);
    c.request(plain.s);
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(RowText(call.fake.video, row), RowText(plain.fake.video, row));
  }
}

// A BBS may convert the door's output and pass the caller's typing as it is.
TEST(Utf8Caller, WithoutTheWordTheOutputGoesAsItIsAndUtf8TypingIsStillRead) {
  Call call(kAnsi);
  SendText(call.s, kCafe);
  EXPECT_EQ(call.Sent(), kCafe);
  call.port->Receive("\xc3\xa9\xc3");
  EXPECT_EQ(ReadCallerByte(call.s), "\x82");
  EXPECT_EQ(ReadCallerByte(call.s), "\xc3");
}

// A character of several bytes gives only a byte from 128 up: no encoding
// of a control byte or of ASCII gets through that way, and a character code
// page 437 lacks is dropped. Bytes that are no UTF-8 are code page 437.
TEST(Utf8Caller, TypingReadsBackIntoCodePage437) {
  struct Case {
    const char* name;
    std::string typed, read;
  } cases[] = {
      {"café ░▒▓", kCafeUtf8, kCafe},
      {"no euro in code page 437", "x\xe2\x82\xacy", "xy"},
      {"y with diaeresis and no-break space", "\xc3\xbf\xc2\xa0", "\x98\xff"},
      {"the glyph of a control byte is not one", "\xe2\x98\xba", ""},
      {"overlong CR and slash are code page 437 bytes", "\xe0\x80\x8d\xc0\xaf",
       "\xe0\x80\x8d\xc0\xaf"},
      {"a surrogate is no UTF-8", "\xed\xa0\x80", "\xed\xa0\x80"},
      {"four bytes", "\xf0\x9f\x98\x80", ""},
      {"a character cut short by ASCII",
       "\xc3"
       "a\xe2\x96"
       "b",
       "\xc3"
       "a\xe2\x96"
       "b"},
      {"code page 437 bytes from a terminal without UTF-8", "\x82\xb0\xff", "\x82\xb0\xff"},
      {"code page 437 lead bytes before ASCII",
       "\xc9\xcd"
       "a",
       "\xc9\xcd"
       "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool utf8 : {true, false}) {
      Call call(kAnsi);
      call.s.callerUtf8 = utf8;
      call.port->Receive(c.typed);
      std::string read;
      while (CallerBytesWaiting(call.s)) read += ReadCallerByte(call.s);
      EXPECT_EQ(read, c.read);
    }
  }
}

}  // namespace
}  // namespace doorkit
