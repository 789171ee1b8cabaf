// ws41-render: feeds a file of bytes as the door would send them through the
// local screen emulator and prints the screen they leave: a preview of an
// ANSI or AVATAR screen for the sysop, and an oracle for the tests.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "kit/codecs/cp437.h"
#include "kit/screen/emulator.h"
#include "ws41/version.h"

namespace {

constexpr std::string_view kUsage = "Usage: ws41-render [--cells] [--rows 23|25] [FILE|-]\n";

constexpr std::string_view kHelp =
    "Feeds FILE (standard input when it is missing or -) byte by byte through\n"
    "the door's local screen emulator, ANSI and AVATAR codes alike, and prints\n"
    "the 80x25 screen it leaves. Every cell starts as a blank in attribute 07h;\n"
    "the emulator's window is rows 1-23, as in the door, or the whole screen.\n"
    "\n"
    "  --rows 23   window rows 1-23, leaving the status line's rows (default)\n"
    "  --rows 25   window is the whole screen\n"
    "  --cells     print the cells instead of the picture\n"
    "  --help      this text (also -h and -?)\n"
    "  --version   the program's name and version\n"
    "\n"
    "Picture (default): one line per screen row, 25 lines, characters as\n"
    "UTF-8 with their colours as terminal codes, colours reset at each line end.\n"
    "\n"
    "Cells (--cells), a stable format for tests: 26 lines.\n"
    "  Lines 1-25: screen rows 1-25, each 80 words separated by one blank; a\n"
    "    word is 4 upper-case hex digits, attribute * 256 + character code\n"
    "    (code page 437), column 1 first.\n"
    "  Line 26: cursor ROW COL attr HH - the emulator's cursor row and column\n"
    "    (decimal, from 1) and its current attribute (2 upper-case hex digits).\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read, 2 wrong usage.\n"
    "See ws41-render(1).\n";

struct Options {
  bool cells = false;
  int rows = 23;
  std::string file = "-";
  bool help = false;
  bool version = false;
  std::string wrong;  // what is wrong with the command line, when it is
};

// Reads the command line, up to the first word that asks for a text or is wrong.
Options ParseOptions(int argc, char** argv) {
  Options o;
  bool haveFile = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view rows;
    if (arg == "--help" || arg == "-h" || arg == "-?") {
      o.help = true;
      return o;
    } else if (arg == "--version") {
      o.version = true;
      return o;
    } else if (arg == "--cells") {
      o.cells = true;
    } else if (arg == "--rows" && i + 1 < argc) {
      rows = argv[++i];
    } else if (arg.starts_with("--rows=")) {
      rows = arg.substr(7);
    } else if (arg == "--rows") {
      o.wrong = "--rows takes 23 or 25";
    } else if (arg == "-" || !arg.starts_with("-")) {
      if (haveFile) o.wrong = "one FILE only, not also '" + std::string(arg) + "'";
      o.file = arg;
      haveFile = true;
    } else {
      o.wrong = "unknown option '" + std::string(arg) + "'";
    }
    if (!rows.empty()) {
      if (rows == "23") o.rows = 23;
      else if (rows == "25") o.rows = 25;
      else o.wrong = "--rows takes 23 or 25, not '" + std::string(rows) + "'";
    }
    if (!o.wrong.empty()) return o;
  }
  return o;
}

bool ReadInput(const std::string& file, std::string& bytes, std::string& error) {
  const bool standardInput = file == "-";
  const std::string name = standardInput ? "standard input" : file;
  std::FILE* in = standardInput ? stdin : std::fopen(file.c_str(), "rb");
  if (!in) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes.append(block, got);
  const bool failed = std::ferror(in) != 0;
  const int reason = errno;
  if (!standardInput) std::fclose(in);
  if (failed) error = name + ": " + std::strerror(reason);
  return !failed;
}

// A preview makes no sound.
struct Silent : doorkit::Speaker {
  void Tone(int, int) override {}
  void PlayTune(std::string_view) override {}
};

std::string Picture(const doorkit::PcScreen& screen) {
  std::string out;
  for (int row = 1; row <= doorkit::kScreenRows; ++row) {
    int shown = -1;
    for (int col = 1; col <= doorkit::kScreenCols; ++col) {
      const doorkit::Cell cell = screen.At(row, col);
      if (doorkit::CellAttr(cell) != shown) {
        shown = doorkit::CellAttr(cell);
        out += doorkit::SgrForAttribute(doorkit::CellAttr(cell));
      }
      doorkit::AppendCp437AsUtf8(out, doorkit::CellChar(cell));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

std::string CellDump(const doorkit::ScreenHost& s, const doorkit::PcScreen& screen) {
  std::string out;
  char word[8];
  for (int row = 1; row <= doorkit::kScreenRows; ++row) {
    for (int col = 1; col <= doorkit::kScreenCols; ++col) {
      std::snprintf(word, sizeof word, col == 1 ? "%04X" : " %04X", screen.At(row, col));
      out += word;
    }
    out += '\n';
  }
  char cursor[48];
  std::snprintf(cursor, sizeof cursor, "cursor %d %d attr %02X\n", s.emulator.CursorRow,
                s.emulator.CursorCol, s.emulator.CurAttr);
  return out + cursor;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (options.help || options.version) {
    if (options.help) std::cout << kUsage << '\n' << kHelp;
    else std::cout << "ws41-render " << ws41::kVersion << '\n';
    return std::cout.flush() ? 0 : 1;
  }
  if (!options.wrong.empty()) {
    std::cerr << "ws41-render: " << options.wrong << "\nTry 'ws41-render --help' for the usage.\n";
    return 2;
  }
  std::string bytes, error;
  if (!ReadInput(options.file, bytes, error)) {
    std::cerr << "ws41-render: " << error << '\n';
    return 1;
  }

  doorkit::PcScreen screen;
  Silent speaker;
  doorkit::ScreenHost s{screen, speaker};
  doorkit::InitLocalScreen(s);
  doorkit::SetWindow(s, 1, 1, doorkit::kScreenCols, static_cast<std::int16_t>(options.rows));
  doorkit::LocalEmulateText(s, bytes);

  std::cout << (options.cells ? CellDump(s, screen) : Picture(screen));
  return std::cout.flush() ? 0 : 1;
}
