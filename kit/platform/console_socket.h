#pragma once
// The ends of the sysop console's socket: the messages of
// kit/codecs/console_protocol.h sent and received whole, without waiting.
#include <string>
#include <string_view>

#include "kit/codecs/console_protocol.h"

namespace doorkit {

// A datagram sent without waiting; false when the socket is full or gone
// (errno says which).
bool SendConsoleMessage(int fd, std::string_view message);
enum class Receipt { Message, Nothing, Closed };
// The next datagram without waiting: Nothing when none waits, Closed at the
// end of the connection or an error (a datagram too long counts as one).
// What the other end sent before it closed is read first.
Receipt ReceiveConsoleMessage(int fd, std::string& message);
// The user id of the process at the other end, -1 when it cannot be told.
long PeerUser(int fd);
// Connects to the socket at path without waiting (the descriptor stays
// non-blocking and close-on-exec); -1 with errno set on failure.
int ConnectConsoleSocket(const std::string& path);

}  // namespace doorkit
