// Static exchange evaluation over the cases of tests/data/see_cases.txt.
#include "eval/see.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"

namespace {

struct see_case_t {
    int line;
    std::string fen, move;
    int value;
};

// Field order on a line is the four position fields, the move, then the expected value. A file
// that cannot be opened yields an empty vector, which the size check in the test turns into a
// failure.
std::vector<see_case_t> read_see_cases() {
    std::vector<see_case_t> cases;
    std::ifstream file(MARLET_TEST_DATA "/see_cases.txt");
    std::string text;
    // Skipped lines are counted too, so the reported number matches the data file.
    for (int line = 1; std::getline(file, text); line++) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        std::string placement, side, castling, ep;
        see_case_t c{line, "", "", 0};
        fields >> placement >> side >> castling >> ep >> c.move >> c.value;
        c.fen = placement + " " + side + " " + castling + " " + ep;
        cases.push_back(c);
    }
    return cases;
}

TEST(See, CasesFromDataFile) {
    const std::vector<see_case_t> cases = read_see_cases();
    ASSERT_GE(cases.size(), 20u) << "see_cases.txt missing or short";
    static search_data_t sd;
    for (const see_case_t &c : cases) {
        read_fen(&sd, c.fen.c_str(), 0);
        const move_t m = parse_move_text(c.move.c_str(), static_cast<int>(c.move.size()));
        // A zero word means the move text was not parsed; this ends the whole test, while a wrong
        // value lets the remaining cases run.
        ASSERT_NE(m, 0u) << "line " << c.line;
        EXPECT_EQ(SEE(*sd.pos, m), c.value) << "see_cases.txt line " << c.line << ": " << c.fen << " " << c.move;
    }
}

// Only bits 0-5, 6-11 and 13-15 of the move word count: ordering data above is ignored.
TEST(See, IgnoresOrderingBits) {
    static search_data_t sd;
    read_fen(&sd, "4k3/8/2p5/3p4/8/8/8/3RK3 w - -", 0);
    const move_t m = parse_move_text("d1d5", 4);
    // The rook wins the d5 pawn (100) and is lost to c6xd5 (500), with no white man left to
    // retake: 100 - 500 = -400.
    EXPECT_EQ(SEE(*sd.pos, m | 1u << 12 | 0xabcdu << 16), -400);
}

}  // namespace
