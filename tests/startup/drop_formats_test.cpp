#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kit/startup/drop_file_formats.h"

namespace doorkit {
namespace {

// A line file of count lines, CR LF ended, blank but for the lines given.
std::string LineFile(int count, const std::map<int, std::string>& lines) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    auto it = lines.find(n);
    out += (it == lines.end() ? std::string() : it->second) + "\r\n";
  }
  return out;
}

DoorInfo Parsed(std::int16_t type, std::string_view bytes) {
  DoorInfo info;
  info.DropFileType = type;
  info.NodeNumber = 1;
  ParseDropFile(info, bytes);
  return info;
}

TEST(SplitLines, EndsAtCrLfLoneCrOrLoneLf) {
  struct Case {
    const char* name;
    std::string_view bytes;
    TextList lines, ends;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}, {"\r\n", "\r\n"}},
      {"LF only", "a\nb\n", {"a", "b"}, {"\n", "\n"}},
      {"lone CR", "a\rb\r", {"a", "b"}, {"\r", "\r"}},
      {"mixed", "a\rb\nc\r\n", {"a", "b", "c"}, {"\r", "\n", "\r\n"}},
      {"last line without end", "a\nb", {"a", "b"}, {"\n", ""}},
      {"LF then CR is two ends", "a\n\rb", {"a", "", "b"}, {"\n", "\r", ""}},
      {"empty lines", "\r\n\n", {"", ""}, {"\r\n", "\n"}},
      {"empty file", "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextLines t = SplitLines(c.bytes);
    EXPECT_EQ(t.lines, c.lines);
    EXPECT_EQ(t.ends, c.ends);
  }
}

TEST(DropFileName, NamesEachType) {
  EXPECT_EQ(DropFileName(1, 3), "DORINFO3.DEF");
  EXPECT_EQ(DropFileName(1, 12), "DORINFO12.DEF");
  EXPECT_EQ(DropFileName(2, 1), "DOOR.SYS");
  EXPECT_EQ(DropFileName(5, 1), "PCBOARD.SYS");
  EXPECT_EQ(DropFileName(7, 1), "SFDOORS.DAT");
  EXPECT_EQ(DropFileName(8, 1), "DOOR32.SYS");
  EXPECT_EQ(DropFileName(0, 1), "");
  EXPECT_EQ(DropFileName(9, 1), "");
}

TEST(DropFileTypeOfName, TheNameSaysTheType) {
  const std::pair<const char*, int> cases[] = {
      {"DOOR32.SYS", 8},   {"door32.sys", 8},     {"DOOR.SYS", 2},
      {"DORINFO1.DEF", 1}, {"dorinfoa.def", 1},   {"DORINFO.DEF", 1},
      {"CALLINFO.BBS", 3}, {"chain.txt", 4},      {"PCBOARD.SYS", 5},
      {"GTUSER.BBS", 6},   {"SFDOORS.DAT", 7},    {"DORINFO1.TXT", 0},
      {"caller.sys", 0},   {"DOOR32.SYS.bak", 0}, {"", 0},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(DropFileTypeOfName(name), type) << name;
}

// One field of the record as text, so a table can check any of them.
std::string FieldOf(const DoorInfo& i, const std::string& field) {
  if (field == "UserName") return i.UserName;
  if (field == "CallerCity") return i.CallerCity;
  if (field == "BaudText") return i.BaudText;
  if (field == "ComPort") return std::to_string(i.ComPort);
  if (field == "GraphicsMode") return std::to_string(static_cast<int>(i.GraphicsMode));
  if (field == "TimeLeft") return std::to_string(i.TimeLeft);
  if (field == "SecurityLevel") return std::to_string(i.SecurityLevel);
  if (field == "NodeNumber") return std::to_string(i.NodeNumber);
  return "?";
}

TEST(ParseDropFile, LineFormatFields) {
  struct Case {
    const char* name;
    std::int16_t type;
    std::map<int, std::string> lines;
    const char* field;
    const char* value;
  };
  const Case cases[] = {
      {"DORINFO COM2", 1, {{4, "COM2"}}, "ComPort", "2"},
      {"DORINFO COM0 of a telnet caller", 1, {{4, "COM0"}}, "ComPort", "0"},
      {"DORINFO speed up to the blank", 1, {{5, "2400 BAUD,N,8,1"}}, "BaudText", "2400"},
      {"DORINFO speed without a blank whole", 1, {{5, "38400"}}, "BaudText", "38400"},
      {"DORINFO first and last name", 1, {{7, "JOHN"}, {8, "DOE"}}, "UserName", "JOHN DOE"},
      {"DORINFO empty last name leaves no blank", 1, {{7, "KIM"}, {8, ""}}, "UserName", "KIM"},
      {"DORINFO blank last name leaves no blank", 1, {{7, "KIM"}, {8, "  "}}, "UserName", "KIM"},
      {"DORINFO empty first name", 1, {{7, ""}, {8, "CALLER"}}, "UserName", "CALLER"},
      {"DORINFO AVATAR", 1, {{10, "2"}}, "GraphicsMode", "2"},
      {"DORINFO another number kept", 1, {{10, "7"}}, "GraphicsMode", "7"},
      {"DORINFO half rounds to even", 1, {{12, "2.5"}}, "TimeLeft", "2"},
      {"DORINFO half rounds up to even", 1, {{12, "3.5"}}, "TimeLeft", "4"},
      {"DORINFO node not read", 1, {{4, "COM1"}}, "NodeNumber", "1"},
      {"DOOR.SYS COM1:", 2, {{1, "COM1:"}}, "ComPort", "1"},
      {"DOOR.SYS GR", 2, {{20, "GR"}}, "GraphicsMode", "1"},
      {"DOOR.SYS gr is plain", 2, {{20, "gr"}}, "GraphicsMode", "0"},
      {"DOOR.SYS GR with a blank is plain", 2, {{20, "GR "}}, "GraphicsMode", "0"},
      {"DOOR.SYS node", 2, {{4, "3"}}, "NodeNumber", "3"},
      {"DOOR.SYS 32-bit security", 2, {{15, "40000"}}, "SecurityLevel", "40000"},
      {"DOOR.SYS minutes held at 16 bits", 2, {{19, "99999"}}, "TimeLeft", "32767"},
      {"DOOR.SYS negative minutes held", 2, {{19, "-99999"}}, "TimeLeft", "-32768"},
      {"CALLINFO local whatever the port", 3, {{28, "LOCAL"}, {29, "COM2"}}, "ComPort", "0"},
      {"CALLINFO COM2", 3, {{28, "REMOTE"}, {29, "COM2"}}, "ComPort", "2"},
      {"CALLINFO bare port", 3, {{29, "2"}}, "ComPort", "2"},
      {"CALLINFO short port text", 3, {{29, "C2"}}, "ComPort", "0"},
      {"CALLINFO COLOR", 3, {{6, "COLOR"}}, "GraphicsMode", "1"},
      {"CALLINFO MONO", 3, {{6, "MONO"}}, "GraphicsMode", "0"},
      {"CHAIN 5400 seconds", 4, {{16, "5400"}}, "TimeLeft", "90"},
      {"CHAIN 119 seconds", 4, {{16, "119"}}, "TimeLeft", "1"},
      {"CHAIN 59 seconds", 4, {{16, "59"}}, "TimeLeft", "0"},
      {"CHAIN seconds beyond 16 bits", 4, {{16, "3600000"}}, "TimeLeft", "32767"},
      {"CHAIN negative toward zero", 4, {{16, "-119"}}, "TimeLeft", "-1"},
      {"CHAIN no city", 4, {{3, "John"}}, "CallerCity", "N/A"},
      {"SFDOORS port", 7, {{6, "2"}}, "ComPort", "2"},
      {"SFDOORS TRUE", 7, {{10, "TRUE"}}, "GraphicsMode", "1"},
      {"SFDOORS True is plain", 7, {{10, "True"}}, "GraphicsMode", "0"},
      {"SFDOORS node", 7, {{24, "4"}}, "NodeNumber", "4"},
      {"SFDOORS city", 7, {{32, "Springfield"}}, "CallerCity", "Springfield"},
      {"DOOR32 speed", 8, {{3, "38400"}}, "BaudText", "38400"},
      {"DOOR32 real name", 8, {{6, "John Doe"}, {7, "Johnny"}}, "UserName", "John Doe"},
      {"DOOR32 empty real name gives the alias", 8, {{7, "Johnny"}}, "UserName", "Johnny"},
      {"DOOR32 blank real name gives the alias",
       8,
       {{6, "   "}, {7, "Johnny"}},
       "UserName",
       "Johnny"},
      {"DOOR32 real name with blanks kept",
       8,
       {{6, " John "}, {7, "Johnny"}},
       "UserName",
       " John "},
      {"DOOR32 security", 8, {{8, "250"}}, "SecurityLevel", "250"},
      {"DOOR32 minutes", 8, {{9, "45"}}, "TimeLeft", "45"},
      {"DOOR32 plain", 8, {{10, "0"}}, "GraphicsMode", "0"},
      {"DOOR32 ANSI", 8, {{10, "1"}}, "GraphicsMode", "1"},
      {"DOOR32 AVATAR", 8, {{10, "2"}}, "GraphicsMode", "2"},
      {"DOOR32 RIP reads as ANSI", 8, {{10, "3"}}, "GraphicsMode", "1"},
      {"DOOR32 max graphics reads as ANSI", 8, {{10, "4"}}, "GraphicsMode", "1"},
      {"DOOR32 unknown emulation is plain", 8, {{10, "7"}}, "GraphicsMode", "0"},
      {"DOOR32 node", 8, {{11, "12"}}, "NodeNumber", "12"},
      {"DOOR32 no city", 8, {{6, "John"}}, "CallerCity", "N/A"},
      {"DOOR32 port not read", 8, {{1, "1"}, {2, "COM2"}}, "ComPort", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FieldOf(Parsed(c.type, LineFile(40, c.lines)), c.field), c.value);
  }
}

// Some BBS packages stop their drop files early.
TEST(ParseDropFile, LinesBeyondTheEndReadAsEmpty) {
  DoorInfo i = Parsed(7, "7\r\nJOHN DOE\r\n");
  EXPECT_EQ(i.UserName, "JOHN DOE");
  EXPECT_EQ(i.BaudText, "");
  EXPECT_EQ(i.CallerCity, "");
  EXPECT_EQ(i.TimeLeft, 0);
  EXPECT_EQ(i.NodeNumber, 0);
  EXPECT_EQ(i.DropLines.size(), 2u);

  i = Parsed(1, "");
  EXPECT_EQ(i.UserName, "");
  EXPECT_TRUE(i.DropLines.empty());
}

// The BBS's lines come back as they were but for the ones the door updates.
std::string WrittenBack(std::int16_t type, std::string_view bytes, std::int16_t timeLeft,
                        bool keepPortLine = false) {
  DoorInfo info = Parsed(type, bytes);
  info.TimeLeft = timeLeft;
  return BuildDropFile(info, keepPortLine);
}

TEST(BuildDropFile, LineFormatWriteBack) {
  struct Case {
    const char* name;
    std::int16_t type;
    std::map<int, std::string> lines;
    std::int16_t timeLeft;
    int line;
    const char* value;
  };
  const Case cases[] = {
      {"DOOR.SYS GR stays GR", 2, {{20, "GR"}}, 10, 20, "GR"},
      {"DOOR.SYS gr becomes NG", 2, {{20, "gr"}}, 10, 20, "NG"},
      {"DOOR.SYS 7E becomes NG", 2, {{20, "7E"}}, 10, 20, "NG"},
      {"DOOR.SYS minutes", 2, {{19, "45"}}, 12, 19, "12"},
      {"DORINFO AVATAR stays 2", 1, {{10, "2"}}, 10, 10, "2"},
      {"DORINFO another number stays", 1, {{10, "7"}}, 10, 10, "7"},
      {"DORINFO negative minutes", 1, {{12, "5"}}, -3, 12, "-3"},
      {"CALLINFO MONO", 3, {{6, "mono"}}, 10, 6, "MONO"},
      {"CALLINFO COLOR", 3, {{6, "COLOR"}}, 10, 6, "COLOR"},
      {"CHAIN 90 minutes", 4, {{16, "1"}}, 90, 16, "5400"},
      {"CHAIN 600 minutes", 4, {{16, "1"}}, 600, 16, "36000"},
      {"CHAIN 32767 minutes in 32 bits", 4, {{16, "1"}}, 32767, 16, "1966020"},
      {"CHAIN 0 minutes", 4, {{16, "1"}}, 0, 16, "0"},
      {"SFDOORS port line tidied", 7, {{6, " 2"}}, 10, 6, "2"},
      {"SFDOORS FALSE", 7, {{10, "yes"}}, 10, 10, "FALSE"},
      {"DOOR32 minutes", 8, {{9, "45"}}, 12, 9, "12"},
      {"DOOR32 ANSI stays 1", 8, {{10, "1"}}, 10, 10, "1"},
      {"DOOR32 RIP stays 3", 8, {{10, "3"}}, 10, 10, "3"},
      {"DOOR32 max graphics stays 4", 8, {{10, "4"}}, 10, 10, "4"},
      {"DOOR32 unknown emulation stays", 8, {{10, "7"}}, 10, 10, "7"},
      {"DOOR32 emulation tidied", 8, {{10, " 2"}}, 10, 10, "2"},
      {"DOOR32 comm type and handle kept", 8, {{1, " 2"}, {2, " 5"}}, 10, 2, " 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextLines out = SplitLines(WrittenBack(c.type, LineFile(40, c.lines), c.timeLeft));
    ASSERT_EQ(out.lines.size(), 40u);
    EXPECT_EQ(out.lines[c.line - 1], c.value);
  }
}

// DORINFO2=ANSI: the BBS means ANSI by 2, and gets its 2 back.
TEST(DorinfoGraphics, TwoIsAnsiWhenTheSysopSaysSo) {
  struct Case {
    const char* name;
    bool twoIsAnsi;
    const char* line;
    std::int16_t mode;   // what the door reads
    std::int16_t setTo;  // the mode at write-back
    const char* back;
  };
  const Case cases[] = {
      {"2 is AVATAR by default", false, "2", 2, 2, "2"},
      {"2 is ANSI when said", true, "2", 1, 1, "2"},
      {"1 is ANSI either way", true, "1", 1, 1, "1"},
      {"0 is plain either way", true, "0", 0, 0, "0"},
      {"a changed mode is written as its number", true, "2", 1, 0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorInfo info;
    info.DropFileType = 1;
    info.DorinfoTwoIsAnsi = c.twoIsAnsi;
    ParseDropFile(info, LineFile(13, {{10, c.line}}));
    EXPECT_EQ(info.GraphicsMode, static_cast<Graphics>(c.mode));
    info.GraphicsMode = static_cast<Graphics>(c.setTo);
    EXPECT_EQ(SplitLines(BuildDropFile(info, false)).lines[9], c.back);
  }
}

TEST(Door32, TheLinkLinesAsWritten) {
  struct Case {
    const char* name;
    std::string_view file;
    std::int32_t commType;
    int handle;
    const char* text;
  };
  const Case cases[] = {
      {"telnet socket", "2\r\n5\r\n", 2, 5, "5"},
      {"telnet on standard input", "2\n-1\n", 2, -1, "-1"},
      {"local with a live handle", "0\r\n7\r\n", 0, 7, "7"},
      {"serial", "1\r\n 4 \r\n", 1, 4, "4"},
      {"no handle line", "2\r\n", 2, -1, ""},
      {"handle beyond any descriptor", "2\r\n99999999\r\n", 2, -1, "99999999"},
      {"not a number", "2\r\nCOM1\r\n", 2, -1, "COM1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Door32Link link = Door32LinkOf(Parsed(8, c.file));
    EXPECT_EQ(link.commType, c.commType);
    EXPECT_EQ(link.handle, c.handle);
    EXPECT_EQ(link.handleText, c.text);
  }
}

TEST(BuildDropFile, StreamCallerKeepsThePortLineAsTheBbsWroteIt) {
  std::string file = LineFile(32, {{6, " 0 "}});
  EXPECT_EQ(WrittenBack(7, file, 0, true),
            LineFile(32, {{6, " 0 "}, {7, "0"}, {10, "FALSE"}, {11, "0"}}));
}

TEST(BuildDropFile, KeepsEveryLineAndEachLineEnd) {
  // 600 lines of mixed ends: only lines 15, 19 and 20 of DOOR.SYS change.
  std::string file, expected;
  for (int n = 1; n <= 600; ++n) {
    const char* end = n % 3 ? "\n" : "\r\n";
    std::string line = "line " + std::to_string(n);
    file += line + end;
    expected += (n == 15 ? "0" : n == 19 ? "7" : n == 20 ? "NG" : line) + end;
  }
  EXPECT_EQ(WrittenBack(2, file, 7), expected);
}

TEST(BuildDropFile, AddsNoLineTheFileDidNotHave) {
  // A DOOR.SYS that stops at line 16: line 15 is updated, 19 and 20 are not added.
  std::string file = LineFile(16, {{15, "30"}});
  DoorInfo info = Parsed(2, file);
  info.SecurityLevel = 31;
  EXPECT_EQ(BuildDropFile(info, false), LineFile(16, {{15, "31"}}));
  EXPECT_EQ(WrittenBack(2, "", 5), "");
}

TEST(BuildDropFile, ALastLineWithoutEndIsWrittenBackWithoutOne) {
  EXPECT_EQ(WrittenBack(4, "a\nb\r\nc\nd", 0), "a\nb\r\nc\nd");
  EXPECT_EQ(WrittenBack(4, "only", 0), "only");
}

TEST(Gtuser, ReadsItsWords) {
  struct Case {
    const char* name;
    std::string_view line;
    const char* user;
    const char* baud;
    std::int16_t graphics;
    std::int16_t timeLeft;
  };
  const Case cases[] = {
      {"ANSI caller", "1 JOHN DOE 23 9600,N,8,1 ANSI 100 45\r\n", "JOHN DOE", "9600", 1, 45},
      {"local in lower case", "1 JOHN DOE 23 9600,N,8,1 local 100 45\r\n", "JOHN DOE", "LOCAL", 0,
       45},
      {"ansi in lower case is plain", "1 JOHN DOE 23 9600 ansi 100 45\n", "JOHN DOE", "9600", 0,
       45},
      {"runs of blanks", "  1  JOHN   DOE 23 2400,N ASCII 100 30  \n", "JOHN DOE", "2400", 0, 30},
      {"short line: no last name, no blank", "1 JOHN\n", "JOHN", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorInfo i = Parsed(6, c.line);
    EXPECT_EQ(i.UserName, c.user);
    EXPECT_EQ(i.BaudText, c.baud);
    EXPECT_EQ(i.GraphicsMode, static_cast<Graphics>(c.graphics));
    EXPECT_EQ(i.TimeLeft, c.timeLeft);
    EXPECT_EQ(i.SecurityLevel, 0);
    EXPECT_EQ(i.CallerCity, "N/A");
  }
}

TEST(Gtuser, WritesSingleBlanksAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string_view file;
    std::string_view written;
  };
  const Case cases[] = {
      {"LOCAL becomes ASCII", "1 JOHN DOE 23 9600 LOCAL 100 45\r\n",
       "1 JOHN DOE 23 9600 ASCII 100 12 \r\n"},
      {"double blanks become single", "1  JOHN  DOE 23 9600 ANSI 100 45\n",
       "1 JOHN DOE 23 9600 ANSI 100 12 \n"},
      {"no line end stays without one", "1 J D 2 9 ANSI 1 45", "1 J D 2 9 ANSI 1 12 "},
      {"later lines kept", "1 J D 2 9 ANSI 1 45\nextra\r\n", "1 J D 2 9 ANSI 1 12 \nextra\r\n"},
      {"short line gets no words", "1 J D 2 9 ANSI\n", "1 J D 2 9 ANSI \n"},
      {"empty file stays empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrittenBack(6, c.file, 12), c.written);
  }
}

// PCBOARD.SYS as a Linux BBS writes it: texts padded with NULs.
std::string PcbFile(std::size_t size = 128) {
  std::string r(128, '\0');
  auto put = [&](std::size_t at, std::string_view text) { r.replace(at, text.size(), text); };
  put(0, "-1");
  put(11, "Y");
  put(13, "38400");
  put(84, "JOHN DOE");
  r[109] = 45;
  r[111] = 2;
  put(125, "0");
  r[126] = '\x55';
  r[127] = '\x7f';
  for (std::size_t i = 128; i < size; ++i) r += static_cast<char>('A' + i % 26);
  return r;
}

TEST(Pcboard, ReadsTheRecord) {
  DoorInfo i = Parsed(5, PcbFile());
  EXPECT_EQ(i.UserName, "JOHN DOE");  // NUL padding is not part of the name
  EXPECT_EQ(i.BaudText, "38400");
  EXPECT_EQ(i.TimeLeft, 45);
  EXPECT_EQ(i.NodeNumber, 2);
  EXPECT_EQ(i.ComPort, 0);
  EXPECT_EQ(i.GraphicsMode, Graphics::Ansi);
  EXPECT_EQ(i.SecurityLevel, 0);
  EXPECT_EQ(i.CallerCity, "N/A");
  ASSERT_EQ(i.DropLines.size(), 33u);
  EXPECT_EQ(i.DropLines[0], "-1");
  EXPECT_EQ(i.DropLines[24], std::string("JOHN DOE") + std::string(17, '\0'));
  EXPECT_EQ(i.DropLines[25], "45");
  EXPECT_EQ(i.DropLines[32], "");
}

TEST(Pcboard, BytesThatSelectFields) {
  struct Case {
    const char* name;
    std::size_t at;
    std::string_view bytes;
    const char* field;
    const char* value;
  };
  const Case cases[] = {
      {"graphics Y", 11, "Y", "GraphicsMode", "1"},
      {"graphics N", 11, "N", "GraphicsMode", "0"},
      {"graphics 7", 11, "7", "GraphicsMode", "0"},
      {"node byte 5", 111, "\x05", "NodeNumber", "5"},
      {"node digit 5", 111, "5", "NodeNumber", "53"},
      {"node byte 255", 111, "\xff", "NodeNumber", "255"},
      {"port digit", 125, "2", "ComPort", "2"},
      {"speed padded with blanks", 13, "384  ", "BaudText", "384"},
      {"name padded with blanks keeps them", 84, "JOHN DOE  ", "UserName", "JOHN DOE  "},
      {"negative minutes", 110, "\xff", "TimeLeft", "-211"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = PcbFile();
    file.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_EQ(FieldOf(Parsed(5, file), c.field), c.value);
  }
}

TEST(Pcboard, WriteBackChangesOnlyTheMinutesLeft) {
  for (std::size_t size : {128u, 200u}) {
    SCOPED_TRACE(size);
    std::string file = PcbFile(size);
    file[11] = '7';
    DoorInfo info = Parsed(5, file);
    EXPECT_EQ(info.DropLines[32], file.substr(128));
    info.TimeLeft = 300;
    info.GraphicsMode = Graphics::Ansi;
    info.SecurityLevel = 50;
    std::string expected = file;
    expected[109] = 300 & 0xFF;
    expected[110] = 300 >> 8;
    EXPECT_EQ(BuildDropFile(info, false), expected);
  }
}

TEST(Pcboard, TheMinutesFieldCarriesTimeLeftWhateverTheEntry) {
  DoorInfo info = Parsed(5, PcbFile());
  info.DropLines[25] = "999";
  info.DropLines[26] = "";  // an empty node entry becomes a blank
  info.TimeLeft = -2;
  std::string out = BuildDropFile(info, false);
  EXPECT_EQ(out[109], '\xfe');
  EXPECT_EQ(out[110], '\xff');
  EXPECT_EQ(out[111], ' ');
}

TEST(Pcboard, AShortFileReadsAsNulsAndGetsAWholeRecord) {
  std::string file = PcbFile().substr(0, 100);
  DoorInfo info = Parsed(5, file);
  EXPECT_EQ(info.UserName, "JOHN DOE");
  EXPECT_EQ(info.TimeLeft, 0);
  info.TimeLeft = 20;
  std::string out = BuildDropFile(info, false);
  ASSERT_EQ(out.size(), 128u);
  EXPECT_EQ(out.substr(0, 100), file);
  EXPECT_EQ(out[109], 20);
  EXPECT_EQ(out.substr(110), std::string(18, '\0'));
}

}  // namespace
}  // namespace doorkit
