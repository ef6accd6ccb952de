// Natively no window exists: the tests deliver the events.
#include "platform/system_events.h"

namespace quelvar::platform::system_events_detail {

bool windowNeeded(Loop&) { return false; }
void windowReleased() {}

}  // namespace quelvar::platform::system_events_detail
