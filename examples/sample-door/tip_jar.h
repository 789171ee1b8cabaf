#pragma once
// The tip jar: greets the caller, takes a word for the sysop and lets the
// caller tip the sysop a few minutes of the day's time. The minutes left go
// back to the BBS in the drop file.
#include <doorkit/doorkit.h>

#include <string>
#include <vector>

namespace tipjar {

// Where the words for the sysop are kept, in the door's directory.
inline constexpr const char* kWordsFile = "TIPJAR.TXT";

// The whole door: main hands it to RunDoor for a real call, and the test
// runs it over the kit's fakes.
void TipJar(doorkit::Session& s, const std::vector<std::string>& words);

}  // namespace tipjar
