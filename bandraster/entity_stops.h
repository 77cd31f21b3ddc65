#pragma once
// The stops of the entity modules (store, reader, evaluation, sampler). Each stop path first
// tells the installed stop hook what it is about to report; a hook that returns lets the
// system's stop go on (the fatal report, the error report or the plain stop, all ending the
// program), a hook that throws takes the stop over, so that a fuzz target can go on with the
// next input.
#include <initializer_list>
#include <string>
#include <string_view>

namespace bandraster {

using EntityStopHook = void (*)(const std::string& what);

// Installs hook (nullptr: none) and returns the previous one.
EntityStopHook set_entity_stop_hook(EntityStopHook hook);

// Tells the hook what is about to stop the program.
void notify_entity_stop(const std::string& what);

// The fatal report of the numerical modules (errfat): the line naming tag, the text with each
// '%' replaced by the next value, "Program terminated.", the plain stop.
[[noreturn]] void entity_fatal(std::string_view tag, std::string_view text,
                               std::initializer_list<int> values = {});

// The plain stop after the caller's own messages; what goes to the hook.
[[noreturn]] void entity_plain_stop(const std::string& what);

}  // namespace bandraster
