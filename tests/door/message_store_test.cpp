#include "door/message_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace ws41 {
namespace {

std::vector<std::string> Items(const StoredMessage& m) {
  std::vector<std::string> items{m.Author};
  items.insert(items.end(), m.Lines.begin(), m.Lines.end());
  return items;
}

using V = std::vector<std::string>;

TEST(ParseStore, ReadsEightItemsAcrossLines) {
  struct Case {
    const char* name;
    std::string content;
    V items;
  } cases[] = {
      {"one value a line",
       "Ann\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n",
       {"Ann", "1", "2", "3", "4", "5", "6", "7"}},
      {"a comma in line 2 splits it; the last line is not read",
       "Ann\r\nhi, there\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n",
       {"Ann", "hi", "there", "2", "3", "4", "5", "6"}},
      {"a quoted item keeps commas and blanks",
       "\" Ann, Bob \"\r\n\"a,b\" ,c\r\n2\r\n3\r\n4\r\n5\r\n6\r\n",
       {" Ann, Bob ", "a,b", "c", "2", "3", "4", "5", "6"}},
      {"blanks around an item are dropped",
       "  Ann  \r\n  a b  ,  c  \r\n",
       {"Ann", "a b", "c", "", "", "", "", ""}},
      {"empty lines and a comma at the end give empty items",
       "Ann\r\n\r\nx,\r\ny\r\n",
       {"Ann", "", "x", "", "y", "", "", ""}},
      {"a quote inside an item is text",
       "say \"hi\"\r\n",
       {"say \"hi\"", "", "", "", "", "", "", ""}},
      {"an open quote runs to the line end",
       "\"a, b\r\nc\r\n",
       {"a, b", "c", "", "", "", "", "", ""}},
      {"text after a closing quote is dropped", "\"a\"b,c\r\n", {"a", "c", "", "", "", "", "", ""}},
      {"lines ended by a bare LF", "Ann\n1\n2\n", {"Ann", "1", "2", "", "", "", "", ""}},
      {"empty store", "", {"", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Items(ParseStore(c.content)), c.items);
  }
}

TEST(FormatStore, QuotesOnlyWhatNeedsItAndReadsBackAsStored) {
  StoredMessage m{"Joe, the Sysop",
                  {"plain line", "", " lead", "trail ", "\"quoted\" start", "say \"hi\", twice",
                   "a \"quote\" inside"}};
  std::string content = FormatStore(m);
  EXPECT_EQ(content,
            "\"Joe, the Sysop\"\r\nplain line\r\n\r\n\" lead\"\r\n\"trail \"\r\n"
            "\"'quoted' start\"\r\n\"say 'hi', twice\"\r\na \"quote\" inside\r\n");
  V stored{"Joe, the Sysop",  "plain line",        "", " lead", "trail ", "'quoted' start",
           "say 'hi', twice", "a \"quote\" inside"};
  EXPECT_EQ(Items(ParseStore(content)), stored);
}

}  // namespace
}  // namespace ws41
