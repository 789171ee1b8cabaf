// Several nodes saving at once into one directory, as real processes.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <vector>

#include "door/message_store.h"
#include "door/screens.h"
#include "temp_dir.h"

namespace ws41 {
namespace {

// Runs each job in a child process; the children wait at a gate (a pipe) and
// are let go together. Returns how many failed.
int RunTogether(const std::vector<std::function<bool()>>& jobs) {
  int gate[2];
  if (pipe(gate) != 0) return -1;
  std::vector<pid_t> children;
  for (const auto& job : jobs) {
    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // end of file once the parent lets go
      _exit(job() ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  int failed = 0;
  for (pid_t pid : children) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      ++failed;
  }
  return failed;
}

std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = screen.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(screen.substr(at, end - at));
  return lines;
}

// Who announced the screen's new message, and the earlier one's author and first line.
struct Seen {
  std::string name, author, earlierLine1;
};
Seen SeenOn(const std::string& screen, std::string_view announce) {
  auto lines = Lines(screen);
  if (lines.size() != 27) return {};
  const std::string joyful = " just joyfully announced:", awhile = "Awhile back, ",
                    say = " had to say this:";
  std::string& l4 = lines[3];
  std::string& l16 = lines[15];
  return {l4.substr(announce.size(), l4.size() - announce.size() - joyful.size()),
          l16.substr(awhile.size(), l16.size() - awhile.size() - say.size()), lines[17]};
}

TypedLines MessageOf(const std::string& name) {
  return {"from " + name, "", "", "", "", "", "end"};
}

using ConcurrentSaveTest = testing::TempDirTest;

TEST_F(ConcurrentSaveTest, NodesSavingAtOnceLoseNoMessageFromTheRotation) {
  constexpr int kNodes = 8, kSaves = 5;
  std::vector<std::function<bool()>> jobs;
  for (int node = 0; node < kNodes; ++node)
    jobs.push_back([this, node] {
      for (int save = 0; save < kSaves; ++save) {
        const std::string name = "Node" + std::to_string(node) + " save" + std::to_string(save);
        DoorOptions o;
        o.ScreenType = 2;
        o.ScreenPath = name;  // a screen of its own, to see what this save found
        std::string problem;
        if (!WriteScreens(Dir(), MessageOf(name), name, o, problem)) return false;
      }
      return true;
    });
  ASSERT_EQ(RunTogether(jobs), 0);

  // Each save's message is the earlier one of exactly one other save, or the
  // one left in the store; the empty first store is shown exactly once.
  std::map<std::string, int> shown;
  for (int node = 0; node < kNodes; ++node)
    for (int save = 0; save < kSaves; ++save) {
      const std::string name = "Node" + std::to_string(node) + " save" + std::to_string(save);
      Seen seen = SeenOn(Read(name + ".BBS"), "@0F@");
      EXPECT_EQ(seen.name, name);
      EXPECT_EQ(seen.earlierLine1, seen.author.empty() ? "" : "from " + seen.author);
      ++shown[seen.author];
    }
  StoredMessage last = ParseStore(Read("LastMsg.WS4"));
  EXPECT_EQ(last.Lines, MessageOf(last.Author));
  ++shown[last.Author];
  EXPECT_EQ(shown.size(), kNodes * kSaves + 1u);
  for (const auto& [author, times] : shown) EXPECT_EQ(times, 1) << author;
}

TEST_F(ConcurrentSaveTest, TheAnsiAndPlainScreensAndTheStoreComeFromOneSave) {
  constexpr int kNodes = 8, kSaves = 5;
  std::vector<std::function<bool()>> jobs;
  for (int node = 0; node < kNodes; ++node)
    jobs.push_back([this, node] {
      DoorOptions o;
      o.ScreenType = 1;
      o.ScreenPath = "AUTOMSG";
      o.AnsiExtension = "ANS";
      o.AsciiExtension = "ASC";
      for (int save = 0; save < kSaves; ++save) {
        const std::string name = "Node" + std::to_string(node) + " save" + std::to_string(save);
        std::string problem;
        if (!WriteScreens(Dir(), MessageOf(name), name, o, problem)) return false;
      }
      return true;
    });
  ASSERT_EQ(RunTogether(jobs), 0);

  Seen ansi = SeenOn(Read("AUTOMSG.ANS"), "\x1b[0;1m");
  Seen plain = SeenOn(Read("AUTOMSG.ASC"), "");
  EXPECT_FALSE(ansi.name.empty());
  EXPECT_EQ(ansi.name, plain.name);
  EXPECT_EQ(ansi.author, plain.author);
  EXPECT_EQ(ParseStore(Read("LastMsg.WS4")).Author, ansi.name);
}

}  // namespace
}  // namespace ws41
