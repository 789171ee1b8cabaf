// hello-door NAME.CFG [LOCAL] [-N<node>] [STDIO] ...: the BBS starts it for
// one caller with the words every kit door takes.
#include "hello_door.h"

int main(int argc, char** argv) {
  return doorkit::RunDoor(
      argc, argv, {"hello-door", "1.0", "Usage: hello-door NAME.CFG [LOCAL] [-N<node>] [STDIO]\n"},
      hello::HelloDoor);
}
