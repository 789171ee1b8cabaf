#include "kit/terminal/call_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/terminal/session.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;

// A line is one line of text whatever the caller calls himself and whatever
// a message brings: no control byte reaches the sysop's terminal or the
// journal, and a code page 437 name reads as its glyphs.
TEST(CallLogLine, OneLineOfTextWhateverTheCallerIsCalled) {
  struct Case {
    const char* name;
    std::string caller, event, line;
  } const cases[] = {
      {"plain", "John Doe", "end: normal", "node 1 John Doe: end: normal"},
      {"no caller yet", "", "end: start-up failed: No config file specified...",
       "node 1 -: end: start-up failed: No config file specified..."},
      {"an escape in the name", "Evil\x1b[2J", "start", "node 1 Evil\u2190[2J: start"},
      {"code page 437 letters", "J\x94rg", "start", "node 1 J\u00f6rg: start"},
      {"a message of two lines", "John", "error: one\ntwo\r", "node 1 John: error: one two "},
      {"a path in UTF-8 stays", "John", "start: /srv/b\xc3\xa4r/DOOR.SYS",
       "node 1 John: start: /srv/b\xc3\xa4r/DOOR.SYS"},
  };
  for (const auto& c : cases) EXPECT_EQ(CallLogLine(1, c.caller, c.event), c.line) << c.name;
}

// A sink that fails from its second line on.
class FailingSink : public LogSink {
 public:
  explicit FailingSink(std::vector<std::string>& lines) : lines_(lines) {}
  bool Write(std::string_view line, std::string& error) override {
    if (lines_.size() >= 1) {
      error = "ws41.log: No space left on device " + std::to_string(lines_.size());
      lines_.emplace_back("(lost)");
      return false;
    }
    lines_.emplace_back(line);
    return true;
  }

 private:
  std::vector<std::string>& lines_;
};

// A line that cannot be written costs the call nothing: the next one is
// tried as ever, and the first reason is what the end names.
TEST(LogEvent, AFailedLineKeepsTheFirstReasonAndTheCallGoesOn) {
  Call call;
  std::vector<std::string> lines;
  call.s.log.open = [&](LogTarget) { return std::make_unique<FailingSink>(lines); };
  call.s.info.NodeNumber = 2;
  call.s.info.UserName = "Kim";
  OpenCallLog(call.s, LogTarget::File);
  for (const char* event : {"start", "chat", "end: normal"}) LogEvent(call.s, event);
  EXPECT_EQ(lines, (std::vector<std::string>{"node 2 Kim: start", "(lost)", "(lost)"}));
  EXPECT_EQ(call.s.log.failure, "ws41.log: No space left on device 1");

  OpenCallLog(call.s, LogTarget::Off);
  LogEvent(call.s, "not logged");
  EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
}  // namespace doorkit
