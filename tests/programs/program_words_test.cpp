// --help, --version and unknown -- words of each program, run for real in an
// empty directory that must stay empty, and the door's usage against its man
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "programs/run.h"
#include "ws41/version.h"

namespace ws41::programs {
namespace {

struct Program {
  std::string name;
  std::string path;
  // Words before the one under test: the door answers --help wherever it
  // stands among its own words.
  std::vector<std::string> before;
};

const Program kPrograms[] = {
    {"ws41", WS41_BINARY_DIR "/door/ws41", {"WS41.CFG", "LOCAL"}},
    {"ws41cfg", WS41_BINARY_DIR "/setup/ws41cfg", {}},
    {"ws41-render", WS41_BINARY_DIR "/tools/ws41-render", {}},
    {"ws41-console", WS41_BINARY_DIR "/tools/ws41-console", {}},
};

// Every answer the set-up program asks for: were --help not answered first,
// the questions would run and write their files.
const std::string kAnswers = "Night Owl BBS\nJane Sysop\n/srv/bbs/node1/\n2\n0\n0\n1\nAUTO\nANS\nASC\n@CLS@\n@PAUSE@\n";

std::vector<std::string> With(std::vector<std::string> words, const std::string& word) {
  words.push_back(word);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ProgramWords, HelpAndVersionGoToStandardOutputAndTouchNothing) {
  for (const auto& p : kPrograms) {
    SCOPED_TRACE(p.name);
    Scratch scratch;
    const Ran help = scratch.Run(p.path, With(p.before, "--help"), kAnswers);
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: " + p.name + " ") || help.out.starts_with("Usage: " + p.name + "\n"))
        << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    for (const auto& line : Lines(help.out)) EXPECT_LE(line.size(), 80u) << line;
    for (const char* same : {"-h", "-?"}) {
      const Ran other = scratch.Run(p.path, With(p.before, same), kAnswers);
      EXPECT_EQ(other.code, 0) << same;
      EXPECT_EQ(other.out, help.out) << same;
    }

    const Ran version = scratch.Run(p.path, With(p.before, "--version"), kAnswers);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, p.name + " " + std::string(ws41::kVersion) + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(scratch.WorkIsEmpty()) << "no file is written for --help or --version";
  }
}

TEST(ProgramWords, AnUnknownDoubleDashWordIsOneLineAndTheHint) {
  for (const auto& p : kPrograms) {
    SCOPED_TRACE(p.name);
    Scratch scratch;
    for (const char* word : {"--colour", "--", "--HELP"}) {
      SCOPED_TRACE(word);
      const Ran wrong = scratch.Run(p.path, With(p.before, word), kAnswers);
      EXPECT_EQ(wrong.code, 2);
      EXPECT_EQ(wrong.out, "");
      EXPECT_EQ(wrong.err, p.name + ": unknown option '" + word + "'\nTry '" + p.name + " --help' for the usage.\n");
    }
    EXPECT_TRUE(scratch.WorkIsEmpty());
  }
}

// The word column of the usage: "  WORD[, WORD]   meaning" lines up to the
// examples, with <n> as the man page shows it (n).
std::vector<std::string> UsageWords(const std::string& usage) {
  std::vector<std::string> words;
  for (const auto& line : Lines(usage)) {
    if (line == "Examples:") break;
    if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ') continue;
    std::string column = line.substr(2, line.find("  ", 2) - 2);
    // A placeholder (<n>, <port>) is set in italics on the man page, without its brackets.
    std::erase(column, '<');
    std::erase(column, '>');
    std::istringstream split(column);
    for (std::string word; std::getline(split, word, ',');) words.push_back(word.substr(word.find_first_not_of(' ')));
  }
  return words;
}

// A rendered man page's section: from its heading to the next one.
std::string Section(const std::string& page, const std::string& heading) {
  std::size_t start = page.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  std::size_t end = start + heading.size() + 2;
  while (end < page.size() && !(page[end - 1] == '\n' && page[end] >= 'A' && page[end] <= 'Z')) ++end;
  return page.substr(start, end - start);
}

// Whether term stands in text as a term of its own: after a blank or a line
// start, before a blank, a comma or the line's end.
bool HasTerm(const std::string& text, const std::string& term) {
  for (std::size_t at = text.find(term); at != std::string::npos; at = text.find(term, at + 1)) {
    const char before = at == 0 ? '\n' : text[at - 1];
    const char after = at + term.size() < text.size() ? text[at + term.size()] : '\n';
    if ((before == ' ' || before == '\n') && (after == ' ' || after == ',' || after == '\n')) return true;
  }
  return false;
}

TEST(DoorUsage, ShowsEachWayABbsStartsTheDoorAndEveryWordIsInTheManPage) {
  Scratch scratch;
  const std::string usage = scratch.Run(WS41_BINARY_DIR "/door/ws41", {"--help"}).out;
  const std::string examples = usage.substr(usage.find("\nExamples:\n"));
  for (const char* start : {"ws41 WS41.CFG STDIO", "ws41 WS41.CFG -H9 TELNET", "WS41_COM1=/dev/ttyUSB0 ws41 WS41.CFG",
                            "ws41 WS41.CFG LOCAL"})
    EXPECT_NE(examples.find("\n  " + std::string(start)), std::string::npos) << start;

  const std::vector<std::string> words = UsageWords(usage);
  for (const char* word : {"NAME.CFG", "LOCAL", "STDIO", "-Hn", "TELNET", "-Nn", "-Pn", "--help", "--version"})
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;

  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  const Ran page = scratch.Run("/bin/sh", {"-c", "MANWIDTH=200 man -l " WS41_BINARY_DIR "/man/ws41.1"});
  ASSERT_EQ(page.code, 0) << page.err;
  const std::string wordsSection = Section(page.out, "WORDS");
  for (const auto& word : words) EXPECT_TRUE(HasTerm(wordsSection, word)) << word;
}

}  // namespace
}  // namespace ws41::programs
