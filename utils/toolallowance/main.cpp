// toolallowance: takes the allowance of $TMP/surep.tmp off the current operation's tool.
#include "platform/exit_handlers.h"
#include "utils/toolallowance/tool_allowance.h"

int main() { platform::exit_program(toolallowance::modifpar()); }
