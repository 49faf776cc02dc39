// What a Syzygy table file's header says of its pieces, checked against the file's name
// before the probing library reads the file: the library trusts the header, and a table
// whose pieces are not those of its name stops the program inside the library at its first
// probe. And which materials a probe of a position can reach, so that a table left out for
// its header is never reached through another one.
#pragma once

#include <cstddef>
#include <string>

#include "board/types.h"

// Men by colour (the name's first side, then its second) and piece type, pawn to king.
struct tb_material_t {
    int count[2][6];
};

// The material of a table name such as "KRPvKB".
tb_material_t tb_material_of_name(const std::string &name);
// The material of a position, white first.
tb_material_t tb_material_of_position(const position_t &pos);

// The bytes of a table's header that describe its pieces: at most this many are read.
constexpr size_t TB_HEADER_BYTES = 64;

// Whether the header (the file's first bytes, size of them) describes the pieces of the
// named table in every one of its parts: the same men, pawns first where the table leads
// with pawns, and orders inside their range.
bool tb_header_matches(const unsigned char *head, size_t size, const std::string &name, bool wdl);

// Whether a probe of a position of material `from` can reach a table of material `to`, in
// either colouring: captures take men away and promotions turn pawns into pieces.
bool tb_material_reaches(const tb_material_t &from, const tb_material_t &to);
