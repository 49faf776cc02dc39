/*
 * Converts a net between its binary form and nnue_net_t. The form is a 48-byte header, the magic
 * and ten 32-bit fields, followed by the first-layer weights, their biases, the output weights and
 * the output bias, all little-endian. parse_net and serialise_net must agree on this order.
 * Parsing checks the header, the length, the checksum and the output weights before it builds
 * anything.
 */
#include "eval/nnue_net.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr char MAGIC[8] = {'M', 'A', 'R', 'L', 'N', 'N', 'U', 'E'};

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters. The
// casts keep the top byte's shift out of signed int.
uint32_t read_u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int16_t read_i16(const uint8_t *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
void put_u32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_i16(std::vector<uint8_t> &out, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

// Advances p past the n values, so successive calls walk through the payload. The caller must have
// checked the length.
void read_i16s(const uint8_t *&p, std::vector<int16_t> &to, size_t n) {
    to.resize(n);
    for (size_t i = 0; i < n; i++, p += 2) to[i] = read_i16(p);
}

}  // namespace

// Standard CRC-32 in its reflected form, one table step per byte, with the table built at compile
// time. Empty input gives 0, and the ASCII digits 123456789 give cbf43926.
uint32_t crc32_of(const uint8_t *data, size_t n) {
    static constexpr auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Two bytes for each 16-bit value and four for the output bias: 32 neurons need 2 * (24576 + 32 +
// 64) + 4 = 49348 bytes.
size_t nnue_payload_bytes(uint32_t hidden) {
    return 2 * (static_cast<size_t>(NNUE_INPUTS) * hidden + hidden + 2 * static_cast<size_t>(hidden)) + 4;
}

// Writes why only when it returns false, and assigns net only as the last step, so a failure
// leaves the caller's net unchanged.
bool parse_net(const uint8_t *data, size_t n, nnue_net_t &net, char *why, size_t why_size) {
    if (n < NNUE_HEADER_BYTES) {
        std::snprintf(why, why_size, "%zu bytes are too short for a net's %zu-byte header", n, NNUE_HEADER_BYTES);
        return false;
    }
    if (std::memcmp(data, MAGIC, sizeof MAGIC) != 0) {
        std::snprintf(why, why_size, "not a Marlet net (no MARLNNUE magic)");
        return false;
    }
    const uint32_t version = read_u32(data + 8), inputs = read_u32(data + 12), hidden = read_u32(data + 16);
    const uint32_t outputs = read_u32(data + 20);
    const int32_t qa = static_cast<int32_t>(read_u32(data + 24)), qb = static_cast<int32_t>(read_u32(data + 28));
    const int32_t scale = static_cast<int32_t>(read_u32(data + 32));
    const uint32_t activation = read_u32(data + 36), payload = read_u32(data + 40), checksum = read_u32(data + 44);
    if (version != NNUE_VERSION) {
        std::snprintf(why, why_size, "format version %u, this engine reads version %u", version, NNUE_VERSION);
        return false;
    }
    // The vector loops step in whole blocks with no tail, hence the multiple of 32. The upper
    // bound also keeps nnue_fresh's fixed array large enough.
    if (inputs != NNUE_INPUTS || outputs != 1 || hidden < NNUE_MIN_HIDDEN || hidden > NNUE_MAX_HIDDEN ||
        hidden % 32 != 0 || activation > NNUE_SCRELU) {
        std::snprintf(why, why_size,
                      "architecture %ux%u->%u with activation %u, this engine runs 768x(32..2048 by 32)->1 "
                      "with activation 0 or 1",
                      inputs, hidden, outputs, activation);
        return false;
    }
    // qa and qb are divisors in the evaluation, so neither may be 0. Fields with the top bit set
    // turn negative in the cast and are refused here too.
    if (qa < 1 || qa > NNUE_MAX_QA || qb < 1 || scale < 1) {
        std::snprintf(why, why_size, "quantisation qa %d, qb %d, scale %d out of range (qa 1..255, qb and scale >= 1)",
                      qa, qb, scale);
        return false;
    }
    const size_t expected = nnue_payload_bytes(hidden);
    if (payload != expected) {
        std::snprintf(why, why_size, "header gives %u payload bytes, a net of %u neurons has %zu", payload, hidden,
                      expected);
        return false;
    }
    // The length must match exactly; after this check every read below stays inside data.
    if (n != NNUE_HEADER_BYTES + expected) {
        std::snprintf(why, why_size, "%s: %zu bytes, the header gives %zu",
                      n < NNUE_HEADER_BYTES + expected ? "truncated" : "trailing bytes", n,
                      NNUE_HEADER_BYTES + expected);
        return false;
    }
    // The checksum covers the payload alone, so header fields rely on the checks above.
    const uint32_t crc = crc32_of(data + NNUE_HEADER_BYTES, expected);
    if (crc != checksum) {
        std::snprintf(why, why_size, "bad checksum: the payload's is %08x, the header gives %08x", crc, checksum);
        return false;
    }
    const uint8_t *out_weights = data + NNUE_HEADER_BYTES + 2 * (static_cast<size_t>(NNUE_INPUTS) + 1) * hidden;
    for (uint32_t i = 0; i < 2 * hidden; i++) {
        const int w = read_i16(out_weights + 2 * i);
        // Keeps activation times weight within 16 bits, as the kernels need: at most 255 * 127 =
        // 32385, below 32767.
        if (w < -NNUE_MAX_OUT_WEIGHT || w > NNUE_MAX_OUT_WEIGHT) {
            std::snprintf(why, why_size, "output weight %u is %d, outside -127..127", i, w);
            return false;
        }
    }

    nnue_net_t read;
    read.hidden = hidden;
    read.qa = qa;
    read.qb = qb;
    read.scale = scale;
    read.activation = activation;
    read.checksum = checksum;
    const uint8_t *p = data + NNUE_HEADER_BYTES;
    read_i16s(p, read.ft_weights, static_cast<size_t>(NNUE_INPUTS) * hidden);
    read_i16s(p, read.ft_bias, hidden);
    read_i16s(p, read.out_weights, 2 * static_cast<size_t>(hidden));
    read.out_bias = static_cast<int32_t>(read_u32(p));
    net = std::move(read);
    return true;
}

std::vector<uint8_t> serialise_net(const nnue_net_t &net) {
    // The payload is built first because the header carries its size and checksum. The checksum is
    // computed afresh and net.checksum is not used.
    std::vector<uint8_t> payload;
    payload.reserve(nnue_payload_bytes(net.hidden));
    for (int16_t w : net.ft_weights) put_i16(payload, w);
    for (int16_t b : net.ft_bias) put_i16(payload, b);
    for (int16_t w : net.out_weights) put_i16(payload, w);
    put_u32(payload, static_cast<uint32_t>(net.out_bias));
    std::vector<uint8_t> out(MAGIC, MAGIC + sizeof MAGIC);
    for (uint32_t v : {NNUE_VERSION, NNUE_INPUTS, net.hidden, 1u, static_cast<uint32_t>(net.qa),
                       static_cast<uint32_t>(net.qb), static_cast<uint32_t>(net.scale), net.activation,
                       static_cast<uint32_t>(payload.size()), crc32_of(payload.data(), payload.size())})
        put_u32(out, v);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
