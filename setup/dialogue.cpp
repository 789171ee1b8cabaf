#include "setup/dialogue.h"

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

enum class Op { Clear, Show, AskText, AskNumber, Write };

// Questions asked only when an ANSI screen (type 1) is to be made.
enum class When { Always, AnsiScreens };

struct Step {
  Op op;
  int colour;
  const char* text;  // what is shown or asked; for Write, the file's name
  std::string Answers::*textAnswer = nullptr;
  float Answers::*numberAnswer = nullptr;
  When when = When::Always;
  std::string (*content)(const Answers&) = nullptr;
  std::optional<float> (*number)(std::string_view) = ParseNumberAnswer;
};

const Step kDialogue[] = {
    {Op::Clear, 0, ""},
    {Op::Show, kLightBlue, "Wallscrawl v4.10 CONFIG MAKER"},
    {Op::Show, kWhite, ""},
    {Op::Show, kLightMagenta, "Creating WS41.CFG (Main Configuration)"},
    {Op::Show, kWhite, ""},
    {Op::AskText, kWhite, "Enter the BBS Name: ", &Answers::BbsName},
    {Op::AskText, kWhite, "Enter the Sysop's Full Name: ", &Answers::SysopName},
    // The directory is taken as typed: the door puts it before the drop
    // file's name as it stands, and maps a drive letter when it reads it.
    {Op::Show, kWhite, "Paths may be DOS paths (C:\\BBS\\) or Linux paths (/srv/bbs/)."},
    {Op::AskText, kWhite, "Enter the Drop File Directory (end with \\ or /): ", &Answers::DropFileDir},
    {Op::Show, kWhite, "Enter the Drop File Type (1 = DORINFOx.DEF, 2 = DOOR.SYS, "},
    {Op::Show, kWhite, "3 = CALLINFO.BBS, 4 = CHAIN.TXT, 5 = PCBOARD.SYS, 6 = GTUSER.BBS,"},
    {Op::AskNumber, kWhite, "7 = SFDOORS.DAT, 8 = DOOR32.SYS) - Enter number: ", nullptr, &Answers::DropFileType,
     When::Always, nullptr, ParseDropFileTypeAnswer},
    {Op::Show, kWhite, ""},
    {Op::Show, kLightMagenta, "Writing WS41.CFG"},
    {Op::Write, kLightMagenta, kKitConfigName, nullptr, nullptr, When::Always, KitConfigText},
    {Op::Show, kLightMagenta, ""},
    {Op::Show, kLightMagenta, "Creating WS41.DAT (Options)"},
    {Op::Show, kWhite, ""},
    {Op::AskNumber, kWhite, "Allow aliases? (0 = off, 1 = on): ", nullptr, &Answers::AllowAliases},
    {Op::AskNumber, kWhite, "Create RIPscrip screens? (0 = no, 1 = yes): ", nullptr,
     &Answers::MakeRipScreens},
    {Op::AskNumber, kWhite, "Screen type to create (1 = ANSI, 2 = WILDCAT, 3 = PCBOARD): ",
     nullptr, &Answers::ScreenType},
    {Op::AskText, kWhite, "Enter Path + Screen Name to create (No dot or extension): ",
     &Answers::ScreenPath},
    {Op::AskText, kWhite, "Enter ANSI Screen Extension (no dot): ", &Answers::AnsiExtension,
     nullptr, When::AnsiScreens},
    {Op::AskText, kWhite, "Enter ASCII Screen Extension (no dot): ", &Answers::AsciiExtension,
     nullptr, When::AnsiScreens},
    {Op::AskText, kWhite, "Enter your BBSs CLS Code: ", &Answers::ClsCode, nullptr,
     When::AnsiScreens},
    {Op::AskText, kWhite, "Enter your BBSs PAUSE Code: ", &Answers::PauseCode, nullptr,
     When::AnsiScreens},
    {Op::Show, kWhite, ""},
    {Op::Show, kLightMagenta, "Writing WS41.DAT"},
    {Op::Write, kLightMagenta, kOptionsName, nullptr, nullptr, When::Always, OptionsText},
    {Op::Show, kLightMagenta, ""},
    {Op::Show, kLightMagenta, "Cleaning up temporary files..."},
    {Op::Show, kLightMagenta, "Clearing memory..."},
    {Op::Show, kLightMagenta, "Returning to your OS..."},
};

// PC colour to the terminal's: the dark eight, then their bright forms.
constexpr const char* kTerminalColour[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                             "90", "94", "92", "96", "91", "95", "93", "97"};

struct Run {
  Screen& screen;
  AnswerSource& source;
  const std::string& dir;
  Answers answers;
  std::size_t step = 0;
};

// Names the files still to be written: an earlier run's copies stay as
// they were.
[[noreturn]] void InputEnded(const Run& run) {
  std::string names;
  int count = 0;
  for (std::size_t i = run.step; i < std::size(kDialogue); ++i) {
    if (kDialogue[i].op != Op::Write) continue;
    names += (count++ ? " and " : "") + std::string(kDialogue[i].text);
  }
  throw SetupError("The input ended before every question was answered; " + names +
                   (count > 1 ? " were" : " was") + " not written.");
}

// Asks until an answer is accepted; a refused one is forgotten.
template <typename Parse>
auto Ask(Run& run, const Step& s, Parse parse) {
  for (;;) {
    run.screen.Prompt(s.text);
    auto line = run.source.ReadLine();
    if (!line) InputEnded(run);
    run.screen.AnswerTaken(line->ended);
    if (auto value = parse(line->text)) return *value;
    run.screen.Show("Redo from start");
  }
}

bool Applies(const Run& run, const Step& s) {
  return s.when == When::Always || run.answers.ScreenType == 1;
}

void Perform(Run& run, const Step& s) {
  if (s.op != Op::Clear) run.screen.SetColour(s.colour);
  switch (s.op) {
    case Op::Clear: return run.screen.Clear();
    case Op::Show: return run.screen.Show(s.text);
    case Op::AskText: run.answers.*s.textAnswer = Ask(run, s, ParseTextAnswer); return;
    case Op::AskNumber: run.answers.*s.numberAnswer = Ask(run, s, s.number); return;
    case Op::Write:
      return WriteConfigFile(run.dir, s.text, s.content(run.answers));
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
  for (; run.step < std::size(kDialogue); ++run.step) {
    const Step& s = kDialogue[run.step];
    if (Applies(run, s)) Perform(run, s);
  }
}

}  // namespace ws41cfg
