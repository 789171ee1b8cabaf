// ws41-render run as a program: its cell format, its errors, and the whole
// shared corpus of screens through it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

const std::string kRender = WS41_BINARY_DIR "/tools/ws41-render";

struct Result {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class RenderTest : public ::testing::Test {
 protected:
  doorkit::testing::TempDir temp_{"ws41-render"};
  fs::path dir_ = temp_.path();

  fs::path Write(std::string_view bytes) {
    const fs::path file = dir_ / "in.bin";
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

  Result Render(const std::string& args, const std::string& input = "/dev/null") {
    const std::string command = Quote(kRender) + " " + args + " <" + Quote(input) + " >" +
                                Quote((dir_ / "out").string()) + " 2>" +
                                Quote((dir_ / "err").string());
    Result r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(dir_ / "out");
    r.err = Slurp(dir_ / "err");
    return r;
  }
};

// The --cells text of a blank screen with some cells changed.
struct Change {
  int row, col;
  std::string_view text;
  int attr = 0x07;
};

std::string Cells(const std::vector<Change>& changes, std::string_view cursor) {
  std::vector<std::vector<int>> grid(25, std::vector<int>(80, 0x0720));
  for (const auto& c : changes)
    for (std::size_t i = 0; i < c.text.size(); ++i)
      grid[c.row - 1][c.col - 1 + i] = c.attr << 8 | static_cast<unsigned char>(c.text[i]);
  std::string out;
  char word[8];
  for (const auto& row : grid) {
    for (std::size_t col = 0; col < row.size(); ++col) {
      std::snprintf(word, sizeof word, col ? " %04X" : "%04X", row[col]);
      out += word;
    }
    out += '\n';
  }
  return out + std::string(cursor) + "\n";
}

struct CellCase {
  const char* name;
  std::string_view bytes;
  const char* args;
  std::vector<Change> changes;
  std::string_view cursor;
};

TEST_F(RenderTest, CellsAreExact) {
  const CellCase cases[] = {
      {"empty input", "", "--cells", {}, "cursor 1 1 attr 07"},
      {"colour text",
       "A\x1b[1;33;44mB\xdb",
       "--cells",
       {{1, 1, "A"}, {1, 2, "B\xdb", 0x1E}},
       "cursor 1 4 attr 1E"},
      {"window of 23 rows scrolls above the status rows",
       "\x1b[23;80HXY\n",
       "--cells",
       {{21, 80, "X"}, {22, 1, "Y"}},
       "cursor 23 2 attr 07"},
      {"whole screen with --rows 25",
       "\x1b[25;80HXY",
       "--rows 25 --cells",
       {{24, 80, "X"}, {25, 1, "Y"}},
       "cursor 25 2 attr 07"},
      {"AVATAR codes",
       "\x16\x01\x1f\x19*\x03\x16\x08\x02\x05+"sv,
       "--cells",
       {{1, 1, "***", 0x1F}, {2, 5, "+", 0x1F}},
       "cursor 2 6 attr 1F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Render(c.args + std::string(" ") + Quote(Write(c.bytes).string()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Cells(c.changes, c.cursor));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(RenderTest, StandardInputIsTheDefault) {
  const fs::path file = Write("Hi");
  const Result piped = Render("--cells", file.string());
  const Result dashed = Render("--cells -", file.string());
  EXPECT_EQ(piped.out, Cells({{1, 1, "Hi"}}, "cursor 1 3 attr 07"));
  EXPECT_EQ(dashed.out, piped.out);
}

TEST_F(RenderTest, PictureHasColoursAndUtf8Glyphs) {
  const Result r = Render(Quote(Write("\x1b[31mA\xdb\x01").string()));
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 25u);
  const std::string start = "\x1b[0;31;40mA\u2588\u263a\x1b[0;37;40m ";
  EXPECT_EQ(lines[0].substr(0, start.size()), start);
  for (const auto& line : lines) EXPECT_TRUE(line.ends_with("\x1b[0m")) << line;
}

TEST_F(RenderTest, Errors) {
  const Result missing = Render("--cells " + Quote((dir_ / "no-such.ans").string()));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no-such.ans: No such file or directory"), std::string::npos)
      << missing.err;
  EXPECT_EQ(missing.out, "");

  const Result directory = Render(Quote(dir_.string()));
  EXPECT_EQ(directory.status, 1);
  EXPECT_NE(directory.err.find("Is a directory"), std::string::npos) << directory.err;

  const struct {
    const char* args;
    const char* error;
  } wrongUsage[] = {
      {"--colour", "unknown option '--colour'"},        {"-x", "unknown option '-x'"},
      {"--rows 24", "--rows takes 23 or 25, not '24'"}, {"--rows", "--rows takes 23 or 25"},
      {"a b", "one FILE only, not also 'b'"},
  };
  for (const auto& c : wrongUsage) {
    SCOPED_TRACE(c.args);
    const Result wrong = Render(c.args);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, std::string("ws41-render: ") + c.error +
                             "\nTry 'ws41-render --help' for the usage.\n");
    EXPECT_EQ(wrong.out, "");
  }

  const Result help = Render("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("cursor ROW COL attr HH"), std::string::npos);
}

// Every screen of the corpus renders, and leaves the cursor in the window.
TEST_F(RenderTest, CorpusRendersInsideTheWindow) {
  if (!fs::is_directory(WS41_CORPUS_DIR))
    GTEST_SKIP() << "no ANSI corpus at " << WS41_CORPUS_DIR
                 << " (it lies beside the project's clone)";
  int files = 0;
  for (const char* folder : {"ansi", "avatar"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(WS41_CORPUS_DIR) / folder)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      SCOPED_TRACE(entry.path().string());
      const Result r = Render("--cells " + Quote(entry.path().string()));
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> lines;
      std::istringstream in(r.out);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      ASSERT_EQ(lines.size(), 26u);
      int row = 0, col = 0;
      unsigned attr = 0;
      ASSERT_EQ(std::sscanf(lines[25].c_str(), "cursor %d %d attr %2X", &row, &col, &attr), 3)
          << lines[25];
      EXPECT_GE(row, 1);
      EXPECT_LE(row, 23);
      EXPECT_GE(col, 1);
      EXPECT_LE(col, 80);
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
