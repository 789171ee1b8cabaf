#pragma once
#include "kit/terminal/session.h"

namespace doorkit {

/// Rows 24 and 25 of the local screen: who is in the door and on what terms.
void DrawStatusLine(Session& s);

}  // namespace doorkit
