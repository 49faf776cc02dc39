// The perft suite: positions with leaf counts checked by two independent programs.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Reads the perft suite file into rows of position text and expected leaf counts, keeping each
// row's line number so that a test can be named after it.
struct suite_row_t {
    int line;
    std::string fen;
    std::vector<uint64_t> counts;  // counts[d - 1] for depth d
};

inline std::vector<suite_row_t> read_suite() {
    std::vector<suite_row_t> rows;
    std::ifstream in(std::string(MARLET_TEST_DATA) + "/perft_suite.epd");
    std::string text;
    for (int line = 1; std::getline(in, text); line++) {
        size_t semicolon = text.find(';');
        if (semicolon == std::string::npos) continue;
        suite_row_t row{line, text.substr(0, text.find_last_not_of(' ', semicolon - 1) + 1), {}};
        std::istringstream fields(text.substr(semicolon));
        // The depth label is read and dropped, so counts go in by position: a row has to list
        // depth 1 first and skip no depth.
        std::string depth;
        uint64_t count;
        while (fields >> depth >> count) row.counts.push_back(count);
        rows.push_back(row);
    }
    return rows;
}
