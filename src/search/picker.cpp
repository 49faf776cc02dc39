#include "search/picker.h"

#include <algorithm>

#include "eval/see.h"
#include "movegen/check_evasions.h"
#include "movegen/checks_and_material.h"
#include "movegen/legality.h"
#include "movegen/material_moves.h"
#include "movegen/quiet_moves.h"
#include "search/history.h"

namespace {

constexpr move_t with_score(move_t m, int score) {
    return (m & 0xffff) | static_cast<move_t>(score) << 16;
}

// Captures by victim alone (an en-passant capture's empty square, 15, above all); the
// promotions keep the generator's negative scores.
void score_captures(const position_t &pos, move_t *list, int cnt) {
    for (int i = 0; i < cnt; i++) {
        if (!move_promo(list[i])) list[i] = with_score(list[i], pos.board[move_to(list[i])]);
    }
}

// A killer or counter move is handed out when it is a pseudo-legal quiet move here.
int usable_list(const position_t &pos, move_t m, move_t *list) {
    if (!(m & MOVE_SQUARES) || !is_pseudo_legal_and_quiet(pos, m)) return 0;
    list[0] = m | QUIET_MARK;
    return 1;
}

int build_stage(const search_data_t *sd, move_picker_t &p, int ply, int under_promotions) {
    const position_t &pos = *sd->pos;
    const move_t(&killers)[2] = sd->killer_moves[ply];
    int cnt = 0;
    switch (p.stage) {
        case STAGE_EVASIONS:
            check_evasion_moves(pos, p.moves, &cnt, under_promotions);
            eval_all_moves(sd, p.moves, cnt);
            return cnt;
        case STAGE_CAPTURES:
            if (p.with_checks) {
                checks_and_material_moves(pos, p.moves, &cnt);
                eval_all_moves(sd, p.moves, cnt);
            } else {
                material_moves(pos, p.moves, &cnt, under_promotions);
                score_captures(pos, p.moves, cnt);
            }
            return cnt;
        case STAGE_KILLER_1: return usable_list(pos, killers[0], p.moves);
        case STAGE_KILLER_2: return usable_list(pos, killers[1], p.moves);
        case STAGE_COUNTER: {
            move_t c = counter_move(sd);
            if ((c & MOVE_SQUARES) == (killers[0] & MOVE_SQUARES) || (c & MOVE_SQUARES) == (killers[1] & MOVE_SQUARES))
                return 0;
            return usable_list(pos, c, p.moves);
        }
        case STAGE_QUIETS: {
            const move_t k0 = killers[0] & MOVE_SQUARES, k1 = killers[1] & MOVE_SQUARES,
                         c = counter_move(sd) & MOVE_SQUARES;
            int all;
            quiet_moves(pos, p.moves, &all);
            for (int i = 0; i < all; i++) {
                move_t m = p.moves[i] & MOVE_SQUARES;
                if (m == k0 || m == k1 || m == c) continue;
                p.moves[cnt++] = m | QUIET_MARK | history_score(sd, m) << 16;
            }
            return cnt;
        }
        case STAGE_BAD_CAPTURES:
            for (int i = 0; i < p.bad_cnt; i++) p.moves[i] = p.bad[i];
            return p.bad_cnt;
        default: return 0;
    }
}

}  // namespace

void eval_all_moves(const search_data_t *sd, move_t *list, int cnt) {
    const position_t &pos = *sd->pos;
    for (int i = 0; i < cnt; i++) {
        const move_t m = list[i];
        const int to = move_to(m), victim = pos.board[to], mover = pos.board[move_from(m)];
        if (victim != EMPTY) {
            list[i] = with_score(m, move_promo(m) ? 1 : victim * 32 + 16 - mover);
        } else if ((mover & 7) == PAWN && move_promo(m)) {
            list[i] = with_score(m, 1);
        } else if ((mover & 7) == PAWN && to == pos.ep_sq) {
            list[i] = with_score(m, 16 - mover);
        } else {
            list[i] = with_score(m, static_cast<int>(history_score(sd, m)) - 16384) | QUIET_MARK;
        }
    }
}

namespace {

// Closes every list: a word below every move word, so that the scan for the best word may read one
// place past the end.
constexpr move_t LIST_END = 0x80000000u;

// Builds the lists of the stages from the current one on until one has a move; false when
// the node has no more. Called when the current list is used up, or not built yet: a
// stage's list is built when its index is still 0.
[[gnu::noinline]] bool refill(const search_data_t *sd, move_picker_t &p, int ply, int under_promotions) {
    for (;;) {
        if (p.stage == STAGE_DONE) return false;
        if (p.idx == 0) {
            p.cnt = build_stage(sd, p, ply, under_promotions);
            p.moves[p.cnt] = LIST_END;
            if (p.cnt > 0) return true;
        }
        p.idx = p.cnt = 0;
        p.stage = p.save_bad && p.stage != STAGE_EVASIONS ? p.stage + 1 : STAGE_DONE;
    }
}

// Index of the largest word of list[from..to) compared as signed integers, to - from >= 2,
// list[to] holding LIST_END. Each word is scanned with its index in the low byte below it,
// so that the largest of these keys names the place of the largest word; two words of a
// list are never equal unless they are the same move word twice, which makes either place
// as good. The even and the odd places are scanned as two chains that do not wait for
// each other, each step a comparison and a conditional move.
inline int64_t scan_key(const move_t *list, int i) {
    return static_cast<int64_t>(static_cast<int32_t>(list[i])) * 256 + i;
}
int best_index(const move_t *list, int from, int to) {
    int64_t k0 = scan_key(list, from), k1 = scan_key(list, from + 1);
    for (int i = from + 2; i < to; i += 2) {
        k0 = std::max(k0, scan_key(list, i));
        k1 = std::max(k1, scan_key(list, i + 1));
    }
    return static_cast<int>(std::max(k0, k1) & 255);
}

}  // namespace

move_t next_move(const search_data_t *sd, move_picker_t &p, move_t hash_move, int ply, int under_promotions,
                 int in_list_order) {
    if ((hash_move & MOVE_SQUARES) && !p.tt_done) {
        p.tt_done = 1;
        return hash_move;
    }
    for (;;) {
        if (p.idx >= p.cnt && !refill(sd, p, ply, under_promotions)) return 0;
        if (p.cnt - p.idx > 1 && p.stage != STAGE_BAD_CAPTURES && !(in_list_order && p.stage == STAGE_QUIETS)) {
            const int best = best_index(p.moves, p.idx, p.cnt);
            const move_t t = p.moves[best];
            p.moves[best] = p.moves[p.idx];
            p.moves[p.idx] = t;
        }
        const move_t m = p.moves[p.idx++];
        if ((m & MOVE_SQUARES) == (hash_move & MOVE_SQUARES)) continue;
        if (p.stage == STAGE_CAPTURES) {
            int v = SEE(*sd->pos, m);
            if (v < 0) {
                if (p.save_bad) p.bad[p.bad_cnt++] = with_score(m, v);
                continue;
            }
        }
        return m;
    }
}
