/*
 * Evaluates positions with the net in force, keeping a pair of accumulators per ply for each
 * search thread. An evaluation looks back through the thread's stack for the nearest valid ply,
 * replays the moves after it and runs the output layer on the current ply. An entry counts as
 * valid when both its position key and its net generation match, so one left by another line or an
 * earlier net is recomputed. Stacks are sized by nnue_reserve for the current net before the
 * threads start.
 */
#include "eval/nnue.h"

#include <algorithm>
#include <new>
#include <vector>

#include "board/bitboard.h"
#include "board/castling.h"
#include "eval/nnue_kernels.h"

bool nnue_option = false;
nnue_net_t nnue_net;
uint32_t nnue_generation = 0;

namespace {

// One search thread's accumulators by ply, each with the key of the position and the
// generation of the net it was computed for.
struct acc_stack_t {
    std::vector<int16_t> values;
    uint64_t keys[MAX_PLY];
    uint32_t generations[MAX_PLY];
};
std::vector<acc_stack_t> stacks;

const int16_t *row(int feature) {
    return nnue_net.ft_weights.data() + static_cast<size_t>(feature) * nnue_net.hidden;
}

// The men a move takes off and puts on: at most two of each.
struct change_t {
    // push does not check for room and counts up from n, so a change_t must start zeroed.
    int code[2], sq[2], n;
    void push(int c, int s) {
        code[n] = c;
        sq[n] = s;
        n++;
    }
};

void move_changes(const position_t &p, move_t m, change_t &off, change_t &on) {
    const int s = p.side, from = move_from(m), to = move_to(m);
    const int piece = p.board[from], captured = p.board[to], t = piece & 7;
    if (captured != EMPTY && (captured >> 3) == s) {
        // Chess960 castling: the king takes its own rook.
        const int right = castling_right_of(s, to);
        off.push(piece, from);
        off.push(captured, to);
        on.push(piece, castled_king_square(right));
        on.push(captured, castled_rook_square(right));
        return;
    }
    off.push(piece, from);
    if (captured != EMPTY) off.push(captured, to);
    const int promo = move_promo(m), d = to - from;
    // Castling as a two-square king step: e1 to g1 is 60 to 62, and the rook lands on (60 + 62) /
    // 2 = 61, f1.
    if (t == KING && (d == 2 || d == -2)) {
        const int rook = s * 8 + ROOK;
        off.push(rook, castling_rook_square(from, to));
        on.push(rook, (from + to) / 2);
        on.push(piece, to);
    } else if (t == PAWN && promo) {
        on.push(s * 8 + promo, to);
    } else if (t == PAWN && captured == EMPTY && d != 8 && d != -8 && d != 16 && d != -16) {
        // The pawn left its file without a capture on the target square. Flipping bit 3 gives the
        // square behind it: for e5 to d6, 19 ^ 8 = 27, which is d5.
        off.push((s ^ 1) * 8 + PAWN, to ^ 8);  // en passant
        on.push(piece, to);
    } else {
        on.push(piece, to);
    }
}

// Clamps in 64 bits before narrowing to int. With qa 255, qb 64 and scale 400, a raw of 8160 gives
// 8160 * 400 / 16320 = 200.
int scaled(int64_t raw) {
    const int64_t e = raw * nnue_net.scale / (static_cast<int64_t>(nnue_net.qa) * nnue_net.qb);
    return static_cast<int>(std::clamp<int64_t>(e, -NNUE_EVAL_LIMIT, NNUE_EVAL_LIMIT));
}

}  // namespace

// Starts each view from the bias and adds one weight row per man, writing the result over its own
// source.
void nnue_refresh(const position_t &pos, int16_t *acc) {
    const uint32_t h = nnue_net.hidden;
    for (int p = WHITE; p <= BLACK; p++) {
        int16_t *a = acc + p * h;
        std::copy(nnue_net.ft_bias.begin(), nnue_net.ft_bias.end(), a);
        for (bitboard_t b = pos.occ[WHITE] | pos.occ[BLACK]; b;) {
            const int sq = pop_lsb(b);
            const int16_t *r = row(nnue_feature(p, pos.board[sq], sq));
            nnue_kernels::update(a, a, &r, 1, nullptr, 0, h);
        }
    }
}

void nnue_update(const position_t &parent, const position_t &child, const int16_t *parent_acc, int16_t *child_acc) {
    const uint32_t h = nnue_net.hidden;
    change_t off{}, on{};
    // With no move both lists stay empty and the kernel just copies the parent's values; the views
    // are ordered by colour, so a change of turn alters nothing.
    if (child.move) move_changes(parent, child.move, off, on);
    for (int p = WHITE; p <= BLACK; p++) {
        const int16_t *add[2], *sub[2];
        for (int i = 0; i < on.n; i++) add[i] = row(nnue_feature(p, on.code[i], on.sq[i]));
        for (int i = 0; i < off.n; i++) sub[i] = row(nnue_feature(p, off.code[i], off.sq[i]));
        nnue_kernels::update(child_acc + p * h, parent_acc + p * h, add, on.n, sub, off.n, h);
    }
}

nnue_output_t nnue_output(const int16_t *acc, int side) {
    const uint32_t h = nnue_net.hidden;
    const int16_t *us = acc + side * h, *them = acc + (side ^ 1) * h, *w = nnue_net.out_weights.data();
    const int qa = nnue_net.qa;
    int64_t raw;
    if (nnue_net.activation == NNUE_CRELU) {
        raw = static_cast<int32_t>(nnue_kernels::output_sum<0>(us, w, h, qa) +
                                   nnue_kernels::output_sum<0>(them, w + h, h, qa));
    } else {
        // Squaring leaves an extra factor of qa, divided out before the bias is added: activation
        // 255 with weight 64 gives 255 * 64 * 255 / 255 = 16320.
        raw = static_cast<int32_t>(nnue_kernels::output_sum<1>(us, w, h, qa) +
                                   nnue_kernels::output_sum<1>(them, w + h, h, qa)) /
              qa;
    }
    raw += nnue_net.out_bias;
    return {raw, scaled(raw)};
}

nnue_output_t nnue_fresh(const position_t &pos) {
    int16_t acc[2 * NNUE_MAX_HIDDEN];
    nnue_refresh(pos, acc);
    return nnue_output(acc, pos.side);
}

bool nnue_reserve(int threads) {
    const size_t need = static_cast<size_t>(MAX_PLY) * 2 * nnue_net.hidden;
    try {
        if (stacks.size() < static_cast<size_t>(threads)) stacks.resize(threads);
        for (int i = 0; i < threads; i++) {
            acc_stack_t &s = stacks[i];
            if (s.values.size() < need) s.values.assign(need, 0);
            // Generation 0 marks an entry as empty: putting the first net in force raises the
            // counter to 1, so these plies no longer match.
            std::fill(std::begin(s.generations), std::end(s.generations), 0u);
        }
    } catch (const std::bad_alloc &) {
        // Dropping every stack sends all threads to nnue_fresh, rather than leaving some with too
        // little room.
        stacks.clear();
        return false;
    }
    return true;
}

int nnue_evaluate(search_data_t *sd) {
    const position_t &pos = *sd->pos;
    const uint32_t id = static_cast<uint32_t>(sd->thread_id), h2 = 2 * nnue_net.hidden;
    if (id >= stacks.size()) return nnue_fresh(pos).eval;
    acc_stack_t &st = stacks[id];
    const int ply = static_cast<int>(sd->pos - sd->pos_stack);
    // keys[i] is the key of ply i of the stack.
    const uint64_t *keys = sd->hash_keys + (sd->hash_keys_top - ply);
    const uint32_t gen = nnue_generation;
    // Walks back to the nearest valid ply: if ply 7 is current and ply 4 is valid, plies 5, 6 and
    // 7 are updated in turn. If ply 7 itself matches, no update runs.
    int j = ply;
    while (j >= 0 && !(st.generations[j] == gen && st.keys[j] == keys[j])) j--;
    if (j < 0) {
        // Starting at ply 0 fills every ply up to the current one, so sibling positions find a
        // computed ancestor.
        nnue_refresh(sd->pos_stack[0], st.values.data());
        st.keys[0] = keys[0];
        st.generations[0] = gen;
        j = 0;
    }
    for (int i = j + 1; i <= ply; i++) {
        nnue_update(sd->pos_stack[i - 1], sd->pos_stack[i], st.values.data() + (i - 1) * h2, st.values.data() + i * h2);
        st.keys[i] = keys[i];
        st.generations[i] = gen;
    }
    return nnue_output(st.values.data() + ply * h2, pos.side).eval;
}

// Looks an entry up without computing it; ply must lie in 0 to MAX_PLY - 1.
const int16_t *nnue_stacked(const search_data_t *sd, int ply) {
    const uint32_t id = static_cast<uint32_t>(sd->thread_id);
    if (id >= stacks.size()) return nullptr;
    const acc_stack_t &st = stacks[id];
    const uint64_t key = sd->hash_keys[sd->hash_keys_top - (sd->pos - sd->pos_stack) + ply];
    if (st.generations[ply] != nnue_generation || st.keys[ply] != key) return nullptr;
    return st.values.data() + static_cast<size_t>(ply) * 2 * nnue_net.hidden;
}
