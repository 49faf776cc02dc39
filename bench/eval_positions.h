// The fixed positions of the evaluation benchmarks, read once from bench/positions.epd.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "board/fen.h"

// The first call reads the file and later calls return the same list, so the tables must be filled
// before it: read_fen scores each position from the pst tables.
inline const std::vector<position_t> &eval_bench_positions() {
    static const std::vector<position_t> positions = [] {
        std::vector<position_t> list;
        static search_data_t sd;
        std::ifstream file(MARLET_BENCH_DATA "/positions.epd");
        std::string line;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#') continue;
            read_fen(&sd, line.c_str(), 0);
            // Copied out, since the next read_fen clears sd.
            list.push_back(*sd.pos);
        }
        return list;
    }();
    return positions;
}
