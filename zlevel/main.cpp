// zlevel: the Z-level tool path of the current operation, from the levels of contours of the
// level stream into the tool's toolpath file.
#include "zlevel/zlevel_run.h"

int main() { return zlevel::run_zlevel(); }
