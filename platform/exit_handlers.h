#pragma once
// One registry of exit handlers for the whole process. Handlers run in reverse order of
// registration on every orderly exit path: a return from main, exit_program(), and the stops
// of the console. A handler runs once; an exit requested while the handlers run ends the
// process at once.

namespace platform {

using ExitHandler = void (*)();

// Adds a handler. The same handler may be registered once only; a second registration is
// ignored. Returns 0, or -1 when the registry is full.
int register_exit_handler(ExitHandler handler);

// Runs the handlers registered so far (last first) and empties the registry.
void run_exit_handlers();

// True while run_exit_handlers() is at work.
bool exit_handlers_running();

// Orderly end: flushes the console, runs the handlers and ends the process with status.
// Called from inside a handler it ends the process at once with that status.
[[noreturn]] void exit_program(int status);

}  // namespace platform
