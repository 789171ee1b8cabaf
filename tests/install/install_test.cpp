// The kit as a door author gets it: the build installed into a fresh prefix,
// the example doors (examples/hello-door and the tip jar, examples/sample-door)
// configured and built against that tree alone, with the CMake package (the
// static library, linked by doorkit_program) and with pkg-config (the shared
// one), and each build called over a pty from start-up to the drop file
// written back; the README's C++ blocks compiled against the same tree. The
// install and the builds are done once, for every case.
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
#include <tuple>
#include <utility>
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

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), {}};
}

// An example door: its folder under examples/, its program and its sources.
struct Example {
  const char* folder;
  const char* program;
  std::vector<const char*> sources;
};
const Example kHello = {"hello-door", "hello-door", {"hello_door.cpp", "main.cpp"}};
const Example kTipJar = {"sample-door", "tip-jar", {"tip_jar.cpp", "main.cpp"}};

// The prefix with the build installed, and the example doors built against it.
class InstalledKit {
 public:
  InstalledKit() { failure_ = Make(); }
  // Empty when the kit was installed and every build of the examples succeeded.
  const std::string& Failure() const { return failure_; }
  fs::path Prefix() const { return scratch_.root() / "prefix"; }
  fs::path Lib() const { return Prefix() / WS41_INSTALL_LIBDIR; }
  fs::path Include() const { return Prefix() / "include/doorkit"; }
  fs::path Doc() const { return Prefix() / "share/doc/doorkit"; }
  fs::path Build(const Example& e) const { return scratch_.root() / e.folder; }
  // The door built by CMake against doorkit::doorkit, and by pkg-config.
  fs::path StaticDoor(const Example& e) const { return Build(e) / e.program; }
  fs::path SharedDoor(const Example& e) const {
    return scratch_.root() / (std::string(e.program) + "-shared");
  }
  bool HasPkgConfig() const { return !std::string_view(WS41_PKG_CONFIG).ends_with("NOTFOUND"); }

  Ran Run(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}) const {
    return scratch_.Run(program, args, "", env);
  }
  // pkg-config as a door author runs it for this prefix.
  Ran PkgConfig(const std::vector<std::string>& args) const {
    return Run(WS41_PKG_CONFIG, args, {"PKG_CONFIG_PATH=" + (Lib() / "pkgconfig").string()});
  }
  // Compiles a C++ file against the installed headers the way the README
  // says, with pkg-config; extra follows (-c, -o, the libraries).
  Ran Compile(const std::vector<std::string>& sources, const std::string& extra) const {
    std::string files;
    for (const auto& source : sources) files += " \"" + source + "\"";
    // The variables keep the flags and paths out of the shell's quoting.
    return Run(
        "/bin/sh",
        {"-c",
         "\"$CXX\" -std=c++20 $FLAGS $(\"$PKG_CONFIG\" --cflags doorkit)" + files + " " + extra},
        {"CXX=" WS41_CXX_COMPILER, "FLAGS=" WS41_SAMPLE_CXX_FLAGS,
         "LINK_FLAGS=" WS41_SAMPLE_LINK_FLAGS, "LIB=" + Lib().string(),
         "PKG_CONFIG=" WS41_PKG_CONFIG, "PKG_CONFIG_PATH=" + (Lib() / "pkgconfig").string()});
  }

 private:
  std::string Make() {
    Ran r = Run(WS41_CMAKE, {"--install", WS41_BINARY_DIR, "--prefix", Prefix().string()});
    if (r.code != 0) return "cmake --install failed:\n" + r.out + r.err;
    for (const Example* e : {&kHello, &kTipJar})
      if (std::string failure = BuildExample(*e); !failure.empty()) return failure;
    return {};
  }

  std::string BuildExample(const Example& e) {
    const fs::path source = kSource / "examples" / e.folder;
    const std::string name = e.folder;
    Ran r =
        Run(WS41_CMAKE,
            {"-S", source.string(), "-B", Build(e).string(), "-G", WS41_CMAKE_GENERATOR,
             "-DCMAKE_CXX_COMPILER=" WS41_CXX_COMPILER, "-DCMAKE_BUILD_TYPE=" WS41_BUILD_TYPE,
             "-DCMAKE_PREFIX_PATH=" + Prefix().string(), "-DCMAKE_CXX_FLAGS=" WS41_SAMPLE_CXX_FLAGS,
             "-DCMAKE_EXE_LINKER_FLAGS=" WS41_SAMPLE_LINK_FLAGS});
    if (r.code != 0) return name + " does not configure:\n" + r.out + r.err;
    // find_package must have found the fresh tree, not a kit installed elsewhere.
    const std::string cache = Slurp(Build(e) / "CMakeCache.txt");
    if (cache.find("doorkit_DIR:PATH=" + (Lib() / "cmake/doorkit").string()) == std::string::npos)
      return "find_package(doorkit) did not find the kit in " + Prefix().string();
    r = Run(WS41_CMAKE, {"--build", Build(e).string(), "-j", "2"});
    if (r.code != 0) return name + " does not build:\n" + r.out + r.err;

    if (!HasPkgConfig()) return {};
    std::vector<std::string> sources;
    for (const char* file : e.sources) sources.push_back((source / file).string());
    r = Compile(sources,
                "-o \"" + SharedDoor(e).string() +
                    "\" $(\"$PKG_CONFIG\" --libs doorkit) -Wl,-rpath,\"$LIB\" $LINK_FLAGS");
    if (r.code != 0) return name + " does not build with pkg-config:\n" + r.out + r.err;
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
  // Debian's multiarch directory, where the loader and pkg-config look.
  const std::string prefix = WS41_INSTALL_PREFIX, arch = WS41_LIBRARY_ARCHITECTURE;
  if (!arch.empty() && (prefix == "/usr" || prefix == "/usr/local")) {
    EXPECT_EQ(std::string(WS41_INSTALL_LIBDIR), "lib/" + arch);
  }
  EXPECT_TRUE(fs::is_regular_file(kit.Lib() / "libdoorkit.a"));
  // The shared library is named by its major version: a door linked against
  // 4.10 loads any 4.x.
  EXPECT_EQ(fs::read_symlink(kit.Lib() / "libdoorkit.so"), "libdoorkit.so." WS41_VERSION_MAJOR);
  EXPECT_EQ(fs::read_symlink(kit.Lib() / "libdoorkit.so." WS41_VERSION_MAJOR),
            "libdoorkit.so." WS41_VERSION);
  EXPECT_TRUE(fs::is_regular_file(kit.Lib() / "libdoorkit.so." WS41_VERSION));
  EXPECT_NE(kit.Run("/bin/sh", {"-c", "readelf -d \"$0\"", (kit.Lib() / "libdoorkit.so").string()})
                .out.find("Library soname: [libdoorkit.so." WS41_VERSION_MAJOR "]"),
            std::string::npos);
  for (const char* file :
       {"cmake/doorkit/doorkit-config.cmake", "cmake/doorkit/doorkit-config-version.cmake",
        "cmake/doorkit/doorkit-program.cmake", "pkgconfig/doorkit.pc"})
    EXPECT_TRUE(fs::is_regular_file(kit.Lib() / file)) << file;
  // The README, the examples as sources and the reference.
  std::vector<std::string> docs = {"README.md", "examples/hello-door/hello_door.cpp",
                                   "examples/hello-door/CMakeLists.txt",
                                   "examples/sample-door/tip_jar.cpp"};
  if (WS41_DOCS) docs.push_back("html/index.html");
  for (const auto& file : docs) EXPECT_TRUE(fs::is_regular_file(kit.Doc() / file)) << file;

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

TEST(InstalledKit, PkgConfigGivesThePathsAndADoorsCompilerItsOwnStandard) {
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  if (!kit.HasPkgConfig()) GTEST_SKIP() << "no pkg-config here";
  const Ran flags = kit.PkgConfig({"--cflags", "--libs", "doorkit"});
  ASSERT_EQ(flags.code, 0) << flags.err;
  // doorkit.pc finds the prefix from where it lies.
  std::vector<std::string> got;
  for (const std::string& word : Words(flags.out))
    got.push_back(word.size() > 2 && word[1] != 'l'
                      ? word.substr(0, 2) + fs::weakly_canonical(word.substr(2)).string()
                      : word);
  EXPECT_EQ(got, (std::vector<std::string>{"-I" + (kit.Prefix() / "include").string(),
                                           "-I" + kit.Include().string(), "-L" + kit.Lib().string(),
                                           "-ldoorkit"}));
  EXPECT_EQ(kit.PkgConfig({"--modversion", "doorkit"}).out, WS41_VERSION "\n");
  // A later standard is the door's to choose; an earlier one is refused by name.
  const fs::path probe = kit.Prefix() / "probe.cpp";
  std::ofstream(probe) << "#include <doorkit/doorkit.h>\nint main() { return 0; }\n";
  EXPECT_EQ(kit.Compile({probe.string()}, "-std=c++2b -fsyntax-only").code, 0);
  const Ran old = kit.Compile({probe.string()}, "-std=c++17 -fsyntax-only");
  EXPECT_NE(old.code, 0);
  EXPECT_NE(old.err.find("the door kit's headers need C++20 or later"), std::string::npos)
      << old.err;
}

TEST(InstalledKit, TheLibrariesAreStrippedAsTheProgramsAre) {
  if (!WS41_INSTALLS_STRIPPED)
    GTEST_SKIP() << "this build installs unstripped (Debug, or WS41_INSTALL_STRIP off)";
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  // The archive keeps its symbol table: the example doors link against it.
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

// Every ```cpp block of the README is a whole file that compiles against the
// installed kit as the README says to compile, so no call it shows can drift
// from the headers.
TEST(InstalledKit, TheReadmesCodeBlocksCompile) {
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  if (!kit.HasPkgConfig()) GTEST_SKIP() << "no pkg-config here";
  std::istringstream readme(Slurp(kSource / "README.md"));
  std::vector<std::pair<int, std::string>> blocks;  // first line, text
  int number = 0;
  for (std::string line; std::getline(readme, line);) {
    ++number;
    if (line == "```cpp") {
      blocks.push_back({number + 1, ""});
      while (std::getline(readme, line) && line != "```") {
        ++number;
        blocks.back().second += line + "\n";
      }
      ++number;
    }
  }
  ASSERT_GE(blocks.size(), 2u);
  for (const auto& [first, text] : blocks) {
    SCOPED_TRACE("README.md:" + std::to_string(first));
    const fs::path file = kit.Prefix() / ("readme-" + std::to_string(first) + ".cpp");
    std::ofstream(file) << "#line " << first << " \"README.md\"\n" << text;
    const Ran built = kit.Compile({file.string()}, "-c -o \"" + file.string() + ".o\"");
    EXPECT_EQ(built.code, 0) << built.err;
  }
}

TEST(ExampleDoors, TheirOwnTestsOverTheKitsFakesPass) {
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  for (const auto& [example, test, says] :
       {std::tuple{&kHello, "hello_door_test", "hello door: every check passed\n"},
        std::tuple{&kTipJar, "tip_jar_test", "tip jar: every check passed\n"}}) {
    const Ran ran = kit.Run((kit.Build(*example) / test).string(), {});
    EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, says);
  }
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

// The example's two builds: by CMake (static, by doorkit_program) and, where
// there is pkg-config, by doorkit.pc (shared). Each carries the kit it was
// linked with: in itself, or by the library's name.
std::vector<std::pair<std::string, fs::path>> Builds(const InstalledKit& kit, const Example& e) {
  std::vector<std::pair<std::string, fs::path>> builds = {{"CMake, static", kit.StaticDoor(e)}};
  EXPECT_EQ(Needed(kit, kit.StaticDoor(e)).find("libdoorkit"), std::string::npos);
#ifndef WS41_SANITIZED_BUILD
  EXPECT_EQ(Needed(kit, kit.StaticDoor(e)), "") << "doorkit_program links the door statically";
#endif
  if (kit.HasPkgConfig()) {
    builds.push_back({"pkg-config, shared", kit.SharedDoor(e)});
    EXPECT_NE(Needed(kit, kit.SharedDoor(e)).find("[libdoorkit.so." WS41_VERSION_MAJOR "]"),
              std::string::npos);
  } else {
    std::cout << "no pkg-config here: the door is not built with doorkit.pc\n";
  }
  return builds;
}

// One call of an example door over a pty, as a BBS makes it: a fresh BBS
// directory with the kit configuration file and DOOR.SYS, the door on the
// call's standard streams.
class PtyCall {
 public:
  PtyCall(const fs::path& door, const std::string& config)
      : dir_(Prepared(bbs_, config)),
        caller_(dir_.string(), Line::StdioPty, {config, "-N1", "STDIO"}, {}, door.string()) {}
  const fs::path& dir() const { return dir_; }
  Caller& caller() { return caller_; }

 private:
  static fs::path Prepared(const Scratch& bbs, const std::string& config) {
    const fs::path dir = bbs.work();
    std::ofstream(dir / config, std::ios::binary) << "Night Owl BBS\r\nJane Sysop\r\n"
                                                  << dir.string() << "/\r\n 2 \r\n";
    std::ofstream(dir / "DOOR.SYS", std::ios::binary) << Lines(kDoorSys);
    return dir;
  }
  Scratch bbs_;
  fs::path dir_;
  Caller caller_;
};

TEST(HelloDoor, ACallOverAPtyGreetsAsksAndKeepsTheAnswer) {
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  for (const auto& [name, door] : Builds(kit, kHello)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kit.Run(door.string(), {"--version"}).out, "hello-door 1.0\n");
    PtyCall call(door, "HELLO.CFG");
    Caller& caller = call.caller();
    const fs::path& dir = call.dir();
    ASSERT_TRUE(caller.WaitFor("What is your favourite BBS? ")) << caller.Received();
    EXPECT_NE(caller.Received().find("Hello, "), std::string::npos);
    EXPECT_NE(caller.Received().find("Joe Caller"), std::string::npos);
    caller.Send("The Night Owl\r");
    EXPECT_EQ(caller.Exit(), 0) << Slurp(dir / "door.err");
    EXPECT_EQ(Slurp(dir / "HELLO.TXT"), "Joe Caller: The Night Owl\r\n");
    EXPECT_EQ(Slurp(dir / "DOOR.SYS"), Lines(kDoorSys));
    EXPECT_EQ(Slurp(dir / "door.err"), "");
  }
}

TEST(TipJar, ACallOverAPtyFromStartUpToTheDropFileWrittenBack) {
  const InstalledKit& kit = Kit();
  ASSERT_TRUE(kit.Failure().empty()) << kit.Failure();
  for (const auto& [name, door] : Builds(kit, kTipJar)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kit.Run(door.string(), {"--version"}).out, "tip-jar 1.0\n");
    PtyCall call(door, "TIPJAR.CFG");
    Caller& caller = call.caller();
    const fs::path& dir = call.dir();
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
