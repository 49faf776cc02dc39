// The neural network evaluation's net: its file format, checks and the net in force.
//
// A net file is little-endian: a 48-byte header (magic "MARLNNUE", version 1, inputs 768,
// hidden H, outputs 1, qa, qb, scale, activation, payload_bytes, CRC-32 of the payload),
// then int16 ft_weights[768][H], int16 ft_bias[H], int16 out_weights[2H], int32 out_bias.
// docs/nnue.md describes it and the integer forward pass exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t NNUE_VERSION = 1;
constexpr uint32_t NNUE_INPUTS = 768;
constexpr uint32_t NNUE_MIN_HIDDEN = 32, NNUE_MAX_HIDDEN = 2048;
constexpr size_t NNUE_HEADER_BYTES = 48;
// The output layer's weights stay inside this range, so that every product the forward
// pass forms fits the integers it is formed in.
constexpr int NNUE_MAX_OUT_WEIGHT = 127;
constexpr int NNUE_MAX_QA = 255;

enum nnue_activation_e : uint32_t { NNUE_CRELU = 0, NNUE_SCRELU = 1 };

struct nnue_net_t {
    uint32_t hidden = 0;
    int32_t qa = 0, qb = 0, scale = 0;
    uint32_t activation = 0;
    uint32_t checksum = 0;
    std::vector<int16_t> ft_weights;   // [768][hidden], feature-major
    std::vector<int16_t> ft_bias;      // [hidden]
    std::vector<int16_t> out_weights;  // [2 * hidden]: the side to move's half first
    int32_t out_bias = 0;
};

// CRC-32 of the zlib/IEEE polynomial (reflected 0xEDB88320, initial and final xor ~0).
uint32_t crc32_of(const uint8_t *data, size_t n);

// The payload size of a net with `hidden` neurons.
size_t nnue_payload_bytes(uint32_t hidden);

// Reads a whole net file's bytes into net. On failure returns false, leaves net as it was
// and writes why into why (a short phrase).
bool parse_net(const uint8_t *data, size_t n, nnue_net_t &net, char *why, size_t why_size);

// Writes net as a file's bytes (the header with its checksum, then the payload).
std::vector<uint8_t> serialise_net(const nnue_net_t &net);

// The net built into the binary (a generated array from nets/), and its file name.
extern const unsigned char marlet_embedded_net[];
extern const size_t marlet_embedded_net_size;
extern const char marlet_embedded_net_name[];
