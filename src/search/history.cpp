/*
 * Turns cut-offs into move-ordering data: both update functions pass the cutting move to reward
 * and failed quiet moves to the bad history, with a bonus of depth squared. The tables are indexed
 * by the piece on the move's origin square, so sd->pos must be the position before the move is
 * made.
 */
#include "search/history.h"

#include "movegen/move_list.h"
#include "search/picker.h"
#include "search/tt.h"

namespace {

void add_bonus(search_data_t *sd, uint32_t (&table)[16][64], move_t m, uint32_t bonus) {
    uint32_t &counter = table[sd->pos->board[move_from(m)]][move_to(m)];
    counter += bonus;
    if (counter <= 16383) return;
    // Both tables are halved together so that the ratio history_score takes from them stays about
    // the same: 16380 plus a bonus of 25 gives 16405, stored as 8202.
    for (auto &row : sd->history)
        for (uint32_t &v : row) v >>= 1;
    for (auto &row : sd->bad_history)
        for (uint32_t &v : row) v >>= 1;
}

// Killer slots, counter move and history of a move that caused a cut-off.
void reward(search_data_t *sd, move_t m, int ply, int d) {
    move_t(&killers)[2] = sd->killer_moves[ply];
    // Keeps the two slots different: a repeated first killer changes nothing, and a repeated
    // second one swaps places with the first.
    if ((m & MOVE_SQUARES) != (killers[0] & MOVE_SQUARES)) {
        killers[1] = killers[0];
        killers[0] = m;
    }
    set_counter_move(sd, m);
    add_to_history(sd, m, static_cast<uint32_t>(d * d));
}

}  // namespace

void add_to_history(search_data_t *sd, move_t m, uint32_t bonus) {
    add_bonus(sd, sd->history, m, bonus);
}

void add_to_bad_history(search_data_t *sd, move_t m, uint32_t bonus) {
    add_bonus(sd, sd->bad_history, m, bonus);
}

void set_counter_move(search_data_t *sd, move_t m) {
    const position_t &p = *sd->pos;
    if ((p.move & MOVE_SQUARES) == 0) return;
    // The last move is already on the board, so its piece is read from the destination square.
    int t = move_to(p.move);
    sd->counter_moves[p.board[t]][t] = m;
}

move_t counter_move(const search_data_t *sd) {
    const position_t &p = *sd->pos;
    if ((p.move & MOVE_SQUARES) == 0) return 0;
    int t = move_to(p.move);
    return sd->counter_moves[p.board[t]][t];
}

void update_quiet_cutoff(search_data_t *sd, const move_picker_t &picker, move_t m, move_t hash_move, int ply, int d) {
    if (!(m & QUIET_MARK)) return;
    reward(sd, m, ply, d);
    const uint32_t bonus = static_cast<uint32_t>(d * d);
    if ((hash_move & MOVE_SQUARES) && (hash_move & MOVE_SQUARES) != (m & MOVE_SQUARES) && (hash_move & QUIET_MARK))
        add_to_bad_history(sd, hash_move, bonus);
    // idx already stands past m, so m itself has to be skipped; the hash move is skipped because
    // it got its penalty above. When m is the hash move, no list is built yet and the loop does
    // not run.
    for (int i = 0; i < picker.idx; i++) {
        move_t w = picker.moves[i];
        if ((w & MOVE_SQUARES) == (m & MOVE_SQUARES) || (w & MOVE_SQUARES) == (hash_move & MOVE_SQUARES)) continue;
        add_to_bad_history(sd, w, bonus);
    }
}

void update_hash_cutoff(search_data_t *sd, move_t m, int bound, int ply, int d) {
    if (!(m & QUIET_MARK)) return;
    if (bound == BOUND_LOWER)
        reward(sd, m, ply, d);
    else if (bound == BOUND_UPPER)
        add_to_bad_history(sd, m, static_cast<uint32_t>(d * d));
}
