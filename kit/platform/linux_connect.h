#pragma once
// The door's side of a BBS's socket mode: the BBS listens on a port, starts
// the door, and the door connects to it. Only the platform's own sources
// include this.
#include <string>

namespace doorkit {

// A connected TCP socket to host:port (a name or a numeric address; an IPv6
// address in brackets or bare), or -1 with the one-line reason in error.
// name gets the "host:port" that messages use. The connect waits at most
// timeoutMs, so a host that never answers cannot hold the BBS's node.
int ConnectToBbs(const std::string& host, int port, int timeoutMs, std::string& name,
                 std::string& error);

}  // namespace doorkit
