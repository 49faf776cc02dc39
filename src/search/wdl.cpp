#include "search/wdl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/bitboard.h"
#include "eval/nnue.h"
#include "search/tt.h"

bool show_wdl_option = false;
int wdl_root_material = 78;

namespace {

// The model: win = 1 / (1 + exp(-(s - edge) / scale)), loss the same for -s, draw the
// rest, where s is the score in centipawns and edge (the score at which a win becomes as
// likely as not) and scale grow linearly with the material m / 78 left on the board.
struct wdl_model_t {
    double edge_bare, edge_full, scale_bare, scale_full;
};

// Fitted by tools/fit_wdl.py to 299 games of the engine against itself at 3 s + 0.03 s a
// game (tools/wdl_games.sh, openings of a balanced book; 40180 scored moves), checked on 99
// more: held-out log-loss 0.598, against 0.664 for the best fit of the score alone.
constexpr wdl_model_t DESIGNED_MODEL = {277, 78, 88, 79};
// With Use NNUE on, the net's scores: fitted to 225 games of the engine against itself with
// the embedded net (marlet-dcb00fa5) at 3 s + 0.03 s, 28586 scored moves, checked on 75
// more: held-out log-loss 0.544, against 0.619 for the score alone. The net's scores are
// steeper than the designed evaluation's: the same score wins more often.
constexpr wdl_model_t NET_MODEL = {261, 74, 66, 56};

double logistic(double x) {
    return 1 / (1 + std::exp(-x));
}

}  // namespace

int material_of(const position_t &pos) {
    return popcnt(pos.piece_occ[PAWN]) + 3 * popcnt(pos.piece_occ[KNIGHT] | pos.piece_occ[BISHOP]) +
           5 * popcnt(pos.piece_occ[ROOK]) + 9 * popcnt(pos.piece_occ[QUEEN]);
}

wdl_t wdl_of(int score, int material) {
    if (score > WINNING_MATE) return {1000, 0, 0};
    if (score < LOSING_MATE) return {0, 0, 1000};
    // The net's scores mean other odds than the designed evaluation's: each has its model.
    const wdl_model_t &model = nnue_option ? NET_MODEL : DESIGNED_MODEL;
    const double m = std::clamp(material, 0, 78) / 78.0;
    const double edge = model.edge_bare + (model.edge_full - model.edge_bare) * m;
    const double scale = model.scale_bare + (model.scale_full - model.scale_bare) * m;
    const int win = static_cast<int>(std::lround(1000 * logistic((score - edge) / scale)));
    const int loss = static_cast<int>(std::lround(1000 * logistic((-score - edge) / scale)));
    // The edge is positive, so win + loss stays below 1000 before rounding.
    const int draw = std::max(1000 - win - loss, 0);
    return {win, draw, 1000 - win - draw};
}

void wdl_text(int score, char *out, int size) {
    if (!show_wdl_option) {
        out[0] = 0;
        return;
    }
    const wdl_t w = wdl_of(score, wdl_root_material);
    std::snprintf(out, size, " wdl %d %d %d", w.win, w.draw, w.loss);
}
