// The kit as a door author gets it: the build installed into a fresh prefix,
// the tip jar (examples/sample-door) configured and built against that tree
// alone, with the CMake package (the static library) and with pkg-config (the
// shared one), and each build called over a pty from start-up to the drop
// file written back. The install and the builds are done once, for every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "programs/run.h"
#include "support/caller.h"

namespace {

namespace fs = std::filesystem;
using doorkit::testing::Caller;
using doorkit::testing::Line;
using ws41::programs::Ran;
using ws41::programs::Scratch;
using ws41::programs::Slurp;

const fs::path kSource = WS41_SOURCE_DIR;
const fs::path kSample = kSource / "examples/sample-door";

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), {}};
}

// The prefix with the build installed, and the tip jar built against it.
class InstalledKit {
 public:
  InstalledKit() { failure_ = Make(); }
  // Empty when the kit was installed and both builds of the sample succeeded.
  const std::string& Failure() const { return failure_; }
  fs::path Prefix() const { return scratch_.root() / "prefix"; }
  fs::path Lib() const { return Prefix() / WS41_INSTALL_LIBDIR; }
  fs::path Include() const { return Prefix() / "include/doorkit"; }
  fs::path SampleBuild() const { return scratch_.root() / "tip-jar"; }
  // The door built by CMake against doorkit::doorkit, and by pkg-config.
  fs::path StaticDoor() const { return SampleBuild() / "tip-jar"; }
  fs::path SharedDoor() const { return scratch_.root() / "tip-jar-shared"; }
  bool HasPkgConfig() const { return !std::string_view(WS41_PKG_CONFIG).ends_with("NOTFOUND"); }

  Ran Run(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}) const {
    return scratch_.Run(program, args, "", env);
  }

 private:
  std::string Make() {
    Ran r = Run(WS41_CMAKE, {"--install", WS41_BINARY_DIR, "--prefix", Prefix().string()});
    if (r.code != 0) return "cmake --install failed:\n" + r.out + r.err;

    r = Run(WS41_CMAKE,
            {"-S", kSample.string(), "-B", SampleBuild().string(), "-G", WS41_CMAKE_GENERATOR,
             "-DCMAKE_CXX_COMPILER=" WS41_CXX_COMPILER, "-DCMAKE_BUILD_TYPE=" WS41_BUILD_TYPE,
             "-DCMAKE_PREFIX_PATH=" + Prefix().string(), "-DCMAKE_CXX_FLAGS=" WS41_SAMPLE_CXX_FLAGS,
             "-DCMAKE_EXE_LINKER_FLAGS=" WS41_SAMPLE_LINK_FLAGS});
    if (r.code != 0) return "the sample door does not configure:\n" + r.out + r.err;
    // find_package must have found the fresh tree, not a kit installed elsewhere.
    const std::string cache = Slurp(SampleBuild() / "CMakeCache.txt");
    if (cache.find("doorkit_DIR:PATH=" + (Lib() / "cmake/doorkit").string()) == std::string::npos)
      return "find_package(doorkit) did not find the kit in " + Prefix().string();
    r = Run(WS41_CMAKE, {"--build", SampleBuild().string(), "-j", "2"});
    if (r.code != 0) return "the sample door does not build:\n" + r.out + r.err;

    if (!HasPkgConfig()) return {};
    // The variables keep the flags and paths out of the shell's quoting.
    r = Run("/bin/sh",
            {"-c",
             "\"$CXX\" $FLAGS $(\"$PKG_CONFIG\" --cflags doorkit) \"$SRC/tip_jar.cpp\" "
             "\"$SRC/main.cpp\" -o \"$OUT\" $(\"$PKG_CONFIG\" --libs doorkit) -Wl,-rpath,\"$LIB\" "
             "$LINK_FLAGS"},
            {"CXX=" WS41_CXX_COMPILER, "FLAGS=" WS41_SAMPLE_CXX_FLAGS,
             "LINK_FLAGS=" WS41_SAMPLE_LINK_FLAGS, "SRC=" + kSample.string(),
             "OUT=" + SharedDoor().string(), "LIB=" + Lib().string(), "PKG_CONFIG=" WS41_PKG_CONFIG,
             "PKG_CONFIG_LIBDIR=" + (Lib() / "pkgconfig").string()});
    if (r.code != 0) return "the sample door does not build with pkg-config:\n" + r.out + r.err;
    return {};
  }

  Scratch scratch_;
  std::string failure_;
};

const InstalledKit& Kit() {
  static const InstalledKit kit;
  return kit;
}

// The shared libraries a program names (readelf -d), one a line.
std::string Needed(const InstalledKit& kit, const fs::path& program) {
  return kit.Run("/bin/sh", {"-c", "readelf -d \"$0\" | grep NEEDED", program.string()}).out;
}

TEST(InstalledKit, HoldsTheLibrariesThePublicHeadersTheUmbrellaAndThePackageFiles) {
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  EXPECT_TRUE(fs::is_regular_file(kit.Lib() / "libdoorkit.a"));
  EXPECT_EQ(fs::read_symlink(kit.Lib() / "libdoorkit.so"), "libdoorkit.so." WS41_VERSION);
  EXPECT_TRUE(fs::is_regular_file(kit.Lib() / "libdoorkit.so." WS41_VERSION));
  for (const char* file : {"cmake/doorkit/doorkit-config.cmake",
                           "cmake/doorkit/doorkit-config-version.cmake", "pkgconfig/doorkit.pc"})
    EXPECT_TRUE(fs::is_regular_file(kit.Lib() / file)) << file;

  // Every header of the kit is installed as kit/<layer>/<name>.h but the
  // private ones, and nothing else is.
  const std::vector<std::string> privates = Words(WS41_KIT_PRIVATE_HEADERS);
  ASSERT_FALSE(privates.empty());
  std::set<std::string> expected, installed;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "kit")) {
    const std::string relative = fs::relative(entry.path(), kSource).string();
    if (entry.path().extension() == ".h" &&
        std::find(privates.begin(), privates.end(), relative.substr(4)) == privates.end())
      expected.insert(relative);
  }
  for (const auto& entry : fs::recursive_directory_iterator(kit.Include()))
    if (entry.is_regular_file())
      installed.insert(fs::relative(entry.path(), kit.Include()).string());
  ASSERT_EQ(installed.erase("doorkit.h"), 1u);
  EXPECT_EQ(installed, expected);
  for (const auto& header : privates)
    EXPECT_FALSE(fs::exists(kit.Include() / "kit" / header)) << header;

  // The umbrella includes each of them but the fakes, which only a door's
  // tests link (doorkit::testing).
  ASSERT_EQ(expected.erase("kit/testing/fakes.h"), 1u);
  std::set<std::string> included;
  std::istringstream umbrella(Slurp(kit.Include() / "doorkit.h"));
  for (std::string line; std::getline(umbrella, line);)
    if (line.rfind("#include \"", 0) == 0) included.insert(line.substr(10, line.size() - 11));
  EXPECT_EQ(included, expected);
}

TEST(InstalledKit, TheLibrariesAreStrippedAsTheProgramsAre) {
  if (!WS41_INSTALLS_STRIPPED)
    GTEST_SKIP() << "this build installs unstripped (Debug, or WS41_INSTALL_STRIP off)";
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  // The archive keeps its symbol table: the sample door links against it.
  const Ran archive =
      kit.Run("/bin/sh", {"-c", "readelf -S --wide \"$0\"", (kit.Lib() / "libdoorkit.a").string()});
  ASSERT_EQ(archive.code, 0) << archive.err;
  EXPECT_EQ(archive.out.find(".debug_"), std::string::npos);
  const Ran shared = kit.Run("/bin/sh", {"-c", "readelf -S --wide \"$0\"",
                                         (kit.Lib() / "libdoorkit.so." WS41_VERSION).string()});
  ASSERT_EQ(shared.code, 0) << shared.err;
  EXPECT_EQ(shared.out.find(".debug_"), std::string::npos);
  EXPECT_EQ(shared.out.find(".symtab"), std::string::npos);
}

TEST(TipJar, ItsOwnTestOverTheKitsFakesPasses) {
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  const Ran test = kit.Run((kit.SampleBuild() / "tip_jar_test").string(), {});
  EXPECT_EQ(test.code, 0) << test.out << test.err;
  EXPECT_EQ(test.out, "tip jar: every check passed\n");
}

// DOOR.SYS as a BBS writes it for an ANSI caller on COM1 with 30 minutes left.
const std::vector<std::string> kDoorSys = {
    "COM1:",       "2400", "8",   "1",      "2400", "Y", "Y",        "Y",    "Y",  "Joe Caller",
    "Springfield", "555",  "555", "secret", "40",   "3", "01/01/99", "1800", "30", "GR"};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

TEST(TipJar, ACallOverAPtyFromStartUpToTheDropFileWrittenBack) {
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  struct Build {
    const char* name;
    fs::path door;
  };
  std::vector<Build> builds = {{"CMake, static", kit.StaticDoor()}};
  if (kit.HasPkgConfig()) builds.push_back({"pkg-config, shared", kit.SharedDoor()});
  else std::cout << "no pkg-config here: the door is not built with doorkit.pc\n";
  // Each door carries the kit it was linked with: in itself, or by name.
  EXPECT_EQ(Needed(kit, kit.StaticDoor()).find("libdoorkit"), std::string::npos);
  if (kit.HasPkgConfig()) {
    EXPECT_NE(Needed(kit, kit.SharedDoor()).find("[libdoorkit.so." WS41_VERSION "]"),
              std::string::npos);
  }

  for (const Build& build : builds) {
    SCOPED_TRACE(build.name);
    EXPECT_EQ(kit.Run(build.door.string(), {"--version"}).out, "tip-jar 1.0\n");
    Scratch bbs;
    const fs::path dir = bbs.work();
    std::ofstream(dir / "TIPJAR.CFG", std::ios::binary) << "Night Owl BBS\r\nJane Sysop\r\n"
                                                        << dir.string() << "/\r\n 2 \r\n";
    std::ofstream(dir / "DOOR.SYS", std::ios::binary) << Lines(kDoorSys);

    Caller caller(dir.string(), Line::StdioPty, {"TIPJAR.CFG", "-N1", "STDIO"}, {},
                  build.door.string());
    ASSERT_TRUE(caller.WaitFor("Leave a word for the sysop: ")) << caller.Received();
    EXPECT_NE(caller.Received().find("Joe Caller"), std::string::npos);
    caller.Send("Nice board!\r");
    // The menu is drawn: its last item, after the hot key's colour.
    ASSERT_TRUE(caller.WaitFor("othing today")) << caller.Received();
    caller.Send("f");
    EXPECT_EQ(caller.Exit(), 0) << Slurp(dir / "door.err");
    EXPECT_NE(caller.Received().find("Thank you! You have 25 minutes left."), std::string::npos);

    // Only the minutes change; the port line stays as the BBS wrote it.
    std::vector<std::string> written = kDoorSys;
    written[18] = "25";
    EXPECT_EQ(Slurp(dir / "DOOR.SYS"), Lines(written));
    EXPECT_EQ(Slurp(dir / "TIPJAR.TXT"), "Joe Caller: Nice board!\r\n");
    EXPECT_EQ(Slurp(dir / "door.err"), "");
  }
}

}  // namespace
