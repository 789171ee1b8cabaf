// Fifty nodes in one door directory, each caller on a pty of its own, all
// saving at once, round after round. Every save is journalled (a hard link
// to each file the door renames into place), so that the whole rotation of
// the message store can be checked, not only the last save of a round.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "door/screens.h"
#include "stress/saves.h"

namespace ws41::stress {
namespace {

constexpr int kNodes = 50;
constexpr int kRounds = 10;

Message Typed(int round, int node) {
  Message m{"Caller " + std::to_string(node), {}};
  for (int i = 0; i < 7; ++i)
    m.lines[i] = "round " + std::to_string(round) + " node " + std::to_string(node) + " line " +
                 std::to_string(i + 1);
  return m;
}

TEST(ManyNodes, FiftyNodesSavingAtOnceKeepEveryMessageInTheRotation) {
  ShmDir tmp;
  Bbs bbs(tmp.path() / "door");
  const auto journal = tmp.path() / "journal";
  std::filesystem::create_directories(journal);
  for (int node = 1; node <= kNodes; ++node) {
    const auto drop = bbs.dir / ("node" + std::to_string(node));
    std::filesystem::create_directories(drop);
    WriteFile(bbs.dir / ("NODE" + std::to_string(node) + ".CFG"),
              "Night Owl BBS\r\nJane Sysop\r\n" + drop.string() + "/\r\n 2 \r\n");
    WriteFile(drop / "DOOR.SYS", Bbs::DoorSys("Caller " + std::to_string(node)));
  }
  const Message first{"Old Timer", {"the first", "", "", "", "", "", ""}};
  WriteFile(bbs.dir / "LastMsg.WS4", StoreText(first));

  std::map<std::string, int> asEarlier;  // message key -> times shown as the earlier one
  std::set<std::string> saved;
  for (int round = 1; round <= kRounds; ++round) {
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (int node = 1; node <= kNodes; ++node) {
      DoorProcess::Options o = DoorProcess::WithArgs(
          {"NODE" + std::to_string(node) + ".CFG", "-N" + std::to_string(node)}, Caller::Pty, false,
          {"WS41_JOURNAL=" + journal.string(), "LD_PRELOAD=" WS41_JOURNAL_SHIM});
      o.program = PRELOADABLE_DOOR;  // the installed door is static: nothing preloads into it
      doors.push_back(std::make_unique<DoorProcess>(bbs.dir, o));
    }
    // Every node is brought to its last line; then all press Enter at once.
    for (int node = 1; node <= kNodes; ++node) {
      auto& door = *doors[node - 1];
      // Typed only once the door has the pty in raw mode: before that the line
      // discipline would echo the keys and turn each CR into LF.
      ASSERT_TRUE(door.WaitFor("Y/N", 20)) << "node " << node << door.Errors();
      std::string keys = Keys(Typed(round, node));
      door.Send(keys.substr(0, keys.size() - 1));
      ASSERT_TRUE(door.WaitFor("Line #7 ->", 20)) << "node " << node << door.Errors();
    }
    for (auto& door : doors) door->Send("\r");
    for (int node = 1; node <= kNodes; ++node)
      ASSERT_EQ(doors[node - 1]->ExitCode(20), 0) << "node " << node << doors[node - 1]->Errors();
    doors.clear();

    // The screens the BBS shows now are whole and come from one save.
    auto ans = ParseScreen(true, ReadFile(bbs.dir / "AUTO.ANS"));
    auto asc = ParseScreen(false, ReadFile(bbs.dir / "AUTO.ASC"));
    ASSERT_TRUE(ans && asc) << "round " << round;
    EXPECT_EQ(ans->now, asc->now);
    EXPECT_EQ(ans->earlier, asc->earlier);
    EXPECT_EQ(ReadFile(bbs.dir / "LastMsg.WS4"), StoreText(ans->now));

    // Every save of the round, by the process that made it.
    std::map<std::string, std::map<std::string, std::string>> byProcess;  // pid -> file -> content
    for (const auto& e : std::filesystem::directory_iterator(journal)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(std::string(kSaveRecordName) +
                           ".")) {  // the save's record, not a file the BBS reads
        std::filesystem::remove(e.path());
        continue;
      }
      const auto dot = name.find('.', name.find('.') + 1);
      const std::string file = name.substr(0, dot);
      const std::string pid = name.substr(dot + 1, name.find('.', dot + 1) - dot - 1);
      if (file != "DOOR.SYS") byProcess[pid][file] = ReadFile(e.path());
      std::filesystem::remove(e.path());
    }
    ASSERT_EQ(byProcess.size(), static_cast<std::size_t>(kNodes)) << "round " << round;
    for (auto& [pid, files] : byProcess) {
      ASSERT_EQ(files.size(), 3u) << pid;
      auto a = ParseScreen(true, files["AUTO.ANS"]);
      auto p = ParseScreen(false, files["AUTO.ASC"]);
      ASSERT_TRUE(a && p) << files["AUTO.ANS"] << files["AUTO.ASC"];
      EXPECT_EQ(a->now, p->now);
      EXPECT_EQ(a->earlier, p->earlier);
      EXPECT_EQ(files["LastMsg.WS4"], StoreText(a->now));
      EXPECT_TRUE(saved.insert(a->now.Key()).second) << "saved twice: " << a->now.Key();
      ++asEarlier[a->earlier.Key()];
    }
  }

  // One rotation: the first message and every save but the last are each
  // shown exactly once as the earlier message.
  const auto last = ParseStoreText(ReadFile(bbs.dir / "LastMsg.WS4"));
  ASSERT_TRUE(last);
  EXPECT_EQ(saved.size(), static_cast<std::size_t>(kNodes * kRounds));
  for (const auto& [key, times] : asEarlier)
    EXPECT_TRUE(key == first.Key() || saved.count(key)) << "shown but never saved: " << key;
  EXPECT_EQ(asEarlier[first.Key()], 1);
  for (const auto& key : saved) EXPECT_EQ(asEarlier[key], key == last->Key() ? 0 : 1) << key;
}

}  // namespace
}  // namespace ws41::stress
