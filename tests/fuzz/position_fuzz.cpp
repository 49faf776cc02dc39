// Arbitrary bytes as the text of "position fen" and of a "position startpos moves" list, in
// standard chess and in Chess960 (where the castling field names rooks and castling is the
// king taking its rook); every position read is counted two plies deep, evaluated and
// printed.
#include <algorithm>
#include <cstdint>
#include <string>

#include "board/castling.h"
#include "board/fen.h"
#include "eval/eval.h"
#include "fuzz_setup.h"
#include "movegen/perft.h"

namespace {

search_data_t sd;

void exercise(const std::string &text, const char *prefix) {
    read_fen(&sd, (std::string(prefix) + text).c_str(), 0);
    perft(&sd, 2, 1);
    const position_t &pos = *sd.pos;
    if (pos.k_sq[WHITE] != NO_SQUARE && pos.k_sq[BLACK] != NO_SQUARE) {
        position_t copy = pos;
        compute_scores(copy);
        eval(copy);
    }
    print_board(pos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup_once();
    std::string text(reinterpret_cast<const char *>(data), size);
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    for (bool chess960 : {false, true}) {
        castling.chess960 = chess960;
        exercise(text, "");
        exercise(text, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves ");
    }
    castling.chess960 = false;
    return 0;
}
