#!/usr/bin/env python3
"""Prints the 960 start positions of Chess960 as EPD lines with Shredder-FEN castling
letters, by their standard numbers 0 to 959 (518 is the standard start position); the
book bench/chess960_starts.epd is its output. With numbers as arguments, prints those.
    usage: tools/chess960_starts.py [N ...]
"""
import sys


def start_position(n):
    """The back rank of number n: light bishop, dark bishop, queen, the knights, then
    rook, king and rook on the three squares left."""
    rank = [None] * 8
    rank[(n % 4) * 2 + 1] = "B"
    n //= 4
    rank[(n % 4) * 2] = "B"
    n //= 4
    free = [i for i in range(8) if rank[i] is None]
    rank[free[n % 6]] = "Q"
    n //= 6
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    free = [i for i in range(8) if rank[i] is None]
    for k in knights:
        rank[free[k]] = "N"
    free = [i for i in range(8) if rank[i] is None]
    for square, piece in zip(free, "RKR"):
        rank[square] = piece
    row = "".join(rank)
    files = "abcdefgh"
    rights = files[free[2]].upper() + files[free[0]].upper() + files[free[2]] + files[free[0]]
    return f"{row.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{row} w {rights} -"


if __name__ == "__main__":
    for n in map(int, sys.argv[1:]) if len(sys.argv) > 1 else range(960):
        print(start_position(n))
