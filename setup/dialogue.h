#pragma once
// The set-up dialogue: the fixed series of questions, one after the other
// with no way back, and the two files written once every answer is in.
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "setup/config_files.h"

namespace ws41cfg {

// The sysop's screen: PC colours as terminal colours, or plain text when
// the output is not a terminal.
class Screen {
 public:
  // inputEchoed: the terminal's own echo of Enter already moved the cursor
  // to the next line.
  Screen(std::ostream& out, bool colours, bool inputEchoed);
  void Clear();
  void SetColour(int pcColour);
  void Show(std::string_view text);    // the text, then the line ends
  void Prompt(std::string_view text);  // the text; the cursor waits after it
  void AnswerTaken(bool enterEchoed);
  // An open line ended and the terminal's colours back as they were.
  void Finish();

 private:
  void Put(std::string_view bytes);
  std::ostream& out_;
  bool colours_;
  bool inputEchoed_;
  int colour_ = -1;
  bool lineOpen_ = false;
};

// Lines typed by the sysop: from a terminal (whose UTF-8 becomes code page
// 437 and whose control keys are not taken into the answer) or raw bytes
// from a pipe or file, where CR LF, LF and CR each end a line.
class AnswerSource {
 public:
  AnswerSource(std::istream& in, bool terminal) : in_(in), terminal_(terminal) {}
  struct Line {
    std::string text;
    bool ended;  // by Enter, not by the end of the input
  };
  // Nothing once the input has ended.
  std::optional<Line> ReadLine();
  // Answers typed at a terminal, where a refused one can be typed again.
  bool Terminal() const { return terminal_; }

 private:
  Line FromSource(Line line) const;
  std::istream& in_;
  bool terminal_;
};

// Runs the whole dialogue, writing the files into dir. SetupError when the
// input ends early, an answer from a pipe or a file is refused, or a file
// cannot be written; then neither file is changed.
void RunDialogue(Screen& screen, AnswerSource& answers, const std::string& dir);

}  // namespace ws41cfg
