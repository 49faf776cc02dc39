// "marlet datagen ...": self-play games at a fixed node count per move, whose quiet positions
// are written with the search's score and the game's result as training data for an
// evaluation network (the record of uci/datagen_record.h).
//
//   marlet datagen [out DIR] [positions N] [threads N] [nodes N] [seed N] [hash MB]
//                  [plies N] [chess960 PERCENT] [syzygy PATH] [net internal|FILE]
//                  [report SECONDS]
//
// With net, the games are searched with that evaluation network (the embedded one, or a
// net file) instead of the designed evaluation.
// Each of the threads workers is a process of its own (on systems without fork they run
// one after the other) writing DIR/seed<seed>-<worker>.bin, until its share of positions is
// there. Game k of worker w is a function of (seed, w, k) and the options alone: the table
// is cleared and the search's tables are fresh for every game, and one thread searches.
// A file is appended to game by game, so a stopped run resumes where it stopped (a game
// cut off in the middle is dropped) and ends with the same files as one that never stopped.
#pragma once

// Runs the command of the words after "datagen"; the process's exit code.
int datagen_command(int argc, char **argv);
