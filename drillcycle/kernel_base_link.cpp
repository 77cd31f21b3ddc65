#include "drillcycle/kernel_base_link.h"

namespace drillcycle {

// The windowed base copy is not linked in yet: every base drop finds an empty window.
void window_base(float, float, float, float, float, float) {}

}  // namespace drillcycle
