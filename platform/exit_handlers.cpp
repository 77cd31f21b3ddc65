#include "platform/exit_handlers.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

struct ExitRegistry {
  std::vector<ExitHandler> handlers;
  bool running = false;
};
ExitRegistry exit_registry;

void at_exit_trampoline() { run_exit_handlers(); }

}  // namespace

int register_exit_handler(ExitHandler handler) {
  ExitRegistry& r = exit_registry;
  if (handler == nullptr) return -1;
  for (ExitHandler h : r.handlers)
    if (h == handler) return 0;
  // Hooked again for every new handler: the last hook runs first at exit, before the
  // destructors of the statics that the handlers registered so far were built on.
  if (std::atexit(at_exit_trampoline) != 0) return -1;
  r.handlers.push_back(handler);
  return 0;
}

void run_exit_handlers() {
  ExitRegistry& r = exit_registry;
  if (r.running) return;
  r.running = true;
  while (!r.handlers.empty()) {
    ExitHandler h = r.handlers.back();
    r.handlers.pop_back();
    h();
  }
  r.running = false;
}

bool exit_handlers_running() { return exit_registry.running; }

void exit_program(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (exit_registry.running) std::_Exit(status);
  run_exit_handlers();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace platform
