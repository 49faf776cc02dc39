/*
 * Chooses which net the evaluation uses and replaces it only once a candidate has been read and
 * checked in full. The embedded bytes and a file both go through parse_net into a local net and
 * then put_in_force, so a refused candidate leaves the current net working.
 */
#include "eval/nnue_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "board/print.h"
#include "eval/nnue.h"
#include "eval/nnue_net.h"

namespace {

constexpr size_t NAME_SIZE = 4096;
char net_name[NAME_SIZE];

// The generation must change with the net, or accumulators computed from the old weights would
// still match. Moves the contents out of net; a name longer than 4095 bytes is cut.
void put_in_force(nnue_net_t &net, const char *name) {
    nnue_net = std::move(net);
    nnue_generation++;
    std::snprintf(net_name, sizeof net_name, "%s", name);
}

bool load_embedded() {
    nnue_net_t net;
    char why[256];
    if (!parse_net(marlet_embedded_net, marlet_embedded_net_size, net, why, sizeof why)) {
        print("info string the embedded net %s cannot be used: %s\n", marlet_embedded_net_name, why);
        return false;
    }
    put_in_force(net, marlet_embedded_net_name);
    return true;
}

// The whole file, or false when it cannot be opened or read. Reading stops one byte past
// the largest net, so that an endless file (a device) is refused by its size.
bool read_file(const char *path, std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    const size_t most = NNUE_HEADER_BYTES + nnue_payload_bytes(NNUE_MAX_HIDDEN) + 1;
    uint8_t buffer[65536];
    size_t n;
    bool ok = true;
    try {
        while (bytes.size() < most && (n = std::fread(buffer, 1, std::min(sizeof buffer, most - bytes.size()), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
    } catch (const std::bad_alloc &) {
        // Caught here so that the file is still closed below.
        ok = false;
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

const char *activation_name(uint32_t a) {
    return a == NNUE_CRELU ? "clipped ReLU" : "squared clipped ReLU";
}

}  // namespace

const char *nnue_net_name() {
    return net_name[0] ? net_name : marlet_embedded_net_name;
}

// A hidden size of 0 means no net has been loaded, as parse_net refuses any size below
// NNUE_MIN_HIDDEN.
bool nnue_ready() {
    return nnue_net.hidden != 0 || load_embedded();
}

bool nnue_set_eval_file(const char *value) {
    if (!*value || std::strcmp(value, marlet_embedded_net_name) == 0 || std::strcmp(value, "<internal>") == 0) {
        if (!load_embedded()) return false;
    } else {
        std::vector<uint8_t> bytes;
        // Puts the embedded net in force first if there is none, so that a file refused below
        // still leaves a net to evaluate with.
        nnue_ready();
        if (!read_file(value, bytes)) {
            print("info string EvalFile %s cannot be read, the net in use stays %s\n", value, nnue_net_name());
            return false;
        }
        nnue_net_t net;
        char why[256];
        if (!parse_net(bytes.data(), bytes.size(), net, why, sizeof why)) {
            print("info string EvalFile %s: %s; the net in use stays %s\n", value, why, nnue_net_name());
            return false;
        }
        put_in_force(net, value);
    }
    print("info string net %s in use: 768x%u, %s, checksum %08x\n", nnue_net_name(), nnue_net.hidden,
          activation_name(nnue_net.activation), nnue_net.checksum);
    return true;
}
