#include "setup/dialogue.h"

#include <functional>
#include <istream>
#include <ostream>

#include "setup/answers.h"
#include "setup/disk.h"
#include "setup/setup_error.h"
#include "setup/typed_text.h"

namespace ws41cfg {

namespace {

constexpr int kLightBlue = 9;
constexpr int kLightMagenta = 13;
constexpr int kWhite = 15;

enum class Op { Clear, Show, AskText, AskNumber, WriteFiles };

// Questions asked only when an ANSI screen (type 1) is to be made.
enum class When { Always, AnsiScreens };

struct Run;

// Why the door could not use an answer that reads well, or nothing.
using TextCheck = std::optional<std::string> (*)(const Run&, const std::string&);
using NumberCheck = std::optional<std::string> (*)(float);

struct Step {
  Op op;
  int colour;
  const char* text;            // what is shown or asked
  const char* what = nullptr;  // the question's name in a refusal
  std::string Answers::*textAnswer = nullptr;
  float Answers::*numberAnswer = nullptr;
  When when = When::Always;
  TextCheck textCheck = nullptr;
  NumberCheck numberCheck = nullptr;
};

struct Run {
  Screen& screen;
  AnswerSource& source;
  const std::string& dir;
  Answers answers;
  int linesRead = 0;
};

std::optional<std::string> DropFileTypeCheck(float value) {
  const double type = DoorReadsAs(value);
  if (type >= 1 && type <= 8) return std::nullopt;
  return "The door reads drop-file types 1 to 8.";
}

std::optional<std::string> ScreenTypeCheck(float value) {
  const double type = DoorReadsAs(value);
  if (type >= 1 && type <= 3) return std::nullopt;
  return "The door writes screen types 1 (ANSI), 2 (WILDCAT) and 3 (PCBOARD).";
}

// The door puts the drop file's name right after the directory as it
// stands: /srv/bbs/node1 would have it look for /srv/bbs/node1DOOR.SYS.
// Enter alone is the door's own directory.
std::optional<std::string> DropFileDirCheck(const Run&, const std::string& dir) {
  if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return std::nullopt;
  return "End the directory with \\ or /: the door puts the drop file's name right after it.";
}

// A save would find nowhere to put the screens, and the caller's lines
// would be lost.
std::optional<std::string> ScreenFolderCheck(const Run& run, const std::string& path) {
  if (auto folder = MissingScreenFolder(run.dir, path))
    return "The folder " + *folder + " does not exist.";
  return std::nullopt;
}

const Step kDialogue[] = {
    {Op::Clear, 0, ""},
    {Op::Show, kLightBlue, "Wallscrawl v4.10 CONFIG MAKER"},
    {Op::Show, kWhite, ""},
    {Op::Show, kLightMagenta, "Creating WS41.CFG (Main Configuration)"},
    {Op::Show, kWhite, ""},
    {Op::AskText, kWhite, "Enter the BBS Name: ", "BBS name", &Answers::BbsName},
    {Op::AskText, kWhite, "Enter the Sysop's Full Name: ", "sysop's full name",
     &Answers::SysopName},
    // The directory is taken as typed: the door puts it before the drop
    // file's name as it stands, and maps a drive letter when it reads it.
    {Op::Show, kWhite, "Paths may be DOS paths (C:\\BBS\\) or Linux paths (/srv/bbs/)."},
    {Op::AskText, kWhite, "Enter the Drop File Directory (end with \\ or /): ",
     "drop file directory", &Answers::DropFileDir, nullptr, When::Always, DropFileDirCheck},
    {Op::Show, kWhite, "Enter the Drop File Type (1 = DORINFOx.DEF, 2 = DOOR.SYS, "},
    {Op::Show, kWhite, "3 = CALLINFO.BBS, 4 = CHAIN.TXT, 5 = PCBOARD.SYS, 6 = GTUSER.BBS,"},
    {Op::AskNumber, kWhite, "7 = SFDOORS.DAT, 8 = DOOR32.SYS) - Enter number: ", "drop file type",
     nullptr, &Answers::DropFileType, When::Always, nullptr, DropFileTypeCheck},
    {Op::Show, kWhite, ""},
    {Op::Show, kLightMagenta, "Creating WS41.DAT (Options)"},
    {Op::Show, kWhite, ""},
    {Op::AskNumber, kWhite, "Allow aliases? (0 = off, 1 = on): ", "allow aliases", nullptr,
     &Answers::AllowAliases},
    {Op::AskNumber, kWhite, "Create RIPscrip screens? (0 = no, 1 = yes): ", "RIPscrip screens",
     nullptr, &Answers::MakeRipScreens},
    {Op::AskNumber, kWhite, "Screen type to create (1 = ANSI, 2 = WILDCAT, 3 = PCBOARD): ",
     "screen type", nullptr, &Answers::ScreenType, When::Always, nullptr, ScreenTypeCheck},
    {Op::AskText, kWhite, "Enter Path + Screen Name to create (No dot or extension): ",
     "screen path and name", &Answers::ScreenPath, nullptr, When::Always, ScreenFolderCheck},
    {Op::AskText, kWhite, "Enter ANSI Screen Extension (no dot): ", "ANSI screen extension",
     &Answers::AnsiExtension, nullptr, When::AnsiScreens},
    {Op::AskText, kWhite, "Enter ASCII Screen Extension (no dot): ", "ASCII screen extension",
     &Answers::AsciiExtension, nullptr, When::AnsiScreens},
    {Op::AskText, kWhite, "Enter your BBSs CLS Code: ", "CLS code", &Answers::ClsCode, nullptr,
     When::AnsiScreens},
    {Op::AskText, kWhite, "Enter your BBSs PAUSE Code: ", "PAUSE code", &Answers::PauseCode,
     nullptr, When::AnsiScreens},
    // Both files only once every answer is in: a run that stops on the way
    // leaves the door's set-up as it was.
    {Op::Show, kWhite, ""},
    {Op::Show, kLightMagenta, "Writing WS41.CFG"},
    {Op::Show, kLightMagenta, "Writing WS41.DAT"},
    {Op::WriteFiles, kLightMagenta, ""},
    {Op::Show, kLightMagenta, ""},
    {Op::Show, kLightMagenta, "Cleaning up temporary files..."},
    {Op::Show, kLightMagenta, "Clearing memory..."},
    {Op::Show, kLightMagenta, "Returning to your OS..."},
};

constexpr const char* kNotWritten = "WS41.CFG and ws41.dat were not written.";

// PC colour to the terminal's: the dark eight, then their bright forms.
constexpr const char* kTerminalColour[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                             "90", "94", "92", "96", "91", "95", "93", "97"};

// An answer as a line on standard error: control bytes spelled out, a
// long one cut.
std::string Quoted(std::string_view answer) {
  constexpr std::size_t kMost = 60;
  std::string out = "\"";
  for (char c : answer.substr(0, kMost)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + (answer.size() > kMost ? "...\"" : "\"");
}

// From a pipe or a file a refused answer cannot be typed again: the answers
// after it were meant for the questions after it.
[[noreturn]] void Refused(const Run& run, const Step& s, std::string_view answer,
                          const std::string& why) {
  throw SetupError("Answer " + std::to_string(run.linesRead) + " (" + s.what + ") " +
                   Quoted(answer) + " refused: " + why + " " + kNotWritten);
}

// Asks until an answer is accepted; a refused one is forgotten.
template <typename Parse, typename Check>
auto Ask(Run& run, const Step& s, Parse parse, Check check, const char* malformed) {
  for (;;) {
    run.screen.Prompt(s.text);
    auto line = run.source.ReadLine();
    if (!line)
      throw SetupError(std::string("The input ended before every question was answered; ") +
                       kNotWritten);
    ++run.linesRead;
    run.screen.AnswerTaken(line->ended);
    auto value = parse(line->text);
    std::optional<std::string> why;
    if (value && check) why = check(*value);
    if (value && !why) return *value;
    if (!run.source.Terminal()) Refused(run, s, line->text, why ? *why : malformed);
    if (why) run.screen.Show(*why);
    run.screen.Show("Redo from start");
  }
}

bool Applies(const Run& run, const Step& s) {
  return s.when == When::Always || DoorReadsAs(run.answers.ScreenType) == 1;
}

void Perform(Run& run, const Step& s) {
  if (s.op != Op::Clear) run.screen.SetColour(s.colour);
  switch (s.op) {
    case Op::Clear: return run.screen.Clear();
    case Op::Show: return run.screen.Show(s.text);
    case Op::AskText: {
      std::function<std::optional<std::string>(const std::string&)> check;
      if (s.textCheck) check = [&](const std::string& v) { return s.textCheck(run, v); };
      run.answers.*s.textAnswer = Ask(run, s, ParseTextAnswer, check,
                                      "A comma outside double quotes, a stray quote or a control "
                                      "byte.");
      return;
    }
    case Op::AskNumber:
      run.answers.*s.numberAnswer =
          Ask(run, s, ParseNumberAnswer, s.numberCheck, "Not one number.");
      return;
    case Op::WriteFiles:
      return WriteConfigFiles(run.dir, {{kKitConfigName, KitConfigText(run.answers)},
                                        {kOptionsName, OptionsText(run.answers)}});
  }
}

}  // namespace

Screen::Screen(std::ostream& out, bool colours, bool inputEchoed)
    : out_(out), colours_(colours), inputEchoed_(inputEchoed) {}

void Screen::Put(std::string_view bytes) { out_.write(bytes.data(), std::ssize(bytes)); }

void Screen::Clear() {
  if (colours_) Put("\x1b[0;37;40m\x1b[2J\x1b[H");
  lineOpen_ = false;
}

void Screen::SetColour(int pcColour) {
  if (!colours_ || pcColour == colour_) return;
  colour_ = pcColour;
  Put(std::string("\x1b[0;") + kTerminalColour[pcColour & 15] + ";40m");
}

void Screen::Show(std::string_view text) {
  Put(text);
  Put("\n");
  lineOpen_ = false;
}

void Screen::Prompt(std::string_view text) {
  Put(text);
  out_.flush();
  lineOpen_ = true;
}

void Screen::AnswerTaken(bool enterEchoed) {
  if (!(enterEchoed && inputEchoed_)) Put("\n");
  lineOpen_ = false;
}

void Screen::Finish() {
  if (lineOpen_) Put("\n");
  if (colours_ && colour_ >= 0) Put("\x1b[0m");
  lineOpen_ = false;
  colour_ = -1;
  out_.flush();
}

std::optional<AnswerSource::Line> AnswerSource::ReadLine() {
  Line line{"", false};
  int c;
  while ((c = in_.get()) != std::char_traits<char>::eof()) {
    if (c == '\n' || c == '\r') {
      // A terminal in line mode never sends CR; from a file, CR LF is one end.
      if (c == '\r' && !terminal_ && in_.peek() == '\n') in_.get();
      line.ended = true;
      return FromSource(line);
    }
    line.text += static_cast<char>(c);
  }
  if (line.text.empty()) return std::nullopt;
  return FromSource(line);
}

AnswerSource::Line AnswerSource::FromSource(Line line) const {
  if (terminal_) line.text = TypedAtTerminal(line.text);
  return line;
}

void RunDialogue(Screen& screen, AnswerSource& answers, const std::string& dir) {
  Run run{screen, answers, dir, Answers{}};
  for (const Step& s : kDialogue)
    if (Applies(run, s)) Perform(run, s);
}

}  // namespace ws41cfg
