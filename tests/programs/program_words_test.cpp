// --help, --version and unknown -- words of each program, run for real in an
// empty directory that must stay empty, and the door's usage against its man
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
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
const std::string kAnswers =
    "Night Owl BBS\nJane Sysop\n/srv/bbs/node1/\n2\n0\n0\n1\nAUTO\nANS\nASC\n@CLS@\n@PAUSE@\n";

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
    EXPECT_TRUE(help.out.starts_with("Usage: " + p.name + " ") ||
                help.out.starts_with("Usage: " + p.name + "\n"))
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
      EXPECT_EQ(wrong.err, p.name + ": unknown option '" + word + "'\nTry '" + p.name +
                               " --help' for the usage.\n");
    }
    EXPECT_TRUE(scratch.WorkIsEmpty());
  }
}

// The rows of one table of the usage: "  LEFT[, LEFT]   meaning" lines from
// the line after heading (the words' table follows the first empty line) up
// to the next empty line, each left column cut at its commas.
std::vector<std::string> UsageColumn(const std::string& usage, const std::string& heading) {
  std::vector<std::string> lefts;
  bool in = false;
  for (const auto& line : Lines(usage)) {
    if (!in) {
      in = line == heading;
      continue;
    }
    if (line.empty()) break;
    if (!line.starts_with("  ") || line.size() < 3 || line[2] == ' ') continue;
    std::istringstream split(line.substr(2, line.find("  ", 2) - 2));
    for (std::string left; std::getline(split, left, ',');)
      lefts.push_back(left.substr(left.find_first_not_of(' ')));
  }
  return lefts;
}

// A placeholder (<n>, <port>) is set in italics on the man page, without its brackets.
std::string AsOnManPage(std::string word) {
  std::erase(word, '<');
  std::erase(word, '>');
  return word;
}

// What the parser compares a word with: the word without its placeholder
// ("-H<n>" is "-H", "CONNECT=<port>" is "CONNECT=").
std::string Stem(const std::string& word) { return word.substr(0, word.find('<')); }

// A rendered man page's section: from its heading to the next one.
std::string Section(const std::string& page, const std::string& heading) {
  std::size_t start = page.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  std::size_t end = start + heading.size() + 2;
  while (end < page.size() && !(page[end - 1] == '\n' && page[end] >= 'A' && page[end] <= 'Z'))
    ++end;
  return page.substr(start, end - start);
}

// Whether term stands in text as a term of its own: after a blank or a line
// start, before a blank, a comma or the line's end.
bool HasTerm(const std::string& text, const std::string& term) {
  for (std::size_t at = text.find(term); at != std::string::npos; at = text.find(term, at + 1)) {
    const char before = at == 0 ? '\n' : text[at - 1];
    const char after = at + term.size() < text.size() ? text[at + term.size()] : '\n';
    if ((before == ' ' || before == '\n') && (after == ' ' || after == ',' || after == '\n'))
      return true;
  }
  return false;
}

std::string ReadSource(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Where a word or variable was found, for the failure message.
struct Found {
  std::string text;
  std::string where;
};

// The words the kit's command-line parser compares with: every string in the
// body of ApplyWord, and the string constants it names. Whatever file of kit/
// holds it, a word added there is found.
std::vector<Found> ParserWords() {
  std::vector<Found> words;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(WS41_SOURCE_DIR "/kit")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string source = ReadSource(entry.path());
    const std::size_t at = source.find("void ApplyWord(");
    if (at == std::string::npos) continue;
    // Comments quote words too ("-h" inside a path): they are left out.
    const std::string body = std::regex_replace(source.substr(at, source.find("\n}\n", at) - at),
                                                std::regex("//[^\n]*"), "");
    const std::string where = entry.path().lexically_relative(WS41_SOURCE_DIR).string();
    const std::regex literal("\"([^\"\\\\]*)\"");
    for (std::sregex_iterator m(body.begin(), body.end(), literal), e; m != e; ++m)
      words.push_back({(*m)[1], where});
    const std::regex constant("\\b(k[A-Z]\\w*)\\s*=\\s*\"([^\"\\\\]*)\"");
    for (std::sregex_iterator m(source.begin(), source.end(), constant), e; m != e; ++m)
      if (std::regex_search(body, std::regex("\\b" + (*m)[1].str() + "\\b")))
        words.push_back({(*m)[2], where});
  }
  return words;
}

// The WS41_ variables the door reads: every string of kit/ and door/ that is
// a name beginning with WS41_ ("WS41_COM" + the port, "WS41_DRIVE_" + the
// letter), not an example that sets one.
std::vector<Found> EnvironmentNames() {
  std::vector<Found> names;
  const std::regex literal("\"(WS41_[A-Z0-9_]*)\"");
  for (const char* folder : {WS41_SOURCE_DIR "/kit", WS41_SOURCE_DIR "/door"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string source = ReadSource(entry.path());
      for (std::sregex_iterator m(source.begin(), source.end(), literal), e; m != e; ++m)
        names.push_back({(*m)[1], entry.path().lexically_relative(WS41_SOURCE_DIR).string()});
    }
  }
  return names;
}

bool StartsWithAny(const std::vector<std::string>& rows, const std::string& prefix) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& r) { return r.starts_with(prefix); });
}

std::string ManPage(Scratch& scratch, const std::string& page) {
  const Ran ran =
      scratch.Run("/bin/sh", {"-c", "MANWIDTH=200 man -l " WS41_BINARY_DIR "/man/" + page + ".1"});
  EXPECT_EQ(ran.code, 0) << page << ": " << ran.err;
  return ran.out;
}

// The parser, ws41 --help and ws41(1) name the same words and variables, so
// that none falls behind when a word is added to one of them.
TEST(DoorUsage, TheParserTheUsageAndTheManPageNameTheSameWords) {
  Scratch scratch;
  const std::string usage = scratch.Run(WS41_BINARY_DIR "/door/ws41", {"--help"}).out;
  const std::vector<std::string> rows = UsageColumn(usage, "");
  const std::vector<std::string> environment = UsageColumn(usage, "Environment:");
  const std::vector<Found> parsed = ParserWords();
  ASSERT_FALSE(parsed.empty()) << "no ApplyWord, the command-line parser, under kit/";

  std::set<std::string> stems;
  for (const auto& row : rows) stems.insert(Stem(row));
  for (const auto& word : parsed) {
    // Any word that contains .CFG is the kit configuration file.
    const bool covered =
        word.text.starts_with('.')
            ? std::any_of(rows.begin(), rows.end(),
                          [&](const std::string& r) { return r.ends_with(word.text); })
            : stems.count(word.text) > 0;
    EXPECT_TRUE(covered) << "the word " << word.text << " of the command-line parser ("
                         << word.where << ") has no row in ws41 --help (door/usage.cpp)";
  }
  for (const auto& row : rows) {
    if (row.starts_with("--") || row == "NAME.CFG") continue;  // answered before the parser
    const bool parsedToo = std::any_of(parsed.begin(), parsed.end(),
                                       [&](const Found& w) { return w.text == Stem(row); });
    EXPECT_TRUE(parsedToo) << "ws41 --help (door/usage.cpp) names " << row
                           << ", which the parser does not read";
  }
  for (const auto& name : EnvironmentNames())
    EXPECT_TRUE(StartsWithAny(environment, name.text))
        << "the variable " << name.text << "... (read in " << name.where
        << ") is missing from the Environment of ws41 --help (door/usage.cpp)";

  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  const std::string page = ManPage(scratch, "ws41");
  const std::string wordsSection = Section(page, "WORDS");
  for (const auto& row : rows)
    EXPECT_TRUE(HasTerm(wordsSection, AsOnManPage(row)))
        << "the word " << row << " of ws41 --help is missing from WORDS in ws41(1) (man/ws41.1.in)";
  const std::string environmentSection = Section(page, "ENVIRONMENT");
  for (const auto& variable : environment) {
    std::istringstream names(AsOnManPage(variable.substr(0, variable.find('='))));
    for (std::string name; std::getline(names, name, ',');) {
      name = name.substr(name.find_first_not_of(' '));
      EXPECT_TRUE(HasTerm(environmentSection, name))
          << "the variable " << name
          << " of ws41 --help is missing from ENVIRONMENT in ws41(1) (man/ws41.1.in)";
    }
  }
}

TEST(DoorUsage, ShowsEachWayABbsStartsTheDoor) {
  Scratch scratch;
  const std::string usage = scratch.Run(WS41_BINARY_DIR "/door/ws41", {"--help"}).out;
  const std::string examples = usage.substr(usage.find("\nExamples:\n"));
  for (const char* start :
       {"ws41 WS41.CFG STDIO", "ws41 WS41.CFG -H9 TELNET", "ws41 WS41.CFG CONNECT=5000 -N1",
        "WS41_COM1=/dev/ttyUSB0 ws41 WS41.CFG", "ws41 WS41.CFG LOCAL"})
    EXPECT_NE(examples.find("\n  " + std::string(start)), std::string::npos) << start;
}

// Each page names the other three, and the set-up page shows the BBS codes
// that the page's build once took for variables.
TEST(ManPages, PointAtEachOtherAndShowTheSetUpCodes) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  Scratch scratch;
  const std::vector<std::string> pages = {"ws41", "ws41cfg", "ws41-console", "ws41-render"};
  for (const auto& page : pages) {
    const std::string seeAlso = Section(ManPage(scratch, page), "SEE ALSO");
    for (const auto& other : pages) {
      if (other != page) {
        EXPECT_NE(seeAlso.find(other + "(1)"), std::string::npos)
            << page << "(1) does not point at " << other;
      }
    }
  }
  const std::string setup = ManPage(scratch, "ws41cfg");
  for (const char* text : {"BBS, BBS, @CLS@ and @PAUSE@.", "7 SFDOORS.DAT, 8 DOOR32.SYS."})
    EXPECT_NE(setup.find(text), std::string::npos) << text << "\n" << setup;
}
}  // namespace
}  // namespace ws41::programs
