#pragma once
// The message store "LastMsg.WS4": the earlier message that the bulletin
// screens show under "Awhile back, ...", as eight items: author, then seven
// lines.
#include <string>
#include <string_view>

#include "door/screens.h"

namespace ws41 {

// What one save leaves for the next: its author and its seven lines, which
// the next save shows as EarlierAuthor and EarlierLines.
struct StoredMessage {
  std::string Author;
  TypedLines Lines;
};

// The store's eight items. Items end at a comma or a line end; blanks around
// an item are dropped; an item that begins with a double quote runs to the
// next one (or the line end) and keeps its commas and blanks. Items the
// content does not hold are empty.
StoredMessage ParseStore(std::string_view content);

// The store's content for message, one item a line, each line ended by CR LF.
// An item that holds a comma, begins with a double quote or has blanks at
// either end is written in double quotes, with each double quote in it made a
// single quote, since the store cannot carry one inside quotes. Items must
// hold no line end.
std::string FormatStore(const StoredMessage& message);

}  // namespace ws41
