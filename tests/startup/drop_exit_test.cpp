#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "kit/platform/files.h"
#include "kit/screen/emulator.h"
#include "kit/startup/drop_file.h"
#include "kit/terminal/codes.h"
#include "kit/testing/fakes.h"
#include "support/temp_dir.h"

namespace doorkit {
namespace {

namespace fs = std::filesystem;

// What reached the caller's connection, and when it was closed, in order;
// it outlives the port, which the exit destroys.
using Wire = std::vector<std::string>;

class WirePort : public FakeSerialPort {
 public:
  explicit WirePort(Wire& wire) : wire_(wire) {}
  void SendString(std::string_view bytes) override { wire_.push_back(std::string(bytes)); }
  void Close() override { wire_.push_back("<close>"); }

 private:
  Wire& wire_;
};

class DoorExitTest : public ::testing::Test {
 protected:
  testing::TempDir temp{"ws41-exit"};
  void SetUp() override {
    dir = temp.path();
    InitLocalScreen(s);
    SetDoorWindow(s);
    s.info.DropFileDir = dir.string() + "/";
    s.info.NodeNumber = 1;
  }

  int Exit() {
    try {
      DoorExit(s);
    } catch (const ProgramEnded& e) {
      return e.code;
    }
    return -1;
  }

  fs::path dir;
  FakePlatform fake;
  Session s{fake.pc};
  Wire wire;
};

TEST_F(DoorExitTest, TheColourResetIsTheCallersLastBytesThenThePortCloses) {
  struct Case {
    const char* name;
    std::int16_t mode;
    Wire tail;
  };
  const Case cases[] = {
      {"ANSI", 1, {"\x1b[0;37;40m", "<close>"}},
      {"AVATAR", 2, {"\x16\x01\x07", "<close>"}},
      {"plain", 0, {"<close>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "DOOR.SYS", std::ios::binary) << "COM1:\n\n\n\n\n\n\n\n\nJohn Doe\n";
    s.info.DropFileType = 2;
    ReadDropFile(s);
    s.info.GraphicsMode = static_cast<Graphics>(c.mode);
    s.port = std::make_unique<WirePort>(wire);
    SetColor(s, 14, 1);
    wire.clear();
    fake.video.SetTextColor(0x1F);

    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(wire, c.tail);
    EXPECT_FALSE(HasConnection(s));
    EXPECT_EQ(fake.video.TextColor(), 0x07);
    EXPECT_EQ(*ReadWholeFile((dir / "DOOR.SYS").string()).bytes,
              "COM1:\n\n\n\n\n\n\n\n\nJohn Doe\n");
  }
}

TEST_F(DoorExitTest, ALocalRunOnlyEndsTheProgram) {
  s.info.DropFileType = 0;
  EXPECT_EQ(Exit(), 0);
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(fake.video.TextColor(), 0x07);
}

}  // namespace
}  // namespace doorkit
