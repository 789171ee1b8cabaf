#include "setup/answers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "door_numbers.h"

namespace ws41cfg {
namespace {

struct TextCase {
  const char* typed;
  std::optional<std::string> taken;
};

TEST(TextAnswer, BlanksQuotesAndCommas) {
  const TextCase cases[] = {
      {"  My BBS  ", "My BBS"},
      {"", ""},
      {"   ", ""},
      {"\"My, BBS\"", "My, BBS"},
      {"  \"  kept blanks  \"  ", "  kept blanks  "},
      {"\"\"", ""},
      {"Joe's \"Best\" BBS", "Joe's \"Best\" BBS"},  // quotes inside are text
      {"C:\\BBS\\", "C:\\BBS\\"},
      {"My, BBS", std::nullopt},
      {"My BBS,", std::nullopt},  // even at the very end
      {",", std::nullopt},
      {"\"unclosed, quote", std::nullopt},
      {"\"closed\" then more", std::nullopt},
      {"\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ParseTextAnswer(c.typed), c.taken);
  }
}

struct NumberCase {
  const char* typed;
  std::optional<float> taken;
};

TEST(NumberAnswer, DecimalHexadecimalAndOctal) {
  const NumberCase cases[] = {
      {"2", 2.0f},
      {"  -2  ", -2.0f},
      {"", 0.0f},
      {"   ", 0.0f},
      {"+7", 7.0f},
      {"2.5", 2.5f},
      {".5", 0.5f},
      {"3.", 3.0f},
      {"1E3", 1000.0f},
      {"1.5e-1", 0.15f},
      {"2D2", 200.0f},
      {"1E+07", 1e7f},
      {"&H1F", 31.0f},
      {"&hff", 255.0f},
      {"&O17", 15.0f},
      {"&o0", 0.0f},
      {"1e-60", 0.0f},  // too small for single precision: 0
      {"abc", std::nullopt},
      {"1 2", std::nullopt},
      {"2x", std::nullopt},
      {"1,2", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1E", std::nullopt},
      {"E5", std::nullopt},
      {"&H", std::nullopt},
      {"&HG", std::nullopt},
      {"&O8", std::nullopt},
      {"&X1", std::nullopt},
      {"-&H1", std::nullopt},
      {"\"2\"", std::nullopt},
      {"1E39", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {"&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ParseNumberAnswer(c.typed), c.taken);
  }
}

struct FormatCase {
  float value;
  const char* line;
};

TEST(FormatNumber, BlankBeforeAndAfterMinusInPlaceOfTheFirst) {
  const FormatCase cases[] = {
      {2, " 2 "},          {-2, "-2 "},       {0, " 0 "},
      {-0.0f, " 0 "},      {2.5f, " 2.5 "},   {0.15f, " 0.15 "},
      {255, " 255 "},      {1e7f, " 1E+07 "}, {1234567, " 1234567 "},
      {-32768, "-32768 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FormatNumber(c.value), c.line);
  }
}

// What the set-up program writes is what the door reads: the door takes the
// decimal number at the start of the line and rounds halves to even.
TEST(FormatNumber, TheDoorReadsWhatIsWritten) {
  const struct {
    const char* typed;
    double doorReads;
  } cases[] = {
      {"2", 2},     {"-2", -2}, {"2.5", 2},   {"3.5", 4},    {"-2.5", -2},
      {"2.6", 3},   {".5", 0},  {"1.5", 2},   {"&H10", 16},  {"&O777", 511},
      {"1E7", 1e7}, {"", 0},    {"1e-60", 0}, {"99.49", 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto value = ParseNumberAnswer(c.typed);
    ASSERT_TRUE(value);
    EXPECT_EQ(DoorReadNumber(FormatNumber(*value)), c.doorReads);
  }
}

}  // namespace
}  // namespace ws41cfg
