"""The self-play data of `marlet datagen`: 32-byte records, read through numpy memmaps.

A record (little-endian):
  u64 occupancy   bit s set where a piece stands, a1 = 0 ... h8 = 63
  u8  pieces[16]  the pieces of the occupied squares in rising square order, two to a byte
                  (the first in the low nibble): colour * 6 + type (white 0, black 1;
                  pawn 0, knight 1, bishop 2, rook 3, queen 4, king 5)
  i16 score       the search's score, centipawns, from the side to move's view
  u8  result      the game's result from White's view: 0 Black won, 1 draw, 2 White won
  u8  flags       bit 0 Black to move, bit 1 the last position kept of its game
  u32 game        the game's number in its file
"""
import glob
import os

import numpy as np

RECORD = np.dtype([('occ', '<u8'), ('pieces', 'u1', 16), ('score', '<i2'), ('result', 'u1'),
                   ('flags', 'u1'), ('game', '<u4')])
assert RECORD.itemsize == 32

INPUTS = 768
PIECE_LETTERS = 'PNBRQKpnbrqk'


def open_files(paths):
    """The record arrays (memmaps) of the .bin files of the given files and folders, in name order."""
    files = []
    for p in paths:
        files += sorted(glob.glob(os.path.join(p, '*.bin'))) if os.path.isdir(p) else [p]
    arrays = []
    for f in files:
        n = os.path.getsize(f) // RECORD.itemsize
        if n:
            arrays.append(np.memmap(f, dtype=RECORD, mode='r', shape=(n,)))
    return arrays


def board_codes(records):
    """(B, 64) int8: the piece code (colour * 6 + type) on each square, -1 where empty."""
    occ = records['occ'].astype(np.uint64)
    bits = ((occ[:, None] >> np.arange(64, dtype=np.uint64)) & np.uint64(1)).astype(bool)
    p = records['pieces']
    nibbles = np.empty((len(records), 32), dtype=np.int8)
    nibbles[:, 0::2] = p & 15
    nibbles[:, 1::2] = p >> 4
    rank = np.cumsum(bits, axis=1) - 1
    codes = np.take_along_axis(nibbles, np.clip(rank, 0, 31), axis=1)
    return np.where(bits, codes, -1).astype(np.int8)


def features(codes, black_to_move):
    """The active features of both views of each of the B samples, as bags of an
    embedding-bag sum: (indexes, offsets), bag i the side to move's view of sample i and bag
    B + i the other side's. Feature = (colour == view ? 0 : 384) + type * 64 + square, the
    square mirrored by ranks (s ^ 56) in Black's view."""
    n = len(codes)
    rows, squares = np.nonzero(codes >= 0)
    c = codes[rows, squares].astype(np.int64)
    colour, kind = c // 6, c % 6
    white = colour * 384 + kind * 64 + squares
    black = (1 - colour) * 384 + kind * 64 + (squares ^ 56)
    stm = black_to_move[rows]
    indexes = np.concatenate([np.where(stm, black, white), np.where(stm, white, black)])
    counts = np.bincount(rows, minlength=n)
    offsets = np.zeros(2 * n, dtype=np.int64)
    offsets[1:] = np.cumsum(np.concatenate([counts, counts]))[:-1]
    return indexes, offsets


def parse_fen(fen):
    """(B=1) codes and side of a FEN's first two fields."""
    fields = fen.split()
    codes = np.full((1, 64), -1, dtype=np.int8)
    rank, file = 7, 0
    for ch in fields[0]:
        if ch == '/':
            rank, file = rank - 1, 0
        elif ch.isdigit():
            file += int(ch)
        else:
            codes[0, rank * 8 + file] = PIECE_LETTERS.index(ch)
            file += 1
    black = len(fields) > 1 and fields[1] == 'b'
    return codes, np.array([black])
