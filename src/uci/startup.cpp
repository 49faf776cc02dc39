/*
 * A failed pawn hash allocation leaves the piece-square and late-move-reduction tables unfilled.
 */
#include "uci/startup.h"

#include "board/bitboard.h"
#include "eval/pawn_hash.h"
#include "eval/pst.h"
#include "search/pvs.h"

bool init_tables() {
    init_bitboard_tables();
    if (!alloc_pawn_hash()) return false;
    init_pst();
    init_lmr();
    return true;
}
