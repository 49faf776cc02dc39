#include "search/strength.h"

#include <algorithm>
#include <array>
#include <cmath>

strength_option_t strength_option;

namespace {

constexpr int LINES = 4;
// Below this spread the draw is not worth the three extra lines: one line, the best move.
constexpr int MIN_SPREAD = 10;
// Long clocks hold an answer no longer than this (ms): an easy move needs no minute.
constexpr uint64_t MAX_ANSWER_DELAY = 3000;

struct anchor_t {
    int elo;
    double nodes;
    double spread;
};

// Measured levels: each rating plays even with Stockfish 15.1 at the same UCI_Elo, in
// games at 10 s + 0.1 s a move (tools/strength_games.sh). Between two anchors the node
// count grows geometrically and the spread shrinks linearly; at MAX_ELO nothing is limited.
constexpr std::array<anchor_t, 6> ANCHORS = {{
    {1320, 5386, 62},
    {1400, 6900, 57},
    {1800, 34800, 30},
    {2200, 300000, 9},
    {2599, 2000000, 0},
    {MAX_ELO, 0, 0},
}};

// One 64-bit step of a mixing generator: every bit of the seed reaches every bit out.
uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

strength_level_t strength_level(int elo) {
    elo = std::clamp(elo, MIN_ELO, MAX_ELO);
    if (elo >= MAX_ELO) return {0, 1, 0};
    size_t i = 0;
    while (ANCHORS[i + 1].elo <= elo) i++;
    const anchor_t &a = ANCHORS[i], &b = ANCHORS[i + 1];
    const double t = b.elo == MAX_ELO ? 0 : static_cast<double>(elo - a.elo) / (b.elo - a.elo);
    const double nodes = a.nodes * std::pow(b.nodes / a.nodes, t);
    const int spread = static_cast<int>(std::lround(a.spread + (b.spread - a.spread) * t));
    if (spread < MIN_SPREAD) return {static_cast<uint64_t>(nodes), 1, 0};
    return {static_cast<uint64_t>(nodes), LINES, spread};
}

int pick_line(const pv_line_t *lines, int n, int spread, uint64_t seed) {
    if (spread <= 0 || n <= 1) return 0;
    std::array<double, MAX_MULTIPV> odds{};
    double sum = 0;
    for (int i = 0; i < n; i++) {
        // Mate scores are far beyond any spread: a mated line is as good as never drawn.
        const double below = std::min(lines[0].score - lines[i].score, 5000);
        odds[i] = std::exp(-below / spread);
        sum += odds[i];
    }
    const double draw = static_cast<double>(mix(seed) >> 11) / 9007199254740992.0 * sum;  // [0, sum)
    double at = 0;
    for (int i = 0; i < n; i++) {
        at += odds[i];
        if (draw < at) return i;
    }
    return 0;
}

uint64_t answer_delay(const uint64_t *time_checkpoints) {
    return std::min<uint64_t>(time_checkpoints[0] / 2, MAX_ANSWER_DELAY);
}
