// The words of a go line beyond the designed limits, and the limits they lead to.
#include "uci/go_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movegen/movegen_helpers.h"
#include "uci/time_budget.h"

namespace {

const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

go_request_t read_line(const char *line, const std::string &fen = START_FEN) {
    auto sd = new_record();
    const position_t &pos = set_up(*sd, fen);
    go_request_t go = parse_go(line, pos.side);
    parse_analysis_words(line, pos, go);
    return go;
}

std::vector<std::string> root_moves(const go_request_t &go) {
    return move_texts(go.searchmoves, go.searchmoves_count);
}

TEST(GoWords, AnalysisWordsAndTheirValues) {
    go_request_t go = read_line("infinite\n");
    EXPECT_TRUE(go.infinite);
    EXPECT_TRUE(is_analysis(go));
    go = read_line("ponder wtime 1000 btime 900\n");
    EXPECT_TRUE(go.ponder);
    EXPECT_EQ(go.time, 1000);
    go = read_line("nodes 5000000000 mate 3\r\n");
    EXPECT_EQ(go.nodes, 5000000000u);
    EXPECT_EQ(go.mate, 3);
    // Bad, zero or negative values, and a word without its value, count as absent.
    for (const char *line : {"nodes -5\n", "nodes abc\n", "mate 0\n", "mate -2\n", "nodes\n", "mate", "depth 5\n"}) {
        go = read_line(line);
        EXPECT_EQ(go.nodes, 0u) << line;
        EXPECT_EQ(go.mate, 0) << line;
        EXPECT_FALSE(is_analysis(go)) << line;
    }
}

TEST(GoWords, SearchmovesKeepsTheLegalMovesUpToTheNextWord) {
    EXPECT_EQ(root_moves(read_line("searchmoves e2e4 d2d4\n")), (std::vector<std::string>{"e2e4", "d2d4"}));
    // Texts that name no legal move are left out; a go word ends the list.
    const go_request_t go = read_line("searchmoves e2e5 xyz e2e4 e2e4 g1f3 depth 6 b1c3\n");
    EXPECT_EQ(root_moves(go), (std::vector<std::string>{"e2e4", "g1f3"}));
    EXPECT_EQ(go.depth, 6);
    // None left: every move is searched, and the search is a designed one.
    EXPECT_FALSE(is_analysis(read_line("searchmoves e2e5 a1a2\n")));
    // A promotion is told apart by its piece.
    EXPECT_EQ(root_moves(read_line("searchmoves a7a8n a7a8\n", "8/P7/8/8/8/8/8/k1K5 w - -")),
              (std::vector<std::string>{"a7a8n"}));
}

TEST(GoWords, LimitsOfAnalysisSearches) {
    struct limit_case_t {
        const char *line;
        bool ends_by_itself;
        int max_depth;
        bool timed;  // a hard limit other than NEVER
    } cases[] = {
        {"infinite\n", false, 99, false},
        {"infinite depth 12 movetime 50\n", false, 12, false},
        {"ponder wtime 5000\n", false, 99, true},  // the clock of the ponderhit
        {"nodes 1000\n", true, 99, false},
        {"nodes 1000 movetime 500\n", true, 99, true},
        {"mate 2\n", false, 99, false},
        {"mate 2 depth 9\n", true, 9, true},
        {"mate 2 nodes 100000\n", true, 99, false},
        // The other side's clock is no limit of this search.
        {"nodes 1000 btime 5000\n", true, 99, false},
        {"searchmoves e2e4\n", true, 99, true},
        {"\n", true, 99, true},
    };
    for (const limit_case_t &c : cases) {
        const go_request_t go = read_line(c.line);
        const time_budget_t b = search_limits(go);
        EXPECT_EQ(ends_by_itself(go), c.ends_by_itself) << c.line;
        EXPECT_EQ(b.max_depth, c.max_depth) << c.line;
        EXPECT_EQ(b.max_time != NEVER, c.timed) << c.line;
        if (!c.timed) {
            for (uint64_t t : b.time_checkpoints) EXPECT_EQ(t, 0u) << c.line;
        }
    }
}

// A clock inside its own reserve (it leaves no time beyond it) ends at depth 1; a bare go,
// a clock above the reserve and a negative clock (not given) keep the designed limits.
TEST(GoWords, ClockInsideItsReserve) {
    struct reserve_case_t {
        const char *line;
        int depth;  // max_depth and the depth the hard limit waits for
    } cases[] = {{"wtime 60 btime 60\n", 1}, {"wtime 0\n", 1},
                 {"wtime 84\n", 1},          {"wtime 85 winc 1000\n", 4},
                 {"wtime 86\n", 4},          {"wtime -1\n", 4},
                 {"btime 10\n", 4},          {"\n", 4},
                 {"wtime 60 depth 5\n", 5},  {"wtime 60 movetime 300\n", 4},
                 {"wtime 000000000000000000000000000000000086\n", 4}};
    for (const reserve_case_t &c : cases) {
        const time_budget_t b = search_limits(read_line(c.line));
        EXPECT_EQ(b.hard_limit_depth, c.depth == 1 ? 1 : 4) << c.line;
        EXPECT_EQ(b.max_depth, c.depth == 4 ? 99 : c.depth) << c.line;
    }
}

}  // namespace
