// The 960 starting positions of Chess960, by their standard numbers 0-959.
#pragma once

// The first rank of start n (0 <= n < 960), White's pieces from the a- to the h-file, as
// upper-case letters, into text of at least 9 bytes. Start 518 is the standard RNBQKBNR.
void chess960_back_rank(int n, char *text);

// The whole start as a FEN with Shredder castling rights ("... w HAha -"), into text of at
// least 64 bytes.
void chess960_start_fen(int n, char *text);
