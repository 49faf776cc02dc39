// Use NNUE and EvalFile through the real binary: a net file that cannot be used gets one
// info string saying why, and the engine goes on with the net it had.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../eval/nnue_fixtures.h"
#include "board/castling.h"
#include "board/fen.h"
#include "engine_process.h"
#include "eval/nnue.h"
#include "eval/nnue_net.h"
#include "movegen/movegen_helpers.h"
#include "uci/info_lines.h"

namespace {

namespace fs = std::filesystem;
using bytes_t = std::vector<uint8_t>;

const char *FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

void put_u32(bytes_t &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The header's checksum made right again after a change to the payload.
void seal(bytes_t &b) {
    put_u32(b, 44, crc32_of(b.data() + NNUE_HEADER_BYTES, b.size() - NNUE_HEADER_BYTES));
}
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

struct bad_file_t {
    const char *name;
    std::function<void(bytes_t &)> spoil;  // turns the good net's bytes into the bad file's
    std::function<std::string(const bytes_t &)> why;
};

// A net of 64 neurons with the squared clipped ReLU: its payload is 98692 bytes.
const bad_file_t BAD_FILES[] = {
    {"empty", [](bytes_t &b) { b.clear(); },
     [](const bytes_t &) { return "0 bytes are too short for a net's 48-byte header"; }},
    {"short_header", [](bytes_t &b) { b.resize(47); },
     [](const bytes_t &) { return "47 bytes are too short for a net's 48-byte header"; }},
    {"magic", [](bytes_t &b) { b[7] = 'X'; }, [](const bytes_t &) { return "not a Marlet net (no MARLNNUE magic)"; }},
    {"version", [](bytes_t &b) { put_u32(b, 8, 2); },
     [](const bytes_t &) { return "format version 2, this engine reads version 1"; }},
    {"inputs", [](bytes_t &b) { put_u32(b, 12, 769); },
     [](const bytes_t &) {
         return "architecture 769x64->1 with activation 1, this engine runs 768x(32..2048 by 32)->1 with activation 0 "
                "or 1";
     }},
    {"hidden_not_a_multiple_of_32", [](bytes_t &b) { put_u32(b, 16, 48); },
     [](const bytes_t &) {
         return "architecture 768x48->1 with activation 1, this engine runs 768x(32..2048 by 32)->1 with activation 0 "
                "or 1";
     }},
    {"two_outputs", [](bytes_t &b) { put_u32(b, 20, 2); },
     [](const bytes_t &) {
         return "architecture 768x64->2 with activation 1, this engine runs 768x(32..2048 by 32)->1 with activation 0 "
                "or 1";
     }},
    {"activation", [](bytes_t &b) { put_u32(b, 36, 2); },
     [](const bytes_t &) {
         return "architecture 768x64->1 with activation 2, this engine runs 768x(32..2048 by 32)->1 with activation 0 "
                "or 1";
     }},
    {"qa", [](bytes_t &b) { put_u32(b, 24, 256); },
     [](const bytes_t &) {
         return "quantisation qa 256, qb 64, scale 400 out of range (qa 1..255, qb and scale >= 1)";
     }},
    {"payload_size", [](bytes_t &b) { put_u32(b, 40, 98694); },
     [](const bytes_t &) { return "header gives 98694 payload bytes, a net of 64 neurons has 98692"; }},
    {"truncated", [](bytes_t &b) { b.resize(b.size() - 2); },
     [](const bytes_t &) { return "truncated: 98738 bytes, the header gives 98740"; }},
    {"trailing_byte", [](bytes_t &b) { b.push_back(0); },
     [](const bytes_t &) { return "trailing bytes: 98741 bytes, the header gives 98740"; }},
    {"checksum", [](bytes_t &b) { b[1000] ^= 1; },
     [](const bytes_t &b) {
         return "bad checksum: the payload's is " + hex(crc32_of(b.data() + 48, b.size() - 48)) +
                ", the header gives " + hex(b[44] | b[45] << 8 | b[46] << 16 | static_cast<uint32_t>(b[47]) << 24);
     }},
    {"output_weight",
     [](bytes_t &b) {
         const size_t at = 48 + 2 * (768 + 1) * 64 + 2 * 5;  // output weight 5
         b[at] = 128;
         b[at + 1] = 0;
         seal(b);
     },
     [](const bytes_t &) { return "output weight 5 is 128, outside -127..127"; }},
};

class NnueFiles : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/marlet-nnue-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        good_net = nnue_fixtures::random_net(64, NNUE_SCRELU, 3);
        good_bytes = serialise_net(good_net);
        good = write("good.nnue", good_bytes);
        // What the good net gives for FEN, computed here.
        // It stays in force in this process, where the file's checksum is read from.
        ASSERT_TRUE(nnue_fixtures::put_in_force(good_net));
        static search_data_t sd;
        read_fen(&sd, FEN, 0);
        const nnue_output_t out = nnue_fresh(*sd.pos);
        good_output = "nnue raw " + std::to_string(out.raw) + " eval " + std::to_string(out.eval) + "\n";
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string write(const std::string &name, const bytes_t &bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return path;
    }
    std::string loaded_line(const std::string &path) {
        return "info string net " + path + " in use: 768x64, squared clipped ReLU, checksum " + hex(nnue_net.checksum) +
               "\n";
    }
    // The good net loaded, then `eval_file`, then the net's output and a search.
    engine_run_t session(const std::string &eval_file) {
        return run_engine("setoption name Use NNUE value true\nsetoption name EvalFile value " + good +
                          "\nsetoption name EvalFile value " + eval_file + "\nposition fen " + FEN +
                          "\nnnue\ngo depth 6\n");
    }
    static std::string last_line(const std::string &text) {
        const size_t end = text.find_last_not_of('\n'), start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1,
                           end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    std::string dir, good, good_output;
    nnue_net_t good_net;
    bytes_t good_bytes;
};

TEST_F(NnueFiles, EachBadFileIsRefusedAndTheNetInUseStays) {
    // The answer the good net's search gives, to compare each session's with.
    const engine_run_t plain = run_engine("setoption name Use NNUE value true\nsetoption name EvalFile value " + good +
                                          "\nposition fen " + FEN + "\nnnue\ngo depth 6\n");
    ASSERT_EQ(plain.output.substr(0, loaded_line(good).size() + good_output.size()), loaded_line(good) + good_output);
    const std::string answer = last_line(plain.output);
    ASSERT_EQ(answer.rfind("bestmove ", 0), 0u) << plain.output;

    std::vector<std::pair<std::string, std::string>> cases;  // path, the info string expected
    for (const bad_file_t &bad : BAD_FILES) {
        bytes_t b = good_bytes;
        bad.spoil(b);
        const std::string path = write(std::string(bad.name) + ".nnue", b);
        cases.push_back(
            {path, "info string EvalFile " + path + ": " + bad.why(b) + "; the net in use stays " + good + "\n"});
    }
    const std::string missing = dir + "/missing.nnue";
    cases.push_back(
        {missing, "info string EvalFile " + missing + " cannot be read, the net in use stays " + good + "\n"});
    cases.push_back({dir, "info string EvalFile " + dir + " cannot be read, the net in use stays " + good + "\n"});
    // An endless file is read no further than the largest net.
    cases.push_back({"/dev/zero",
                     "info string EvalFile /dev/zero: not a Marlet net (no MARLNNUE magic); the net in use "
                     "stays " +
                         good + "\n"});

    for (const auto &[path, message] : cases) {
        const engine_run_t run = session(path);
        EXPECT_EQ(run.exit_status, 0) << path;
        EXPECT_EQ(run.output.substr(0, loaded_line(good).size() + message.size() + good_output.size()),
                  loaded_line(good) + message + good_output)
            << path;
        EXPECT_EQ(last_line(run.output), answer) << path;
    }
}

// An empty value or the embedded net's name puts the embedded net back in force.
TEST_F(NnueFiles, TheEmbeddedNetComesBackByName) {
    for (const std::string &value : {std::string(marlet_embedded_net_name), std::string("")}) {
        const engine_run_t embedded = run_engine(std::string("position fen ") + FEN + "\nnnue\n");
        const engine_run_t run =
            run_engine("setoption name EvalFile value " + good + "\nsetoption name EvalFile value " + value +
                       "\nposition fen " + FEN + "\nnnue\n");
        EXPECT_EQ(last_line(run.output), last_line(embedded.output)) << value;
        EXPECT_NE(last_line(run.output) + "\n", good_output);
        EXPECT_NE(run.output.find("info string net " + std::string(marlet_embedded_net_name) + " in use: 768x"),
                  std::string::npos);
    }
}

// eval prints the evaluation in force: the net's with Use NNUE on, the designed one again
// with it off.
TEST_F(NnueFiles, EvalFollowsUseNnue) {
    const std::string designed = run_engine(std::string("position fen ") + FEN + "\neval\n").output;
    const engine_run_t run =
        run_engine("setoption name EvalFile value " + good + "\nsetoption name Use NNUE value true\n" +
                   "position fen " + FEN + "\neval\nsetoption name Use NNUE value false\neval\n");
    const std::string net_eval = good_output.substr(good_output.find(" eval ") + 1);
    EXPECT_EQ(run.output, loaded_line(good) + net_eval + designed);
    EXPECT_NE(net_eval, designed);
}

// Several search threads with the net, each with accumulators of its own (under the thread
// sanitizer a data race ends the engine with a non-zero status); a search on more threads
// than the last gets stacks for the new ones.
TEST(ThreadedSearch, FourThreadsWithTheNet) {
    const engine_run_t run = run_engine(
        "setoption name Use NNUE value true\nsetoption name Threads value 4\nposition startpos moves e2e4 c7c5\n"
        "go depth 8\nsetoption name Threads value 6\nposition startpos moves d2d4\ngo movetime 300\n"
        "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -\ngo depth 6\n");
    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> replies;
    for (const std::string &line : lines_of(run.output))
        if (line.rfind("bestmove ", 0) == 0) replies.push_back(words_of(line)[1]);
    ASSERT_EQ(replies.size(), 3u) << run.output;
    EXPECT_TRUE(legal_in(START_FEN + " moves e2e4 c7c5", replies[0]));
    EXPECT_TRUE(legal_in(START_FEN + " moves d2d4", replies[1]));
    EXPECT_EQ(replies[2], "a1a8");
}

// A strength level searches with the designed evaluation whatever Use NNUE says (its rating
// was measured with it); the net is in force again for the next unlimited search.
TEST(StrengthLevels, SearchWithTheDesignedEvaluation) {
    // The progress lines and answers without their times, which differ from run to run.
    // The level's draw among its lines is seeded by the position's key: the keys come from
    // Key Seed, renewed by ucinewgame.
    auto searched = [](const std::string &output) {
        std::string kept;
        for (const std::string &line : lines_of(without_timing(output)))
            if (line.rfind("info depth", 0) == 0 || line.rfind("bestmove", 0) == 0) kept += line + "\n";
        return kept;
    };
    const std::string limited =
        "setoption name Key Seed value 1\nucinewgame\nsetoption name UCI_LimitStrength value true\n"
        "setoption name UCI_Elo value 1500\nposition startpos moves e2e4 e7e5 g1f3\ngo depth 30\n";
    const std::string unlimited = "ucinewgame\nposition startpos moves d2d4 d7d5\ngo depth 7\n";
    // The same keys in a fresh session as after the level's search (Key Seed 1 gives every
    // renewal the same keys): with keys from the clock, two searches of the same position can
    // meet other collisions in the table and count a few other nodes.
    const std::string seeded = "setoption name Key Seed value 1\n";
    const std::string designed = searched(run_engine(limited).output);
    ASSERT_NE(designed.find("bestmove"), std::string::npos);
    EXPECT_EQ(searched(run_engine("setoption name Use NNUE value true\n" + limited).output), designed);

    const std::string net = searched(run_engine("setoption name Use NNUE value true\n" + seeded + unlimited).output);
    const std::string after = searched(run_engine("setoption name Use NNUE value true\n" + limited +
                                                  "setoption name UCI_LimitStrength value false\n" + unlimited)
                                           .output);
    EXPECT_EQ(after, designed + net);
    EXPECT_NE(net, searched(run_engine(seeded + unlimited).output));
}

// The words beyond the design with the net as the evaluation, one session: several lines,
// searchmoves, a ponder search and its hit, Chess960 castling, tablebases and a mate.
TEST(WithTheNet, EveryKindOfSearchAnswers) {
    engine_session_t s;
    auto answer = [&](const std::string &input) {
        s.engine.send(input);
        return words_of(s.next("bestmove", 60000) + " -");
    };
    s.engine.send("setoption name Use NNUE value true\nsetoption name MultiPV value 3\nposition startpos\ngo depth 8\n");
    std::vector<std::string> a = words_of(s.next("bestmove", 60000) + " -");
    std::string out = s.output();
    EXPECT_EQ(field_of(last_info_before(out, out.rfind("bestmove")), "multipv"), "3");
    EXPECT_TRUE(legal_in(START_FEN, a[1])) << a[1];
    s.engine.send("setoption name MultiPV value 1\n");

    a = answer("go depth 9 searchmoves a2a3 h2h4\n");
    EXPECT_TRUE(a[1] == "a2a3" || a[1] == "h2h4") << a[1];

    s.engine.send("setoption name Ponder value true\nposition startpos moves e2e4 e7e5\ngo ponder wtime 3000 btime 3000\n");
    EXPECT_EQ(s.next("bestmove", 500), "") << "answered while pondering";
    a = answer("ponderhit\n");
    EXPECT_TRUE(legal_in(START_FEN + " moves e2e4 e7e5", a[1])) << a[1];
    s.engine.send("setoption name Ponder value false\n");

    const std::string chess960 = "1k6/ppp5/8/8/8/8/5PPP/4K2R w K -";
    a = answer("setoption name UCI_Chess960 value true\nposition fen " + chess960 + "\ngo depth 8\n");
    castling.chess960 = true;
    EXPECT_TRUE(legal_in(chess960, a[1])) << a[1];
    castling.chess960 = false;
    s.engine.send("setoption name UCI_Chess960 value false\n");

    a = answer(std::string("setoption name SyzygyPath value ") + MARLET_TEST_DATA + "/syzygy\n" +
               "position fen 8/8/8/8/8/2k5/8/KBN5 w - -\ngo depth 8\n");
    out = s.output();
    EXPECT_NE(field_of(last_info_before(out, out.rfind("bestmove")), "tbhits"), "");
    EXPECT_TRUE(legal_in("8/8/8/8/8/2k5/8/KBN5 w - -", a[1])) << a[1];

    a = answer("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -\ngo mate 1\n");
    EXPECT_EQ(a[1], "a1a8");
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(), 0);
}

}  // namespace
