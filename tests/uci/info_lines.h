// Reading the engine's progress lines in transcript tests: their fields, the line after
// "pv", and whether a line of moves is legal in turn.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "movegen/movegen_helpers.h"

inline const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

inline std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

inline std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value after `field` in a progress line ("depth", "nodes", ...), "" when absent.
inline std::string field_of(const std::string &line, const std::string &field) {
    const std::vector<std::string> w = words_of(line);
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i] == field) return w[i + 1];
    return "";
}

// The output with the time and speed of every progress line taken out: they are the only
// fields that differ between two runs of the same search.
inline std::string without_timing(const std::string &output) {
    std::string out;
    for (const std::string &line : lines_of(output)) {
        std::vector<std::string> w = words_of(line);
        for (size_t i = 0; i + 1 < w.size(); i++)
            if (w[0] == "info" && (w[i] == "time" || w[i] == "nps")) w[i + 1] = "-";
        std::string joined;
        for (const std::string &word : w) joined += (joined.empty() ? "" : " ") + word;
        out += joined + "\n";
    }
    return out;
}

// The moves after "pv".
inline std::vector<std::string> pv_of(const std::string &line) {
    const std::vector<std::string> w = words_of(line);
    for (size_t i = 0; i < w.size(); i++)
        if (w[i] == "pv") return {w.begin() + static_cast<long>(i) + 1, w.end()};
    return {};
}

// Every move legal in turn from fen (which may carry a move list of its own).
inline bool legal_line(const std::string &fen, const std::vector<std::string> &moves) {
    std::string played = fen.find(" moves") == std::string::npos ? fen + " moves" : fen;
    for (const std::string &m : moves) {
        if (!legal_in(played, m)) return false;
        played += " " + m;
    }
    return !moves.empty();
}

// The last progress line before `at` in the output, "" when none.
inline std::string last_info_before(const std::string &output, size_t at) {
    const size_t start = output.rfind("info depth", at);
    if (start == std::string::npos) return "";
    return output.substr(start, output.find('\n', start) - start);
}
