// Any line the sysop might type, through the set-up program's answer rules:
// nothing crashes, an accepted number is written so that it reads back as
// itself, and the door reads the written line as that number rounded (as
// far as its 16-bit fields go).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "setup/answers.h"
#include "setup/typed_text.h"
#include "tests/setup/door_numbers.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The door keeps these numbers in 16 bits, a value beyond them at its end.
double Held16(double value) { return std::fmin(std::fmax(value, -32768.0), 32767.0); }

void Number(std::string_view line) {
  auto value = ws41cfg::ParseNumberAnswer(line);
  if (!value) return;
  Check(std::isfinite(*value));
  std::string written = ws41cfg::FormatNumber(*value);
  Check(written.size() >= 3 && (written.front() == ' ' || written.front() == '-') &&
        written.back() == ' ');
  auto again = ws41cfg::ParseNumberAnswer(written);
  Check(again && *again == *value);
  Check(Held16(ws41cfg::DoorReadNumber(written)) == Held16(std::nearbyint(*value)));
}

void Text(std::string_view line) {
  auto text = ws41cfg::ParseTextAnswer(line);
  if (text) Check(text->size() <= line.size());
  for (unsigned char c : ws41cfg::TypedAtTerminal(line)) Check(c >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  Number(line);
  Text(line);
  return 0;
}
