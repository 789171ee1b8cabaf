#pragma once
// hello-door: greets the caller by name, asks one question and keeps the
// answer in HELLO.TXT in the door's directory.
#include <doorkit/doorkit.h>

#include <string>
#include <vector>

namespace hello {

// Where the last caller's answer is kept.
inline constexpr const char* kAnswerFile = "HELLO.TXT";

// The whole door: main hands it to RunDoor, the test runs it over the fakes.
void HelloDoor(doorkit::Session& s, const std::vector<std::string>& words);

}  // namespace hello
