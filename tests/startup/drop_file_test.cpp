#include "kit/startup/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "kit/platform/files.h"
#include "kit/startup/startup.h"
#include "kit/testing/fakes.h"
#include "support/temp_dir.h"

namespace doorkit {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(WS41_SOURCE_DIR) / "tests/startup/fixtures";

std::string Slurp(const fs::path& p) {
  return ReadWholeFile(p.string()).bytes.value_or("<missing>");
}

std::string ScreenRow(const PcScreen& screen, int row) {
  std::string out;
  for (int col = 1; col <= kScreenCols; ++col)
    out += static_cast<char>(CellChar(screen.At(row, col)));
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

class DropFileTest : public ::testing::Test {
 protected:
  testing::TempDir temp{"ws41-drop"};
  void SetUp() override {
    dir = temp.path();
    s.info.DropFileDir = dir.string() + "/";
    s.info.NodeNumber = 1;
  }
  void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }

  // ReadDropFile's end of the program, or nothing when it returned.
  std::optional<ProgramEnded> Read() {
    try {
      ReadDropFile(s);
    } catch (const ProgramEnded& e) {
      return e;
    }
    return std::nullopt;
  }

  // A call of its own over its own fakes, reading dir's drop file.
  struct FreshCall {
    FakePlatform fake;
    Session s{fake.pc};
  };
  std::unique_ptr<FreshCall> Fresh(std::int16_t type, std::int16_t node = 1) {
    auto call = std::make_unique<FreshCall>();
    call->s.info.DropFileDir = s.info.DropFileDir;
    call->s.info.DropFileType = type;
    call->s.info.NodeNumber = node;
    return call;
  }

  fs::path dir;
  FakePlatform fake;
  Session s{fake.pc};
};

TEST_F(DropFileTest, ReadsAndWritesBackEachFormatAsBbsPackagesWriteIt) {
  struct Case {
    const char* file;
    std::int16_t type;
    const char* user;
    const char* city;
    const char* baud;
    std::int16_t port, graphics, node;
    std::int32_t security;
  };
  // Lower-case names, LF-only or lone-CR lines, port 0 for telnet callers.
  const Case cases[] = {
      {"door.sys", 2, "John Doe", "Springfield, IL", "38400", 0, 1, 2, 30},
      {"dorinfo1.def", 1, "JOHN DOE", "Springfield, IL", "2400", 2, 2, 1, 30},
      {"callinfo.bbs", 3, "JOHN DOE", "SPRINGFIELD, IL", "9600", 2, 1, 1, 30},
      {"chain.txt", 4, "John Doe", "N/A", "38400", 0, 1, 1, 30},
      {"sfdoors.dat", 7, "JOHN DOE", "Springfield, IL", "38400", 0, 1, 2, 30},
      {"gtuser.bbs", 6, "JOHN DOE", "N/A", "38400", 0, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto fresh = Fresh(c.type);
    Session& call = fresh->s;
    call.link.stdio = true;  // a telnet caller handed over on standard input
    fs::copy_file(kFixtures / c.file, dir / c.file, fs::copy_options::overwrite_existing);

    ReadDropFile(call);
    EXPECT_EQ(call.info.UserName, c.user);
    EXPECT_EQ(call.info.CallerCity, c.city);
    EXPECT_EQ(call.info.BaudText, c.baud);
    EXPECT_EQ(call.info.ComPort, c.port);
    EXPECT_EQ(call.info.GraphicsMode, static_cast<Graphics>(c.graphics));
    EXPECT_EQ(call.info.NodeNumber, c.node);
    EXPECT_EQ(call.info.SecurityLevel, c.security);
    EXPECT_EQ(call.info.TimeLeft, 45);

    call.info.TimeLeft = 17;
    call.info.SecurityLevel += 5;
    WriteDropFile(call);
    EXPECT_EQ(Slurp(dir / c.file), Slurp(kFixtures / (std::string(c.file) + ".written")));
    EXPECT_TRUE(call.exitNotes.empty());
  }
}

// DOOR32.SYS as packages write it: CR LF or LF only, upper or lower case
// name, 11 or 12 lines, an empty real name, telnet with handle -1, local
// with a live handle. Written back unchanged it is the same bytes; with new
// values only lines 8 and 9 change, and RIP or "most graphics" stays.
TEST_F(DropFileTest, Door32ReadsAndWritesBackAsPackagesWriteIt) {
  struct Case {
    const char* fixture;
    const char* name;  // as the package names the file
    const char* user;
    const char* baud;
    std::int16_t graphics, node;
    std::int32_t security;
  };
  const Case cases[] = {
      {"door32-telnet.sys", "DOOR32.SYS", "John Doe", "115200", 1, 2, 30},
      {"door32-lf.sys", "door32.sys", "Sparrow", "38400", 2, 3, 20},
      {"door32-stdin.sys", "DOOR32.SYS", "JANE ROE", "57600", 1, 4, 100},
      {"door32-local.sys", "Door32.Sys", "Joe Sysop", "0", 1, 1, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    for (bool changed : {false, true}) {
      auto fresh = Fresh(8);
      Session& call = fresh->s;
      fs::remove_all(dir);
      fs::create_directory(dir);
      fs::copy_file(kFixtures / c.fixture, dir / c.name);

      ReadDropFile(call);
      EXPECT_EQ(call.info.UserName, c.user);
      EXPECT_EQ(call.info.BaudText, c.baud);
      EXPECT_EQ(call.info.GraphicsMode, static_cast<Graphics>(c.graphics));
      EXPECT_EQ(call.info.NodeNumber, c.node);
      EXPECT_EQ(call.info.SecurityLevel, c.security);
      EXPECT_EQ(call.info.TimeLeft, 45);
      EXPECT_EQ(call.info.CallerCity, "N/A");
      if (changed) {
        call.info.TimeLeft = 17;
        call.info.SecurityLevel += 5;
      }
      WriteDropFile(call);
      EXPECT_EQ(Slurp(dir / c.name),
                Slurp(kFixtures / (std::string(c.fixture) + (changed ? ".written" : ""))));
      EXPECT_TRUE(call.exitNotes.empty());
    }
  }
}

// Which file a node reads when its DORINFO<n>.DEF is not there: the names
// packages write for nodes 10 and up, then the only DORINFO file of a
// directory -D named (never of the shared one the config file names).
// The write-back goes to the same file.
TEST_F(DropFileTest, DorinfoNamesForHighNodes) {
  struct Case {
    const char* name;
    std::int16_t node;
    std::vector<std::string> files;
    const char* read;    // empty: none is found
    bool named = false;  // the directory came from -D
  };
  const Case cases[] = {
      {"node 10 as DORINFO0.DEF", 10, {"DORINFO0.DEF", "DORINFO1.DEF"}, "DORINFO0.DEF"},
      {"DORINFO10.DEF first", 10, {"DORINFO10.DEF", "DORINFO0.DEF"}, "DORINFO10.DEF"},
      {"node 10 in hexadecimal", 10, {"DORINFOA.DEF", "DORINFO1.DEF"}, "DORINFOA.DEF"},
      {"node 11 as DORINFOa.DEF before hexadecimal",
       11,
       {"DORINFOB.DEF", "DORINFOa.DEF"},
       "DORINFOa.DEF"},
      {"node 11 in hexadecimal", 11, {"DORINFOB.DEF", "DORINFOA.DEF"}, "DORINFOB.DEF"},
      {"node 11 is not node 10's A", 11, {"DORINFOA.DEF", "DORINFO1.DEF"}, ""},
      {"node 20 as j, lower case file name", 20, {"dorinfoj.def", "DORINFOK.DEF"}, "dorinfoj.def"},
      {"node 35 as Z", 35, {"DORINFOZ.DEF", "DORINFO1.DEF"}, "DORINFOZ.DEF"},
      {"node 36 as z", 36, {"DORINFOz.DEF", "DORINFO1.DEF"}, "DORINFOz.DEF"},
      {"the only DORINFO file", 12, {"DORINFO1.DEF", "DOOR.SYS"}, "DORINFO1.DEF", true},
      {"the only DORINFO file, a low node", 3, {"dorinfo1.def"}, "dorinfo1.def", true},
      {"the only DORINFO file of a shared directory", 2, {"DORINFO1.DEF"}, ""},
      {"own name in another case", 3, {"dorinfo3.def", "DORINFO1.DEF"}, "dorinfo3.def"},
      {"two other DORINFO files", 12, {"DORINFO1.DEF", "DORINFO2.DEF"}, ""},
      {"an empty directory", 12, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    // Line 1 names the file; line 12 holds the minutes left.
    auto content = [](const std::string& f, const std::string& minutes) {
      return f + "\r\n\r\n\r\nCOM1\r\n" + std::string(5, '\n') + "0\n0\n" + minutes + "\r\n";
    };
    for (const auto& f : c.files) Write(dir / f, content(f, "45"));
    auto fresh = Fresh(1, c.node);
    Session& call = fresh->s;
    call.info.DropDirNamed = c.named;
    ProgramEnded ended{-1, {}};
    try {
      ReadDropFile(call);
    } catch (const ProgramEnded& e) {
      ended = e;
    }
    if (!*c.read) {
      EXPECT_EQ(ended.message,
                s.info.DropFileDir + "DORINFO" + std::to_string(c.node) + ".DEF not found...");
      continue;
    }
    ASSERT_EQ(ended.code, -1) << ended.message;
    EXPECT_EQ(call.info.DropLines[0], c.read);
    EXPECT_EQ(call.info.TimeLeft, 45);
    call.info.TimeLeft = 9;
    WriteDropFile(call);
    for (const auto& f : c.files)
      EXPECT_EQ(Slurp(dir / f), content(f, f == c.read ? "9" : "45")) << f;
  }
}

TEST_F(DropFileTest, PcboardKeepsItsPaddingAndTail) {
  std::string file(128, '\0');
  file.replace(84, 8, "JOHN DOE");
  file[109] = 45;
  file[111] = 1;
  file[125] = '1';
  file += "tail bytes\r\n";
  Write(dir / "Pcboard.Sys", file);
  s.info.DropFileType = 5;
  ReadDropFile(s);
  EXPECT_EQ(s.info.UserName, "JOHN DOE");
  EXPECT_EQ(s.info.ComPort, 1);
  s.info.TimeLeft = 10;
  WriteDropFile(s);
  file[109] = 10;
  EXPECT_EQ(Slurp(dir / "Pcboard.Sys"), file);
}

TEST_F(DropFileTest, TheNameIsFoundWithoutRegardToCaseAnExactMatchWinning) {
  const std::string caller = "\n\n\n\n\n\n\n\nJohn Doe\n";
  Write(dir / "door.sys", "COM1:\n" + caller);
  s.info.DropFileType = 2;
  ReadDropFile(s);
  EXPECT_EQ(s.info.ComPort, 1);

  Write(dir / "DOOR.SYS", "COM2:\n" + caller);
  ReadDropFile(s);
  EXPECT_EQ(s.info.ComPort, 2);
  WriteDropFile(s);
  EXPECT_EQ(Slurp(dir / "door.sys"), "COM1:\n" + caller);
}

TEST_F(DropFileTest, ADosStyleDirectoryIsFound) {
  fs::create_directories(dir / "Node1");
  Write(dir / "Node1" / "dorinfo3.def", "BBS\r\nJ\r\nS\r\nCOM1\r\n\r\n\r\nJohn\r\nDoe\r\n");
  s.info.DropFileDir = dir.string() + "\\NODE1\\";
  s.info.DropFileType = 1;
  s.info.NodeNumber = 3;
  EXPECT_EQ(DropFilePath(s), dir.string() + "\\NODE1\\DORINFO3.DEF");
  ReadDropFile(s);
  EXPECT_EQ(s.info.ComPort, 1);
}

TEST_F(DropFileTest, FailuresEndTheProgramWithTheirMessage) {
  struct Case {
    const char* name;
    std::int16_t type;
    std::int16_t comPort;
    std::string message;
  };
  const std::string gtuser =
      "Using the GTUSER.BBS door file you must declare what port you are using.\n"
      "Example:  XDOOR XDOOR.CFG -P(port number)";
  const Case cases[] = {
      {"missing DOOR.SYS", 2, 0, s.info.DropFileDir + "DOOR.SYS not found..."},
      {"missing PCBOARD.SYS", 5, 0, s.info.DropFileDir + "PCBOARD.SYS not found..."},
      {"missing GTUSER.BBS with -P", 6, 1, s.info.DropFileDir + "GTUSER.BBS not found..."},
      {"GTUSER.BBS without a port", 6, 0, gtuser},
      {"unknown type", 9, 0,
       "Drop file type 9 is not supported: line 4 of the config file must be 1 to 8."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.info.DropFileType = c.type;
    s.info.ComPort = c.comPort;
    auto ended = Read();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 1);
    EXPECT_EQ(ended->message, c.message);
    EXPECT_EQ(ScreenRow(fake.video, 1),
              c.message.substr(0, std::min<std::size_t>(80, c.message.find('\n'))));
  }
}

TEST_F(DropFileTest, GtuserCallerOnAStreamNeedsNoPort) {
  Write(dir / "GTUSER.BBS", "1 JOHN DOE 23 38400 ANSI 100 45\r\n");
  s.info.DropFileType = 6;
  s.link.descriptor = 5;
  EXPECT_FALSE(Read());
  EXPECT_EQ(s.info.UserName, "JOHN DOE");
  EXPECT_EQ(s.info.ComPort, 0);
}

TEST_F(DropFileTest, WriteBackReplacesAtomicallyKeepingPermissionsAndLinks) {
  fs::create_directories(dir / "bbs");
  Write(dir / "bbs" / "chain.txt", std::string(15, '\n') + "600\n");
  chmod((dir / "bbs" / "chain.txt").c_str(), 0640);
  fs::create_symlink(dir / "bbs" / "chain.txt", dir / "CHAIN.TXT");
  s.info.DropFileType = 4;
  ReadDropFile(s);
  s.info.TimeLeft = 2;
  WriteDropFile(s);

  EXPECT_TRUE(fs::is_symlink(dir / "CHAIN.TXT"));
  EXPECT_EQ(Slurp(dir / "bbs" / "chain.txt"), std::string(10, '\n') + "0\n\n\n0\n\n120\n");
  struct stat st;
  ASSERT_EQ(stat((dir / "bbs" / "chain.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "bbs"), fs::directory_iterator{}), 1);
}

TEST_F(DropFileTest, AFailedWriteBackLeavesTheFileAndSaysSo) {
  // The link's target has a name so long that no temporary name fits beside it.
  const std::string longName(250, 'x');
  const std::string dropFile = "COM1:\n2\n3\n4\n5\n6\n7\n8\n9\nJohn Doe\n";
  Write(dir / longName, dropFile);
  fs::create_symlink(dir / longName, dir / "DOOR.SYS");
  s.info.DropFileType = 2;
  ReadDropFile(s);
  s.info.TimeLeft = 5;
  WriteDropFile(s);

  EXPECT_EQ(Slurp(dir / longName), dropFile);
  ASSERT_EQ(s.exitNotes.size(), 1u);
  const std::string& note = s.exitNotes[0];
  EXPECT_EQ(note.find((dir / "DOOR.SYS").string() + " not written back: "), 0u) << note;
  EXPECT_EQ(ScreenRow(fake.video, 23), note.substr(0, 80));
  EXPECT_EQ(ScreenRow(fake.video, 24), "");
  EXPECT_EQ(s.endCode, kExitFileFailure) << "the BBS's log is to show the lost write-back";
}

TEST_F(DropFileTest, AFailedWriteBackKeepsAnEarlierNoteInView) {
  Write(dir / "DOOR.SYS", "COM1:\n2\n3\n4\n5\n6\n7\n8\n9\nJohn Doe\n");
  s.info.DropFileType = 2;
  ReadDropFile(s);
  fake.video.PrintDirect(22, 1, std::string(80, 'x'));
  NoteOnLocalScreen(s, "AUTO.ANS: cannot be written: No space left on device");
  fs::remove(dir / "DOOR.SYS");
  fs::create_directory(dir / "DOOR.SYS");  // the write-back cannot replace a directory
  WriteDropFile(s);

  ASSERT_EQ(s.exitNotes.size(), 2u);
  EXPECT_EQ(ScreenRow(fake.video, 22), "AUTO.ANS: cannot be written: No space left on device");
  EXPECT_EQ(ScreenRow(fake.video, 23), s.exitNotes[1].substr(0, 80));
}

TEST_F(DropFileTest, ALocalRunWritesNothing) {
  s.info.DropFileType = 0;
  EXPECT_EQ(DropFilePath(s), "");
  WriteDropFile(s);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 0);
  EXPECT_TRUE(s.exitNotes.empty());
}

}  // namespace
}  // namespace doorkit
