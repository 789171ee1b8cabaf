#include "door/inert_text.h"

#include <gtest/gtest.h>

namespace ws41 {
namespace {

TEST(InertText, OrdinaryTextComesThroughUnchanged) {
  const char* kept[] = {
      "mail me at joe@example.com, or not",
      "me @ home, @ work and @",
      "@ the start and at the end @",
      "a@b.com and c@d.com",
      "pipes |09 and |15 stay, as does Mixed Case",
      "\x80\x94\xe1\xfe bytes above 127 and \xff",
      "50% off @X, @XG1, @X0 and x0F",
      "@@ two at signs",
      "",
  };
  for (const char* text : kept) {
    SCOPED_TRACE(text);
    EXPECT_EQ(InertText(text), text);
  }
}

TEST(InertText, CodesAndControlBytesAreRemoved) {
  struct Case {
    const char* name;
    std::string typed;
    const char* inert;
  } cases[] = {
      {"hang-up macro", "bye@HANGUP@ now", "bye now"},
      {"program start", "@EXEC:game@", ""},
      {"wildcat colour", "@0F@white", "white"},
      {"pcboard colour in either case", "@X1Fblue@x4eyellow", "blueyellow"},
      {"words that are codes wherever they stand", "foo@bar@baz", "foobaz"},
      {"escape and ansi", "\x1b[2Jred\x1b[31m", "[2Jred[31m"},
      {"bytes 0-31 and 127", std::string("a\0b\x01\x07\x0c\r\n\x16\x19\x1a\x1f\x7fz", 15), "abz"},
      {"code formed when an inner one goes", "@@HANGUP@X@", ""},
      {"code formed when a control byte goes",
       "@HANG\x07UP@ @X0\x01"
       "F!",
       " !"},
      {"pcboard code formed when a wildcat one goes", "@@0F@X1F", ""},
      {"what is left holds no code", "@@@HANGUP@X@X@Y", "@@XY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InertText(c.typed), c.inert);
  }
}

}  // namespace
}  // namespace ws41
