// Small helpers for the move generation tests: positions from FEN and moves as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/types.h"
#include "movegen/move_list.h"
#include "movegen/position_moves.h"

// The record is large; tests keep one on the heap.
inline std::unique_ptr<search_data_t> new_record() {
    return std::make_unique<search_data_t>();
}

inline const position_t &set_up(search_data_t &sd, const std::string &fen) {
    read_fen(&sd, fen.c_str(), 0);
    return *sd.pos;
}

inline std::string square_text(int sq) {
    return {static_cast<char>('a' + (sq & 7)), static_cast<char>('8' - (sq >> 3))};
}

// "e2e4", with the promotion letter ("b7b8q") when the word promotes.
inline std::string move_text(move_t m) {
    std::string text = square_text(move_from(m)) + square_text(move_to(m));
    if (move_promo(m)) text += " nbrq"[move_promo(m)];
    return text;
}

inline std::vector<std::string> move_texts(const move_t *list, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; i++) texts.push_back(move_text(list[i]));
    return texts;
}

// The move word of a text, as the position command decodes it.
inline move_t move_of(const std::string &text) {
    return parse_move_text(text.c_str(), static_cast<int>(text.size()));
}

// Whether a move text (as an engine answers it) is a legal move of the position.
inline bool legal_in(const std::string &fen, const std::string &move) {
    static search_data_t sd;
    read_fen(&sd, fen.c_str(), 0);
    return position_move_allowed(*sd.pos, move_of(move));
}
