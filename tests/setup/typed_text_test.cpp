#include "setup/typed_text.h"

#include <gtest/gtest.h>

namespace ws41cfg {
namespace {

TEST(TypedAtTerminal, Utf8BecomesCodePage437) {
  const struct {
    const char* name;
    std::string typed, kept;
  } cases[] = {
      {"plain", "My BBS", "My BBS"},
      {"first of the table", "Ça",
       "\x80"
       "a"},
      {"accent", "Café", "Caf\x82"},
      {"box drawing", "░█", "\xB0\xDB"},
      {"last of the table", "\u00a0", "\xFF"},
      {"no code page 437 byte", "5 €", "5 ?"},
      {"not UTF-8 kept", "\x82\xFF", "\x82\xFF"},
      {"cut-off sequence kept", "\xC3", "\xC3"},
      {"arrow keys left out", "ab\x1b[Dc\x1bOA", "abc"},
      {"lone Esc at the end", "ab\x1b", "ab"},
      {"controls left out", "a\tb\x01\x7f", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TypedAtTerminal(c.typed), c.kept);
  }
}

}  // namespace
}  // namespace ws41cfg
