/*
 * Keeps one settings object for the process; reset assigns in place, so references already handed
 * out stay valid.
 */
#include "zlevel/operation_settings.h"

namespace zlevel {
namespace {

OperationSettings run_settings;

}  // namespace

OperationSettings& operation_settings() { return run_settings; }

void reset_operation_settings() { run_settings = OperationSettings{}; }

}  // namespace zlevel
