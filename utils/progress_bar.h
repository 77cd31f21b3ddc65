#pragma once
// The console progress bar: 30 stars under a scale line, drawn on standard output. Called from
// fixed-field code, so the counts come by reference.

namespace utils {

// Draws or extends the bar for done out of total. done 0 starts a bar (the scale line); the
// bar ends, with two line feeds, when it reaches 30 stars. A call that would show no more stars
// than are drawn prints nothing.
void show_progress(const int& total, const int& done);

// A carriage return, then a flush.
void progress_cr();

// Clears the console.
void clear_console();

// The stars drawn on the current bar (0 between bars); for tests.
int progress_drawn();

// Forgets the current bar, as at program start; for tests.
void reset_progress();

}  // namespace utils
