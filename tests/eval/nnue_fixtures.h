// Nets for the tests of the net evaluation: random ones of any size and activation, put in
// force the way a loaded file is, and the forward pass written out straight from the file
// format's description, as an independent reference.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "board/types.h"
#include "eval/nnue.h"
#include "eval/nnue_net.h"

namespace nnue_fixtures {

// A net of hidden neurons with first-layer weights in -spread..spread and biases around
// bias, so that accumulators cross both ends of 0..qa.
inline nnue_net_t random_net(uint32_t hidden, uint32_t activation, uint32_t seed, int spread = 40, int bias = 120) {
    std::mt19937 random(seed);
    auto draw = [&](int lo, int hi) { return static_cast<int16_t>(lo + static_cast<int>(random() % (hi - lo + 1))); };
    nnue_net_t net;
    net.hidden = hidden;
    net.qa = 255;
    net.qb = 64;
    net.scale = 400;
    net.activation = activation;
    net.ft_weights.resize(NNUE_INPUTS * hidden);
    for (int16_t &w : net.ft_weights) w = draw(-spread, spread);
    net.ft_bias.resize(hidden);
    for (int16_t &b : net.ft_bias) b = draw(bias - 100, bias + 100);
    net.out_weights.resize(2 * hidden);
    for (int16_t &w : net.out_weights) w = draw(-127, 127);
    net.out_bias = draw(-3000, 3000);
    return net;
}

// Puts net in force through its file bytes, as EvalFile does.
inline bool put_in_force(const nnue_net_t &net) {
    const std::vector<uint8_t> bytes = serialise_net(net);
    char why[256];
    if (!parse_net(bytes.data(), bytes.size(), nnue_net, why, sizeof why)) return false;
    nnue_generation++;
    return true;
}

// The raw output of the net in force for pos, from the format's own words: squares a1 = 0
// to h8 = 63, Black's view mirrored by s ^ 56, the output layer's sum in 64 bits, then
// kept modulo 2^32.
inline int64_t reference_raw(const position_t &pos) {
    const nnue_net_t &n = nnue_net;
    const uint32_t h = n.hidden;
    std::vector<int16_t> acc[2];
    for (int p = 0; p < 2; p++) {
        acc[p] = n.ft_bias;
        for (int rank = 0; rank < 8; rank++) {
            for (int file = 0; file < 8; file++) {
                const int code = pos.board[(7 - rank) * 8 + file];  // the engine's a8 = 0
                if (code == EMPTY) continue;
                const int colour = code >> 3, type = code & 7, s = rank * 8 + file;
                const int index = (colour == p ? 0 : 384) + type * 64 + (p == WHITE ? s : s ^ 56);
                for (uint32_t k = 0; k < h; k++)
                    acc[p][k] = static_cast<int16_t>(acc[p][k] + n.ft_weights[index * h + k]);
            }
        }
    }
    int64_t sum = 0;
    for (int half = 0; half < 2; half++) {
        const std::vector<int16_t> &a = acc[half == 0 ? pos.side : pos.side ^ 1];
        for (uint32_t k = 0; k < h; k++) {
            const int64_t v = a[k] < 0 ? 0 : a[k] > n.qa ? n.qa : a[k];
            const int64_t w = n.out_weights[half * h + k];
            sum += n.activation == NNUE_CRELU ? v * w : v * w * v;
        }
    }
    // The sum is kept modulo 2^32, as a 32-bit integer.
    const int64_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
    return (n.activation == NNUE_CRELU ? wrapped : wrapped / n.qa) + n.out_bias;
}

}  // namespace nnue_fixtures
