#include <cstdio>

#include "board/bitboard.h"
#include "eval/pawn_hash.h"
#include "eval/pst.h"
#include "uci/print.h"
#include "uci/uci.h"

int main() {
    // Every constant table is filled here, in this order, before any input is read.
    init_bitboard_tables();
    if (!alloc_pawn_hash()) {
        print("info string cannot allocate the pawn hash table, exiting\n");
        return 1;
    }
    init_pst();
    uci();
    return 0;
}
