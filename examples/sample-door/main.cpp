// tip-jar: the BBS starts it for one caller with a kit configuration file
// and the command-line words every kit door takes.
#include "tip_jar.h"

namespace {

constexpr const char* kVersion = "1.0";
constexpr const char* kUsage =
    "Usage: tip-jar NAME.CFG [LOCAL] [-N<node>] [-P<port>] [STDIO] [-H<fd>] [TELNET]\n"
    "  tip-jar /srv/bbs/tipjar/TIPJAR.CFG -N1 STDIO   a caller on standard input and output\n"
    "  tip-jar /srv/bbs/tipjar/TIPJAR.CFG LOCAL       the sysop alone\n";

}  // namespace

int main(int argc, char** argv) {
  return doorkit::RunDoor(argc, argv, {"tip-jar", kVersion, kUsage}, tipjar::TipJar);
}
