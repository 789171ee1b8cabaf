#include "kit/terminal/output.h"

#include <gtest/gtest.h>

#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;
using testing::kAnsi;
using testing::kPlain;
using testing::RowText;

TEST(Output, ATextGoesToTheConnectionInOneWrite) {
  Call call(kAnsi);
  const std::string text = "Hello\x1b[1;33;44m caller\r\n";
  EmitText(call.s, text);
  ASSERT_EQ(call.port->Writes().size(), 1u);
  EXPECT_EQ(call.port->Writes()[0], text);
}

TEST(Output, TheLocalScreenSeesTheSameBytes) {
  Call call(kAnsi);
  SendText(call.s, "Hi\x1b[1;33;44m!");
  EXPECT_EQ(call.fake.video.At(1, 1), MakeCell('H', 0x07));
  EXPECT_EQ(call.fake.video.At(1, 3), MakeCell('!', 0x1E));
  EXPECT_EQ(call.s.emulator.CursorCol, 4);
}

TEST(Output, ALocalRunDrawsOnlyOnTheLocalScreen) {
  Call call(kAnsi, /*connected=*/false);
  SendText(call.s, "local");
  SendRaw(call.s, "never shown");
  NewLines(call.s, 1);
  SetLineDtr(call.s, 0);
  EXPECT_EQ(RowText(call.fake.video, 1).substr(0, 6), "local ");
  EXPECT_EQ(call.s.emulator.CursorRow, 2);
  EXPECT_EQ(call.s.emulator.CursorCol, 1);
}

// Output is activity: IdleSince takes the clock rounded to whole seconds,
// halves to the even second, also for an empty text.
TEST(Output, EveryTextStampsIdleSince) {
  struct Stamp {
    int h, m, sec, hs;
    std::int32_t want;
  };
  const Stamp kStamps[] = {
      {12, 0, 0, 50, 43200},
      {12, 0, 1, 50, 43202},
      {12, 0, 1, 51, 43202},
      {0, 0, 0, 40, 86400},
  };
  for (const Stamp& t : kStamps) {
    SCOPED_TRACE(t.want);
    Call call(kAnsi);
    call.fake.clock.Set(t.h, t.m, t.sec, t.hs);
    EmitText(call.s, "");
    EXPECT_EQ(call.s.info.IdleSince, t.want);
    EXPECT_EQ(call.Sent(), "");
  }
}

TEST(Output, RawBytesReachOnlyTheCaller) {
  Call call(kAnsi);
  call.s.info.IdleSince = 5;
  SendRaw(call.s, "\x1b[6n");
  EXPECT_EQ(call.Sent(), "\x1b[6n");
  EXPECT_EQ(call.s.info.IdleSince, 5);
  EXPECT_EQ(call.fake.video.At(1, 3), MakeCell(' ', 0x07));
  EXPECT_EQ(call.s.emulator.CursorCol, 1);
}

TEST(Output, PipesAreTextOutsidePrintText) {
  Call call(kAnsi);
  SendText(call.s, "a|Wb");
  EXPECT_EQ(call.Sent(), "a|Wb");
  call.port->ClearSent();
  PrintText(call.s, "a|Wb|");
  EXPECT_EQ(call.Sent(), "a\x1b[1;37;40mb|");
}

TEST(Output, LinesAndErasures) {
  struct Case {
    const char* name;
    void (*send)(Session&, std::int16_t);
    std::int16_t n;
    const char* want;
  };
  const Case kCases[] = {
      {"three new lines", NewLines, 3, "\r\n\r\n\r\n"},
      {"no new line", NewLines, 0, ""},
      {"negative new lines", NewLines, -2, ""},
      {"erase two", EraseBack, 2, "\b \b\b \b"},
      {"erase none", EraseBack, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Call call(kPlain);
    c.send(call.s, c.n);
    EXPECT_EQ(call.Sent(), c.want);
  }
}

TEST(Output, SetLineDtrTurnsTheCarrierWatchOff) {
  Call call(kPlain);
  call.port->CarrierWatch(true);
  SetLineDtr(call.s, 0);
  EXPECT_FALSE(call.port->Dtr());
  EXPECT_FALSE(call.port->Watching());
  SetLineDtr(call.s, 5);
  EXPECT_TRUE(call.port->Dtr());
}

TEST(Macros, EachSearchResumesAfterTheReplacement) {
  struct Case {
    const char* name;
    TextList names, texts;
    const char* text;
    const char* want;
  };
  const Case kCases[] = {
      {"empty table", {}, {}, "@N@N", "@N@N"},
      {"three in a row", {"@N"}, {"Jo"}, "@N@N@N!", "JoJoJo!"},
      {"replacement holds its own name", {"@N"}, {"<@N>"}, "@N @N", "<@N> <@N>"},
      {"shorter replacement", {"@NAME@"}, {""}, "a@NAME@@NAME@b", "ab"},
      {"later names see earlier texts", {"@A", "@B"}, {"@B", "x"}, "@A@B", "xx"},
      {"earlier names do not", {"@B", "@A"}, {"x", "@B"}, "@A@B", "@Bx"},
      {"case counts", {"@n"}, {"x"}, "@N@n", "@Nx"},
      {"empty name passed over", {"", "b"}, {"z", "B"}, "abc", "aBc"},
      {"name without a text passed over", {"a", "b"}, {"A"}, "ab", "Ab"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Call call(kPlain);
    call.s.info.MacroNames = c.names;
    call.s.info.MacroTexts = c.texts;
    EXPECT_EQ(ApplyMacros(call.s, c.text), c.want);
  }
}

TEST(Macros, PrintTextReplacesBeforeThePipeStage) {
  Call call(kAnsi);
  call.s.info.MacroNames = {"@HI@"};
  call.s.info.MacroTexts = {"|Whello"};
  PrintText(call.s, "@HI@");
  EXPECT_EQ(call.Sent(), "\x1b[1;37;40mhello");
}

}  // namespace
}  // namespace doorkit
