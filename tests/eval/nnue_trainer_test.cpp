// The engine's evaluation with the embedded net equals the trainer's own integer forward pass
// of that net exactly, and its float net's within the quantisation's error, on the positions
// the trainer wrote out (tests/data/nnue_evals_<checksum>.txt, made by tools/nnue/train.py eval).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine_process.h"
#include "eval/nnue_net.h"

namespace {

TEST(NnueTrainer, EngineEqualsTheTrainersIntegerPass) {
    std::string name = marlet_embedded_net_name;  // marlet-<checksum>.nnue
    const std::string checksum = name.substr(7, name.size() - 7 - 5);
    std::ifstream in(std::string(MARLET_TEST_DATA) + "/nnue_evals_" + checksum + ".txt");
    ASSERT_TRUE(in) << "no trainer evaluations of the embedded net " << name;
    struct row_t {
        std::string fen;
        int integer;
        double real;
    };
    std::vector<row_t> rows;
    std::string input = "setoption name Use NNUE value true\n";
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t a = line.find(" ; int "), b = line.find(" ; float ");
        ASSERT_NE(b, std::string::npos) << line;
        rows.push_back({line.substr(0, a), std::atoi(line.c_str() + a + 7), std::atof(line.c_str() + b + 9)});
        input += "position fen " + rows.back().fen + "\nnnue\n";
    }
    ASSERT_GE(rows.size(), 10u);
    engine_session_t s;
    s.engine.send(input + "quit\n");
    for (const row_t &r : rows) {
        const std::string said = s.next("nnue raw");
        const size_t at = said.find(" eval ");
        ASSERT_NE(at, std::string::npos) << r.fen << ": " << said;
        const int eval = std::atoi(said.c_str() + at + 6);
        EXPECT_EQ(eval, r.integer) << r.fen;
        EXPECT_LE(std::fabs(eval - r.real), 50.0) << r.fen;
    }
}

}  // namespace
