// The Debug Log File option: a file that receives every line the engine takes in and every
// line it prints, each with the time, for a front end's user to send with a bug report.
#pragma once

// Opens the log at the path (appending to a file that exists), or closes it for an empty
// value or "<empty>". A path that cannot be opened is named in an info string line, and
// leaves no log.
void set_debug_log_file(const char *value);

// Writes a line the engine takes in (as the command loop or a running search takes it,
// line feed kept or not) to the log, when one is open.
void debug_log_input(const char *line);
