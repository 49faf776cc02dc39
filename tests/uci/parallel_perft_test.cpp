// Divide's per-move counts against a reference, their sum against perft, and the same
// counts on 1, 2, 7 and 16 threads.
#include "uci/parallel_perft.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/legality.h"
#include "movegen/movegen_helpers.h"
#include "movegen/perft.h"
#include "movegen/perft_suite.h"
#include "movegen/position_moves.h"
#include "search/shared_state.h"

namespace {

struct divide_t {
    std::vector<std::string> moves;
    std::vector<uint64_t> counts;
};

divide_t divide(search_data_t *sd, int depth, int threads) {
    move_t moves[MAX_MOVES];
    uint64_t counts[MAX_MOVES];
    const int n = root_move_counts(sd, depth, threads, moves, counts);
    divide_t d;
    for (int i = 0; i < n; i++) {
        d.moves.push_back(move_text(moves[i]));
        d.counts.push_back(counts[i]);
    }
    return d;
}

uint64_t total(const divide_t &d) {
    uint64_t n = 0;
    for (uint64_t c : d.counts) n += c;
    return n;
}

// The legal moves in the order the generators list them.
std::vector<std::string> generator_order(const position_t &pos) {
    move_t list[MAX_MOVES];
    int count;
    pseudo_legal_moves(pos, list, &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; i++)
        if (legal_move(pos, list[i])) out.push_back(move_text(list[i]));
    return out;
}

struct reference_t {
    std::string fen;
    int depth;
    std::map<std::string, uint64_t> counts;
};

// Blocks of "fen <FEN>", "depth <d>", lines "<move> <leaves>", "end".
std::vector<reference_t> read_references() {
    std::ifstream in(MARLET_TEST_DATA "/divide_reference.txt");
    std::vector<reference_t> refs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("fen ", 0) == 0) {
            refs.push_back({line.substr(4), 0, {}});
        } else if (line.rfind("depth ", 0) == 0) {
            refs.back().depth = std::stoi(line.substr(6));
        } else if (line != "end" && !line.empty()) {
            std::istringstream fields(line);
            std::string move;
            uint64_t n;
            fields >> move >> n;
            refs.back().counts[move] = n;
        }
    }
    return refs;
}

// The start position and Kiwipete at depth 2, and a position with en passant, under- and
// capture promotions at depth 3.
TEST(Divide, PerMoveCountsMatchTheReference) {
    const std::vector<reference_t> refs = read_references();
    ASSERT_EQ(refs.size(), 3u);
    auto sd = new_record();
    for (const reference_t &ref : refs) {
        set_up(*sd, ref.fen);
        const divide_t d = divide(sd.get(), ref.depth, 1);
        EXPECT_EQ(d.moves, generator_order(*sd->pos)) << ref.fen;
        std::map<std::string, uint64_t> got;
        for (size_t i = 0; i < d.moves.size(); i++) got[d.moves[i]] = d.counts[i];
        EXPECT_EQ(got, ref.counts) << ref.fen;
    }
}

// Positions with no move, with fewer moves than threads, and with many.
std::vector<std::string> extra_positions() {
    return {"7k/5Q2/6K1/8/8/8/8/8 b - -", "R5k1/5ppp/8/8/8/8/8/6K1 b - -", "8/8/8/8/8/8/8/k1K5 w - -"};
}

int deepest_within(const suite_row_t &row, uint64_t budget) {
    int depth = 0;
    while (depth < static_cast<int>(row.counts.size()) && row.counts[depth] <= budget) depth++;
    return depth;
}

TEST(Divide, SumsToPerftOverTheSuite) {
    auto sd = new_record();
    for (const suite_row_t &row : read_suite()) {
        set_up(*sd, row.fen);
        for (int depth = 1; depth <= deepest_within(row, 200000); depth++) {
            const divide_t d = divide(sd.get(), depth, 1);
            EXPECT_EQ(total(d), row.counts[depth - 1]) << row.fen << " depth " << depth;
        }
    }
    for (const std::string &fen : extra_positions()) {
        set_up(*sd, fen);
        for (int depth = 1; depth <= 3; depth++)
            EXPECT_EQ(total(divide(sd.get(), depth, 1)), perft(sd.get(), depth, 0));
    }
}

// Run under the thread sanitizer as well: the threads share only the task list.
TEST(ThreadedPerft, SameCountsOnAnyNumberOfThreads) {
    ASSERT_TRUE(alloc_search_records(16));
    auto sd = new_record();
    std::vector<std::string> fens = extra_positions();
    for (const suite_row_t &row : read_suite()) fens.push_back(row.fen);
    for (const std::string &fen : fens) {
        set_up(*sd, fen);
        const divide_t one = divide(sd.get(), 3, 1);
        for (int threads : {2, 7, 16}) {
            const divide_t many = divide(sd.get(), 3, threads);
            EXPECT_EQ(many.moves, one.moves) << fen << " on " << threads;
            EXPECT_EQ(many.counts, one.counts) << fen << " on " << threads;
            EXPECT_EQ(sd->pos, &sd->pos_stack[0]);
            EXPECT_EQ(sd->hash_keys_top, 0);
        }
    }
    // Depth 4 of the start position on 2 threads splits at the root, on 7 one ply deeper.
    set_up(*sd, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(total(divide(sd.get(), 4, 2)), 197281u);
    EXPECT_EQ(total(divide(sd.get(), 4, 7)), 197281u);
    alloc_search_records(1);
}

}  // namespace
