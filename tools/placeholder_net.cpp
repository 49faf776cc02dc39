// Writes the placeholder net: the engine's own material and piece-square values (the mean of
// the middle-game and endgame tables) expressed as a 768x256 net with the clipped ReLU, and
// the designed side-to-move bonus as its output bias. Every neuron carries an even share of
// each own man's value, far inside its linear range, so the net is that sum exactly up to
// rounding. Deterministic: the same tables give the same file.
//   build: g++ -std=c++20 -O2 -Isrc tools/placeholder_net.cpp src/eval/pst.cpp src/eval/nnue_net.cpp
//   usage: ./a.out OUTPUT_FOLDER    (prints the file name, marlet-<crc32>.nnue)
#include <cmath>
#include <cstdio>
#include <string>

#include "eval/nnue_net.h"
#include "eval/pst.h"

// The generated array is not part of this program.
const unsigned char marlet_embedded_net[1] = {0};
const size_t marlet_embedded_net_size = 0;
const char marlet_embedded_net_name[] = "";

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    init_pst();
    constexpr uint32_t H = 256;
    constexpr int W = 64, BIAS = 64, TEMPO = 10;
    nnue_net_t net;
    net.hidden = H;
    net.qa = 255;
    net.qb = 64;
    net.scale = 400;
    net.activation = NNUE_CRELU;
    net.ft_weights.assign(NNUE_INPUTS * H, 0);
    net.ft_bias.assign(H, BIAS);
    net.out_weights.assign(2 * H, 0);
    for (uint32_t j = 0; j < H; j++) {
        net.out_weights[j] = W;
        net.out_weights[H + j] = -W;
    }
    // One centipawn of the output is qa * qb / scale of the raw sum.
    const double raw_per_cp = 255.0 * 64 / 400;
    net.out_bias = static_cast<int32_t>(std::lround(TEMPO * raw_per_cp));
    for (int t = 0; t < 6; t++) {
        for (int s = 0; s < 64; s++) {
            // Input t * 64 + s is an own man on square s counted from its side's first rank
            // (a1 = 0), which is the engine's square s ^ 56 for White.
            const int sq = s ^ 56;
            const double value = (pst_mid[t][sq] + pst_end[t][sq]) / 2.0 - (t == 5 ? piece_value[5] : 0);
            const long total = std::lround(value * raw_per_cp / W);
            const long base = total / static_cast<long>(H), rest = total - base * static_cast<long>(H);
            const uint32_t f = t * 64 + s;
            for (uint32_t j = 0; j < H; j++) {
                const uint32_t k = (j + f * 37) % H;  // the remainder's neurons differ by input
                const long extra = static_cast<long>(k) < std::labs(rest) ? (rest > 0 ? 1 : -1) : 0;
                net.ft_weights[f * H + j] = static_cast<int16_t>(base + extra);
            }
        }
    }
    const std::vector<uint8_t> bytes = serialise_net(net);
    char name[64];
    std::snprintf(name, sizeof name, "marlet-%08x.nnue",
                  crc32_of(bytes.data() + NNUE_HEADER_BYTES, bytes.size() - NNUE_HEADER_BYTES));
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", name);
    return 0;
}
