#include <sys/stat.h>
#include <unistd.h>

#include "door_numbers.h"
#include "run_program.h"

namespace ws41cfg {
namespace {

using Names = std::set<std::string>;
using namespace std::string_literals;

const std::string kMainAnswers = "My BBS\nJoe Sysop\nC:\\BBS\\\n1\n";
const std::string kMainFile = "My BBS\r\nJoe Sysop\r\nC:\\BBS\\\r\n 1 \r\n";

struct FilesCase {
  const char* name;
  std::string answers, cfg, dat;
};

const FilesCase kFilesCases[] = {
    {"ANSI screens ask for extensions and codes",
     kMainAnswers + "0\n1\n1\nC:\\TMP\\AUTO\nANS\nASC\n@CLS@\n@PAUSE@\n", kMainFile,
     "Joe Sysop\r\n 0 \r\n 1 \r\n 1 \r\nC:\\TMP\\AUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n"},
    {"Enter alone at the four ANSI questions gives empty lines",
     kMainAnswers + "1\n0\n1\nAUTO\n\n\n\n\n", kMainFile,
     "Joe Sysop\r\n 1 \r\n 0 \r\n 1 \r\nAUTO\r\n\r\n\r\n\r\n\r\n"},
    {"Wildcat screens keep the defaults", kMainAnswers + "0\n0\n2\n/tmp/AUTO\n", kMainFile,
     "Joe Sysop\r\n 0 \r\n 0 \r\n 2 \r\n/tmp/AUTO\r\nBBS\r\nBBS\r\n@CLS@\r\n@PAUSE@\r\n"},
    {"PCBoard screens keep the defaults", kMainAnswers + "0\n0\n3\nAUTO\n", kMainFile,
     "Joe Sysop\r\n 0 \r\n 0 \r\n 3 \r\nAUTO\r\nBBS\r\nBBS\r\n@CLS@\r\n@PAUSE@\r\n"},
    {"a quoted BBS name keeps its comma and blanks",
     "  \" Joe's, BBS \"  \nJoe\nC:\\\n2\n0\n0\n2\nX\n", " Joe's, BBS \r\nJoe\r\nC:\\\r\n 2 \r\n",
     "Joe\r\n 0 \r\n 0 \r\n 2 \r\nX\r\nBBS\r\nBBS\r\n@CLS@\r\n@PAUSE@\r\n"},
    {"hexadecimal and octal numbers", "B\nS\nD/\n&H7\n&O1\n&h0\n&H1\nP\nA\nB\nC\nD\n",
     "B\r\nS\r\nD/\r\n 7 \r\n", "S\r\n 1 \r\n 0 \r\n 1 \r\nP\r\nA\r\nB\r\nC\r\nD\r\n"},
    {"negative and empty numbers are written as typed", "B\nS\nD/\n8\n-1\n\n3\nP\n",
     "B\r\nS\r\nD/\r\n 8 \r\n",
     "S\r\n-1 \r\n 0 \r\n 3 \r\nP\r\nBBS\r\nBBS\r\n@CLS@\r\n@PAUSE@\r\n"},
    {"a lone CR or a CR LF ends one answer", "My BBS\rJoe Sysop\r\nC:\\BBS\\\r1\r\n0\r0\r3\rAUTO\r",
     kMainFile, "Joe Sysop\r\n 0 \r\n 0 \r\n 3 \r\nAUTO\r\nBBS\r\nBBS\r\n@CLS@\r\n@PAUSE@\r\n"},
    {"answers from a DOS text file, the last without its line end",
     "B\r\nS\r\nD/\r\n2\r\n0\r\n0\r\n2\r\nP", "B\r\nS\r\nD/\r\n 2 \r\n",
     "S\r\n 0 \r\n 0 \r\n 2 \r\nP\r\nBBS\r\nBBS\r\n@CLS@\r\n@PAUSE@\r\n"},
};

TEST_F(ProgramTest, AnswersMakeExactlyTheTwoFiles) {
  for (const auto& c : kFilesCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    Result r = Run(c.answers);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Entries(), (Names{"WS41.CFG", "ws41.dat"}));
    EXPECT_EQ(ReadFile(dir / "WS41.CFG"), c.cfg);
    EXPECT_EQ(ReadFile(dir / "ws41.dat"), c.dat);
  }
}

TEST_F(ProgramTest, PipedRunShowsTheDialogueAsPlainText) {
  Result r = Run("My BBS\nJoe Sysop\nC:\\BBS\\\n1\n0\n0\n1\nAUTO\nANS\nASC\nC\nP\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "Wallscrawl v4.10 CONFIG MAKER\n"
            "\n"
            "Creating WS41.CFG (Main Configuration)\n"
            "\n"
            "Enter the BBS Name: \n"
            "Enter the Sysop's Full Name: \n"
            "Paths may be DOS paths (C:\\BBS\\) or Linux paths (/srv/bbs/).\n"
            "Enter the Drop File Directory (end with \\ or /): \n"
            "Enter the Drop File Type (1 = DORINFOx.DEF, 2 = DOOR.SYS, \n"
            "3 = CALLINFO.BBS, 4 = CHAIN.TXT, 5 = PCBOARD.SYS, 6 = GTUSER.BBS,\n"
            "7 = SFDOORS.DAT, 8 = DOOR32.SYS) - Enter number: \n"
            "\n"
            "Creating WS41.DAT (Options)\n"
            "\n"
            "Allow aliases? (0 = off, 1 = on): \n"
            "Create RIPscrip screens? (0 = no, 1 = yes): \n"
            "Screen type to create (1 = ANSI, 2 = WILDCAT, 3 = PCBOARD): \n"
            "Enter Path + Screen Name to create (No dot or extension): \n"
            "Enter ANSI Screen Extension (no dot): \n"
            "Enter ASCII Screen Extension (no dot): \n"
            "Enter your BBSs CLS Code: \n"
            "Enter your BBSs PAUSE Code: \n"
            "\n"
            "Writing WS41.CFG\n"
            "Writing WS41.DAT\n"
            "\n"
            "Cleaning up temporary files...\n"
            "Clearing memory...\n"
            "Returning to your OS...\n");
}

std::string Line(const std::string& file, int number) {
  std::size_t start = 0;
  for (int i = 1; i < number; ++i) start = file.find("\r\n", start) + 2;
  return file.substr(start, file.find("\r\n", start) - start);
}

// A number with a fraction is written with it; the door rounds it when it
// reads the line, halves to the even neighbour.
TEST_F(ProgramTest, TheDoorRoundsAFractionWhenItReadsTheFiles) {
  Result r = Run("B\nS\nD/\n2.5\n3.5\n-0.5\n1.5\nP\n");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string cfg = ReadFile(dir / "WS41.CFG"), dat = ReadFile(dir / "ws41.dat");
  EXPECT_EQ(Line(cfg, 4), " 2.5 ");
  EXPECT_EQ(DoorReadNumber(Line(cfg, 4)), 2);
  EXPECT_EQ(DoorReadNumber(Line(dat, 2)), 4);
  EXPECT_EQ(DoorReadNumber(Line(dat, 3)), 0);
  EXPECT_EQ(DoorReadNumber(Line(dat, 4)), 2);
  // Screen type 1.5 is read as 2: the extension questions were not asked.
  EXPECT_EQ(Line(dat, 6), "BBS");

  // 1.4 is read as 1, and the door writes ANSI screens with what was asked.
  r = Run("B\nS\nD/\n1\n0\n0\n1.4\nP\nANS\nASC\nC\nP\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Line(ReadFile(dir / "ws41.dat"), 6), "ANS");
}

TEST_F(ProgramTest, InputEndingAmongTheFirstQuestionsWritesNothing) {
  Result r = Run("My BBS\nJoe Sysop\nC:\\BBS\\\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("WS41.CFG and ws41.dat were not written"), std::string::npos) << r.err;
  EXPECT_EQ(Entries(), Names{});
}

TEST_F(ProgramTest, InputEndingAmongTheOptionsLeavesBothOldFiles) {
  WriteFile(dir / "WS41.CFG", "old set-up\r\n");
  WriteFile(dir / "ws41.dat", "old options\r\n");
  Result r = Run(kMainAnswers + "0\n0\n1\nAUTO\nANS\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "ws41cfg: The input ended before every question was answered; WS41.CFG and ws41.dat "
            "were not written.\n");
  EXPECT_EQ(Entries(), (Names{"WS41.CFG", "ws41.dat"}));
  EXPECT_EQ(ReadFile(dir / "WS41.CFG"), "old set-up\r\n");
  EXPECT_EQ(ReadFile(dir / "ws41.dat"), "old options\r\n");
}

struct RefusalCase {
  const char* name;
  std::string answers;
  std::string line;  // on standard error, after "ws41cfg: "
};

const std::string kNotWritten = " WS41.CFG and ws41.dat were not written.\n";
const std::string kTypeRange = "The door reads drop-file types 1 to 8.";
const std::string kScreenTypes =
    "The door writes screen types 1 (ANSI), 2 (WILDCAT) and 3 (PCBOARD).";
// After each refused answer come the answers for the questions after it:
// none may land on the wrong question.
const std::string kRest = "0\n0\n2\nAUTO\n";

const RefusalCase kRefusals[] = {
    {"drop-file type 9", "B\nS\nD/\n9\n" + kRest,
     "Answer 4 (drop file type) \"9\" refused: " + kTypeRange},
    {"drop-file type -1", "B\nS\nD/\n-1\n" + kRest,
     "Answer 4 (drop file type) \"-1\" refused: " + kTypeRange},
    {"Enter alone at the drop-file type", "B\nS\nD/\n\n" + kRest,
     "Answer 4 (drop file type) \"\" refused: " + kTypeRange},
    {"a drop-file type the door reads as 0", "B\nS\nD/\n0.4\n" + kRest,
     "Answer 4 (drop file type) \"0.4\" refused: " + kTypeRange},
    {"a drop-file type the door reads as 9", "B\nS\nD/\n8.6\n" + kRest,
     "Answer 4 (drop file type) \"8.6\" refused: " + kTypeRange},
    {"screen type 0", "B\nS\nD/\n1\n0\n0\n0\nAUTO\n",
     "Answer 7 (screen type) \"0\" refused: " + kScreenTypes},
    {"screen type 4", "B\nS\nD/\n1\n0\n0\n4\nAUTO\n",
     "Answer 7 (screen type) \"4\" refused: " + kScreenTypes},
    {"a screen folder that does not exist", "B\nS\nD/\n1\n0\n0\n2\nnowhere\\AUTO\n",
     "Answer 8 (screen path and name) \"nowhere\\AUTO\" refused: The folder nowhere does not "
     "exist."},
    {"a drop-file directory without its last separator", "B\nS\n/srv/bbs/node1\n1\n" + kRest,
     "Answer 3 (drop file directory) \"/srv/bbs/node1\" refused: End the directory with \\ or /: "
     "the door puts the drop file's name right after it."},
    {"a comma outside quotes", "My, BBS\nS\nD/\n1\n" + kRest,
     "Answer 1 (BBS name) \"My, BBS\" refused: A comma outside double quotes, a stray quote or a "
     "control byte."},
    {"control bytes, spelled out", "B\nJoe\x1b[2J\x07\nD\n1\n" + kRest,
     "Answer 2 (sysop's full name) \"Joe\\x1B[2J\\x07\" refused: A comma outside double quotes, a "
     "stray quote or a control byte."},
    {"a number that is not one", "B\nS\nD/\n1\n0\none\n2\nAUTO\n",
     "Answer 6 (RIPscrip screens) \"one\" refused: Not one number."},
};

TEST_F(ProgramTest, ARefusedPipedAnswerEndsTheRunAndChangesNothing) {
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "WS41.CFG", "old set-up\r\n");
    WriteFile(dir / "ws41.dat", "old options\r\n");
    Result r = Run(c.answers);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "ws41cfg: " + c.line + kNotWritten);
    EXPECT_EQ(r.out.find("Redo from start"), std::string::npos);
    EXPECT_EQ(Entries(), (Names{"WS41.CFG", "ws41.dat"}));
    EXPECT_EQ(ReadFile(dir / "WS41.CFG"), "old set-up\r\n");
    EXPECT_EQ(ReadFile(dir / "ws41.dat"), "old options\r\n");
  }
}

// The folder is found as the door finds it: a drive letter mapped, the
// names in any letter case.
TEST_F(ProgramTest, TheScreenFolderIsFoundAsTheDoorFindsIt) {
  fs::create_directories(root / "Display" / "Bulletins");
  setenv("WS41_DRIVE_Q", root.c_str(), 1);
  Result r = Run("B\nS\nD/\n1\n0\n0\n2\nQ:\\DISPLAY\\BULLETINS\\AUTO\n");
  unsetenv("WS41_DRIVE_Q");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Line(ReadFile(dir / "ws41.dat"), 5), "Q:\\DISPLAY\\BULLETINS\\AUTO");
  r = Run("B\nS\nD/\n1\n0\n0\n2\n" + root.string() + "/display/AUTO\n");
  EXPECT_EQ(r.code, 0) << r.err;
}

const std::string kFullRun = kMainAnswers + "0\n0\n2\nAUTO\n";

TEST_F(ProgramTest, AFullDiskLeavesTheOldFileAndNamesTheReason) {
  WriteFile(dir / "WS41.CFG", "old\r\n");
  Result r = Run(kFullRun, 0);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "ws41cfg: Cannot write WS41.CFG: File too large\n");
  EXPECT_EQ(Entries(), Names{"WS41.CFG"});
  EXPECT_EQ(ReadFile(dir / "WS41.CFG"), "old\r\n");
}

TEST_F(ProgramTest, AnOptionsFileThatCannotBeReplacedLeavesWs41CfgAsItWas) {
  fs::create_directory(dir / "ws41.dat");
  WriteFile(dir / "WS41.CFG", "old\r\n");
  Result r = Run(kFullRun);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "ws41cfg: Cannot write ws41.dat: a directory, not a file\n");
  EXPECT_EQ(Entries(), (Names{"WS41.CFG", "ws41.dat"}));
  EXPECT_EQ(ReadFile(dir / "WS41.CFG"), "old\r\n");
}

TEST_F(ProgramTest, AReadOnlyDirectoryIsReported) {
  asNobody = true;
  fs::permissions(root, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  Result r = Run(kFullRun);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "ws41cfg: Cannot write WS41.CFG: Permission denied\n");
  EXPECT_EQ(Entries(), Names{});
}

// The door finds its files without regard to letter case; replacing the one
// that is there keeps a door started with either spelling off an old copy.
TEST_F(ProgramTest, ExistingFilesAreReplacedUnderTheirOwnNameAndPermissions) {
  WriteFile(dir / "ws41.cfg", "old\r\n");
  chmod((dir / "ws41.cfg").c_str(), 0640);
  WriteFile(dir / "options.real", "old\r\n");
  fs::create_symlink("options.real", dir / "WS41.DAT");
  Result r = Run(kFullRun);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Entries(), (Names{"ws41.cfg", "WS41.DAT", "options.real"}));
  EXPECT_EQ(ReadFile(dir / "ws41.cfg"), kMainFile);
  EXPECT_EQ(fs::status(dir / "ws41.cfg").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(fs::is_symlink(dir / "WS41.DAT"));
  EXPECT_EQ(Line(ReadFile(dir / "options.real"), 1), "Joe Sysop");
}

// A link to a file outside the directory, or to none, is never written
// through: the file it points to stays as it was.
TEST_F(ProgramTest, ALinkOutOfTheDirectoryIsNotWrittenThrough) {
  WriteFile(root / "precious", "keep\r\n");
  fs::create_symlink(root / "precious", dir / "WS41.CFG");
  Result r = Run(kFullRun);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "ws41cfg: Cannot write WS41.CFG: a symbolic link out of its directory, to " +
                       (root / "precious").string() + "\n");
  EXPECT_EQ(ReadFile(root / "precious"), "keep\r\n");
  EXPECT_TRUE(fs::is_symlink(dir / "WS41.CFG"));
}

TEST_F(ProgramTest, ADirectoryOfTheSameNameInOtherLettersIsLeftAlone) {
  fs::create_directory(dir / "WS41.DAT");
  Result r = Run(kFullRun);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Entries(), (Names{"WS41.CFG", "WS41.DAT", "ws41.dat"}));
  EXPECT_TRUE(fs::is_regular_file(dir / "ws41.dat"));
}

}  // namespace
}  // namespace ws41cfg
