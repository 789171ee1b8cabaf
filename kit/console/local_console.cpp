#include "kit/console/get_key.h"

namespace doorkit {

void ClearLocalScreen(Session& s) { s.pc.screen.ClearAll(); }

}  // namespace doorkit
