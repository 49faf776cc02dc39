// Chess960: perft counts against Stockfish's, the castling field in both notations, the
// king-takes-rook castling text, and standard chess left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/castling.h"
#include "board/fen.h"
#include "board/zobrist.h"
#include "engine_process.h"
#include "movegen/legality.h"
#include "movegen/movegen_helpers.h"
#include "movegen/perft.h"

namespace {

// Chess960 mode for the life of the object, and the standard layout again after it.
struct chess960_mode_t {
    chess960_mode_t() { castling.chess960 = true; }
    ~chess960_mode_t() {
        castling.chess960 = false;
        set_standard_castling();
    }
};

struct chess960_row_t {
    int line;
    std::string position;  // the text of "position fen"
    std::vector<std::pair<int, uint64_t>> counts;
};

std::vector<chess960_row_t> read_chess960_counts() {
    std::vector<chess960_row_t> rows;
    std::ifstream in(std::string(MARLET_TEST_DATA) + "/chess960_perft.epd");
    std::string text;
    for (int line = 1; std::getline(in, text); line++) {
        if (text.empty() || text[0] == '#') continue;
        const size_t semicolon = text.find(';');
        chess960_row_t row{line, text.substr(0, text.find_last_not_of(' ', semicolon - 1) + 1), {}};
        std::istringstream fields(text.substr(semicolon));
        std::string depth;
        uint64_t count;
        while (fields >> depth >> count) row.counts.push_back({std::stoi(depth.substr(2)), count});
        rows.push_back(row);
    }
    return rows;
}

TEST(Chess960, PerftCountsMatchStockfish) {
    const std::vector<chess960_row_t> rows = read_chess960_counts();
    ASSERT_EQ(rows.size(), 24u);
    chess960_mode_t mode;
    auto sd = new_record();
    for (const chess960_row_t &row : rows) {
        for (const auto &[depth, expected] : row.counts) {
#if defined(__SANITIZE_ADDRESS__)
            if (expected > 5000000) continue;
#endif
            read_fen(sd.get(), row.position.c_str(), 0);
            EXPECT_EQ(perft(sd.get(), depth, 0), expected) << "line " << row.line << " depth " << depth;
        }
    }
}

// The same position in X-FEN (K/Q for the outermost rooks, a letter for an inner one) and
// in Shredder-FEN (file letters) has the same key and counts; another castling rook gives
// another key.
TEST(Chess960, BothNotationsGiveOnePosition) {
    chess960_mode_t mode;
    auto a = new_record(), b = new_record();
    struct pair_t {
        const char *x_fen, *shredder;
    } pairs[] = {
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq -",
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf -"},
        {"rr2k3/8/8/8/8/8/8/RR2K2R w KBkb -", "rr2k3/8/8/8/8/8/8/RR2K2R w HBb -"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha -"},
    };
    for (const pair_t &p : pairs) {
        read_fen(a.get(), p.x_fen, 0);
        read_fen(b.get(), p.shredder, 0);
        EXPECT_EQ(a->hash_key, b->hash_key) << p.x_fen;
        EXPECT_EQ(a->pos->c_flag, b->pos->c_flag) << p.x_fen;
        EXPECT_EQ(perft(a.get(), 3, 0), perft(b.get(), 3, 0)) << p.x_fen;
    }
    // The queen-side right with the a1 rook or with the b1 rook: the same pieces, another key.
    read_fen(a.get(), "4k3/8/8/8/8/8/8/RR2K3 w Q -", 0);
    read_fen(b.get(), "4k3/8/8/8/8/8/8/RR2K3 w B -", 0);
    EXPECT_EQ(a->pos->c_flag, b->pos->c_flag);
    EXPECT_NE(a->hash_key, b->hash_key);
    // A field naming a rook that is not there, or a king off its first rank, gives no right.
    for (const char *fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w CGcg -", "4k3/8/8/8/8/8/4K3/R6R w HA -",
                            "4k3/8/8/8/8/8/8/R3K2R w Kx -"}) {
        read_fen(a.get(), fen, 0);
        EXPECT_EQ(a->pos->c_flag & (CASTLE_WQ | CASTLE_BQ | CASTLE_BK), 0) << fen;
    }
}

// In standard mode the reader is as it always was: file letters are no castling rights.
TEST(Chess960, StandardModeReadsOnlyKQkq) {
    auto sd = new_record();
    read_fen(sd.get(), "r3k2r/8/8/8/8/8/8/R3K2R w HAha -", 0);
    EXPECT_EQ(sd->pos->c_flag, 0);
    read_fen(sd.get(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 0);
    EXPECT_EQ(sd->pos->c_flag, CASTLE_WQ | CASTLE_WK | CASTLE_BQ | CASTLE_BK);
}

std::vector<std::string> divide_moves(const std::string &output) {
    std::vector<std::string> moves;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const size_t blank = line.find(' ');
        if (blank >= 4 && blank <= 5 && line[0] >= 'a' && line[0] <= 'h') moves.push_back(line.substr(0, blank));
    }
    return moves;
}

bool has(const std::vector<std::string> &moves, const std::string &m) {
    for (const std::string &x : moves)
        if (x == m) return true;
    return false;
}

// The engine itself: castling written as the king taking its rook, read back in a move
// list, and written e1g1 again in standard mode.
TEST(Chess960, CastlingTextIsTheKingTakingItsRook) {
    engine_run_t run =
        run_engine("setoption name UCI_Chess960 value true\nposition fen 4k3/8/8/8/8/8/8/3RKR2 w FD - 0 1\ndivide 1\n");
    std::vector<std::string> moves = divide_moves(run.output);
    EXPECT_TRUE(has(moves, "e1f1") && has(moves, "e1d1")) << run.output;
    EXPECT_FALSE(has(moves, "e1g1") || has(moves, "e1c1")) << run.output;

    // King g1 takes rook h1: the king stays, the rook goes to f1.
    run = run_engine(
        "setoption name UCI_Chess960 value true\nposition fen bqnnrbkr/pppppppp/8/8/8/8/PPPPPPPP/BQNNRBKR w HEhe - "
        "moves g2g3 g7g6 f1g2 f8g7 g1h1\nprint\n");
    EXPECT_NE(run.output.find(" B Q N N R R K .\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("refused"), std::string::npos) << run.output;

    run = run_engine("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq -\ndivide 1\n");
    moves = divide_moves(run.output);
    EXPECT_TRUE(has(moves, "e1g1") && has(moves, "e1c1")) << run.output;
    EXPECT_FALSE(has(moves, "e1h1")) << run.output;
}

// A stored move word (a killer, a counter move) of another piece that once went two files
// from the king's square is no move of the king: in Chess960 a king never moves two
// squares. Taken as a standard castling it moved a rook that is not there, and the search
// went on over a broken board until it crashed (self-play games, king on d1, word d1f1).
TEST(Chess960, TwoSquareKingWordIsNoStoredMove) {
    chess960_mode_t mode;
    auto sd = new_record();
    const position_t &pos = set_up(*sd, "r2k3r/8/8/8/8/8/8/R2K3R w HAha -");
    for (const char *word : {"d1f1", "d1b1"}) EXPECT_EQ(is_pseudo_legal_and_quiet(pos, move_of(word)), 0) << word;
    EXPECT_NE(is_pseudo_legal_and_quiet(pos, move_of("d1h1")), 0);
    EXPECT_NE(is_pseudo_legal_and_quiet(pos, move_of("d1a1")), 0);
    EXPECT_NE(is_pseudo_legal_and_quiet(pos, move_of("d1e1")), 0);
}

}  // namespace
