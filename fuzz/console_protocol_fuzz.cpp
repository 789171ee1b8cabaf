// The sysop console's messages as either end reads them, fed arbitrary
// bytes: a screen message is put on a screen whole or not at all, and
// nothing reads past a message's end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/codecs/console_protocol.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const doorkit::PcScreen& a, const doorkit::PcScreen& b) {
  return std::memcmp(a.RowData(1), b.RowData(1),
                     doorkit::kScreenRows * doorkit::kScreenCols * sizeof(doorkit::Cell)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace doorkit;
  const std::string message(reinterpret_cast<const char*>(data), size);
  PcScreen screen;
  screen.Put(1, 1, 'k', 0x07);
  const PcScreen before = screen;
  if (!ApplyScreen(message, screen)) Check(Same(screen, before));
  // What was put there reads back as the same message's changes.
  PcScreen shown = before;
  if (ApplyScreen(message, shown)) {
    PcScreen again = before;
    const std::string rebuilt = ScreenMessage({0, false}, shown, again, false);
    PcScreen replayed = before;
    Check(rebuilt.empty() || ApplyScreen(rebuilt, replayed).has_value());
    Check(Same(again, shown));
  }
  (void)HelloVersion(message);
  if (auto key = MessageKey(message))
    Check(key->size() == 1 || (key->size() == 2 && (*key)[0] == '\0'));
  (void)MessageAck(message);
  bool ran = false;
  std::string reason;
  (void)ReadShellDone(message, ran, reason);
  (void)WelcomeNode(message);
  (void)MessageText(message);
  if (auto status = ReadStatus(message)) Check(status->name.size() < size);
  (void)EndedCode(message);
  return 0;
}
