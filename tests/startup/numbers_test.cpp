#include "kit/startup/numbers.h"

#include <gtest/gtest.h>

namespace doorkit {
namespace {

struct NumberCase {
  const char* text;
  double value;
};

TEST(ReadNumber, TakesTheDecimalNumberAtTheStart) {
  const NumberCase cases[] = {
      {" 2 ", 2}, {"-2 ", -2}, {"12abc", 12}, {"", 0},          {"abc", 0}, {"   7", 7},
      {"2.5", 2}, {"3.5", 4},  {"-2.5", -2},  {"1.5E1", 15},    {"1E", 1},  {".5", 0},
      {"+4", 4},  {"- 4", 0},  {"1,5", 1},    {"99999", 99999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadNumber(c.text), c.value);
  }
}

TEST(ReadNumber, HoldsValuesBeyondTheFieldAtItsEnds) {
  EXPECT_EQ(ReadInt16("40000"), 32767);
  EXPECT_EQ(ReadInt16("-40000"), -32768);
  EXPECT_EQ(ReadInt32("40000"), 40000);
  EXPECT_EQ(ReadInt32("1E30"), 2147483647);
  EXPECT_TRUE(IsInt16Number(" 32767 "));
  EXPECT_FALSE(IsInt16Number("32768"));
  EXPECT_FALSE(IsInt16Number("x"));
}

}  // namespace
}  // namespace doorkit
