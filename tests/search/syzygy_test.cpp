// The Syzygy tablebases: the root keeps the tables' result and shows it in the band just
// inside the mate scores; paths and files that are no tables are named and left out; and
// without tables nothing of them shows.
#include "search/syzygy.h"
#include "search/tb_header.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "engine_process.h"
#include "movegen/move_list.h"
#include "movegen/movegen_helpers.h"
#include "uci/info_lines.h"

namespace {

namespace fs = std::filesystem;

const std::string TABLES = MARLET_TEST_DATA "/syzygy";

// One position of the fixture: the tables' result for the side to move and its moves by result.
struct tb_position_t {
    std::string fen, result;
    std::vector<std::string> win, draw, loss;
};

std::vector<tb_position_t> read_fixture() {
    std::vector<tb_position_t> positions;
    std::ifstream in(MARLET_TEST_DATA "/syzygy_positions.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, ';');) fields.push_back(f);
        fields.resize(5);
        positions.push_back({fields[0], words_of(fields[1])[0], words_of(fields[2]), words_of(fields[3]),
                             words_of(fields[4])});
    }
    return positions;
}

bool contains(const std::vector<std::string> &list, const std::string &word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Whether a score text ("cp N", "mate N") says the side to move wins (1), draws (0) or
// loses (-1) the way the tables say it: a win in the band or a mate, a draw exactly 0.
int score_class(const std::string &line) {
    const std::vector<std::string> w = words_of(line);
    for (size_t i = 0; i + 2 < w.size(); i++) {
        if (w[i] != "score") continue;
        const int v = std::atoi(w[i + 2].c_str());
        if (w[i + 1] == "mate") return v > 0 ? 1 : -1;
        if (is_tb_win(v)) return 1;
        if (is_tb_loss(v)) return -1;
        return v == 0 ? 0 : 99;
    }
    return 99;
}

// The search's last progress line and its answer.
struct answer_t {
    std::string info, move;
};

answer_t search(engine_session_t &s, const std::string &position, const std::string &go) {
    s.engine.send(position + "\n" + go + "\n");
    answer_t a;
    for (std::string line; !(line = s.next("", 60000)).empty();) {
        if (line.rfind("info depth", 0) == 0) a.info = line;
        if (line.rfind("bestmove ", 0) == 0) {
            a.move = words_of(line)[1];
            return a;
        }
    }
    return a;
}

// A session with the test tables loaded.
struct tables_session_t : engine_session_t {
    explicit tables_session_t(const std::string &path = TABLES) {
        engine.send("setoption name SyzygyPath value " + path + "\n");
        loaded = next("info string");
    }
    std::string loaded;
};

TEST(Syzygy, RootKeepsTheTablesResultInEveryKindOfTable) {
    if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
    tables_session_t s;
    EXPECT_EQ(s.loaded, "info string Syzygy tablebases: 35 tables (35 with distance to zeroing) of up to 4 men");
    const std::vector<tb_position_t> positions = read_fixture();
    ASSERT_GE(positions.size(), 15u);
    for (const tb_position_t &p : positions) {
        const answer_t a = search(s, "position fen " + p.fen, "go depth 8");
        const int expected = p.result == "win" ? 1 : p.result == "loss" ? -1 : 0;
        EXPECT_EQ(score_class(a.info), expected) << p.fen << "\n" << a.info;
        // A win is answered with a winning move, a draw with no losing one.
        const std::vector<std::string> &allowed = expected == 1 ? p.win : p.loss;
        EXPECT_EQ(contains(allowed, a.move), expected != 0) << p.fen << ": " << a.move;
        // The hits come right after the speed.
        const std::vector<std::string> w = words_of(a.info);
        const auto nps = std::find(w.begin(), w.end(), "nps");
        ASSERT_LT(nps + 3, w.end()) << a.info;
        EXPECT_EQ(nps[2], "tbhits") << a.info;
        EXPECT_EQ(nps[4], "pv") << a.info;
    }
}

// KBN v K with 58 plies to mate: 60 plies after the last capture the fifty-move rule comes
// first, so with the rule the win is a draw, and without it a win.
TEST(Syzygy, FiftyMoveRuleTurnsALateWinIntoADraw) {
    if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
    const tb_position_t kbn = read_fixture()[0];
    ASSERT_EQ(kbn.fen, "8/8/8/8/8/2k5/8/KBN5 w - - 0 1");
    const std::string late = "position fen 8/8/8/8/8/2k5/8/KBN5 w - - 60 40";
    tables_session_t s;
    answer_t a = search(s, late, "go depth 6");
    EXPECT_EQ(score_class(a.info), 0) << a.info;
    EXPECT_FALSE(contains(kbn.loss, a.move));
    s.engine.send("setoption name Syzygy50MoveRule value false\n");
    a = search(s, late, "go depth 6");
    EXPECT_EQ(score_class(a.info), 1) << a.info;
    EXPECT_TRUE(contains(kbn.win, a.move)) << a.move;
}

// A mate the search finds in a position the tables hold is still shown as a mate.
TEST(Syzygy, MateStaysAMate) {
    if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
    tables_session_t s;
    answer_t a = search(s, "position fen k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", "go depth 5");
    EXPECT_EQ(field_of(a.info, "mate"), "1") << a.info;
    EXPECT_EQ(a.move, "g1g8");
}

// searchmoves and MultiPV choose among the moves the tables keep.
TEST(Syzygy, SearchmovesAndMultiPVChooseAmongTheKeptMoves) {
    if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
    const tb_position_t kbn = read_fixture()[0];
    tables_session_t s;
    answer_t a = search(s, "position fen " + kbn.fen, "go depth 5 searchmoves b1c2 a1a2 c1b3");
    EXPECT_EQ(a.move, "a1a2");
    EXPECT_EQ(score_class(a.info), 1) << a.info;
    // Only drawing moves listed: the best of them keep the draw.
    a = search(s, "position fen " + kbn.fen, "go depth 5 searchmoves b1c2 c1b3");
    EXPECT_TRUE(a.move == "b1c2" || a.move == "c1b3") << a.move;
    EXPECT_EQ(score_class(a.info), 0) << a.info;

    s.engine.send("setoption name MultiPV value 20\nposition fen " + kbn.fen + "\ngo depth 4\n");
    std::vector<std::string> lines;
    for (std::string line; !(line = s.next("", 20000)).empty() && line.rfind("bestmove", 0) != 0;)
        if (line.rfind("info depth 4 multipv", 0) == 0) lines.push_back(line);
    // Each depth shows every winning move, and only those.
    ASSERT_GE(lines.size(), kbn.win.size());
    const std::vector<std::string> last(lines.end() - static_cast<long>(kbn.win.size()), lines.end());
    for (const std::string &line : last) {
        EXPECT_TRUE(contains(kbn.win, pv_of(line)[0])) << line;
        EXPECT_EQ(score_class(line), 1) << line;
    }
}

// How many answers a session's output holds.
long bestmove_lines(const std::string &out) {
    const std::vector<std::string> lines = lines_of(out);
    return std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.rfind("bestmove ", 0) == 0; });
}

// Folders and files that are no tables: each named in a line of its own, left out, and the
// search goes on with what is sound.
class SyzygyBadInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
        char name[] = "/tmp/marlet-tb-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    // A folder of copies of the named test tables.
    std::string folder(const std::string &name, const std::vector<std::string> &files) {
        const std::string path = dir + "/" + name;
        fs::create_directories(path);
        for (const std::string &f : files) fs::copy_file(TABLES + "/" + f, path + "/" + f);
        return path;
    }
    std::string dir;
};

TEST_F(SyzygyBadInput, EachIsNamedAndTheSearchGoesOn) {
    const std::string empty = folder("empty", {});
    const std::string krk = folder("krk", {"KRvK.rtbw", "KRvK.rtbz"});
    const std::string bad = folder("bad", {"KRvK.rtbw", "KRvK.rtbz", "KQvK.rtbz"});
    {
        // A header that is no table's, and a table cut to half its size.
        std::ofstream(bad + "/KQvK.rtbw", std::ios::binary) << std::string(256 + 16, 'x');
        const uintmax_t size = fs::file_size(bad + "/KRvK.rtbz");
        fs::resize_file(bad + "/KRvK.rtbz", size / 2);
    }
    const std::string missing = dir + "/missing", longest(5000, 'a');
    struct bad_case_t {
        std::string path;
        std::vector<std::string> said;
    } cases[] = {
        {missing,
         {"info string SyzygyPath folder " + missing + " not found",
          "info string no Syzygy tablebases found in " + missing}},
        {empty, {"info string no Syzygy tablebases found in " + empty}},
        {bad,
         {"info string tablebase file " + bad + "/KQvK.rtbw left out: its header is not that of a table",
          "info string tablebase file " + bad + "/KRvK.rtbz left out: its size (" +
              std::to_string(fs::file_size(bad + "/KRvK.rtbz")) + " bytes) is not that of a whole table",
          "info string Syzygy tablebases: 1 table (0 with distance to zeroing) of up to 3 men"}},
        {"/" + longest,
         {"info string SyzygyPath folder /" + longest.substr(0, 159) + "... not found",
          "info string no Syzygy tablebases found in /" + longest.substr(0, 159) + "..."}},
        {missing + ":" + krk,
         {"info string SyzygyPath folder " + missing + " not found",
          "info string Syzygy tablebases: 1 table (1 with distance to zeroing) of up to 3 men"}},
        // Empty parts of a path are no folders.
        {"::" + krk + ":", {"info string Syzygy tablebases: 1 table (1 with distance to zeroing) of up to 3 men"}},
    };
    engine_session_t s;
    for (const bad_case_t &c : cases) {
        s.engine.send("setoption name SyzygyPath value " + c.path + "\n");
        std::vector<std::string> said;
        for (size_t i = 0; i < c.said.size(); i++) said.push_back(s.next("info string"));
        std::sort(said.begin(), said.end());
        std::vector<std::string> expected = c.said;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(said, expected) << c.path.substr(0, 80);
        // KQ v K and KR v K are searched with whatever holds.
        for (const char *fen : {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "8/8/8/8/8/2k5/8/KR6 w - - 0 1"}) {
            const answer_t a = search(s, std::string("position fen ") + fen, "go depth 6");
            EXPECT_NE(a.move, "") << fen;
            EXPECT_NE(a.move, "(none)") << fen;
        }
    }
    EXPECT_EQ(s.engine.read_until("", 0).find("info string", s.read), std::string::npos);
}

// A second path replaces the first, also after a search that used the first one's tables;
// an empty value turns the tables off, and then nothing of them shows.
TEST(Syzygy, SecondPathReplacesTheFirstAndEmptyTurnsThemOff) {
    if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
    tables_session_t s;
    answer_t a = search(s, "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "go depth 10");
    EXPECT_EQ(score_class(a.info), 1) << a.info;
    s.engine.send("setoption name SyzygyPath value " + TABLES + ":" + TABLES + "\n");
    EXPECT_EQ(s.next("info string"),
              "info string Syzygy tablebases: 35 tables (35 with distance to zeroing) of up to 4 men");
    a = search(s, "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "go depth 10");
    EXPECT_EQ(score_class(a.info), 1) << a.info;
    s.engine.send("setoption name SyzygyPath value <empty>\n");
    EXPECT_EQ(s.next("info string"), "info string Syzygy tablebases off");
    a = search(s, "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "go depth 6");
    EXPECT_EQ(field_of(a.info, "tbhits"), "");
    EXPECT_FALSE(is_tb_win(std::atoi(field_of(a.info, "cp").c_str()))) << a.info;
    // Off again: nothing is said.
    s.engine.send("setoption name SyzygyPath value\nisready\n");
    EXPECT_EQ(s.next(""), "readyok");
}

// Bench never probes: its signature is the same with tables loaded.
TEST(Syzygy, BenchIgnoresTheTables) {
    tables_session_t s;
    s.engine.send("bench\n");
    const std::string last = s.next("13650713 nodes", 120000);
    EXPECT_NE(last, "") << s.output().substr(s.output().size() > 2000 ? s.output().size() - 2000 : 0);
}

// Every search thread probes; under the thread sanitizer a data race ends the engine with a
// non-zero status.
TEST(ThreadedSearch, FourThreadsProbeTheTables) {
    if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
    engine_run_t run = run_engine("setoption name SyzygyPath value " + TABLES +
                                  "\nsetoption name Threads value 4\n"
                                  "position fen 8/8/3k4/8/8/2PK4/2R5/8 w - - 0 1\ngo depth 14\n"
                                  "position fen 8/8/8/3pP3/8/8/k7/7K w - d6 0 1\ngo depth 14\n");
    EXPECT_EQ(run.exit_status, 0);
    const std::vector<std::string> lines = lines_of(run.output);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.rfind("bestmove", 0) == 0; }),
              2);
}

// Loading the tables leaves the game as it was: a Chess960 game keeps its castling, whether
// the path is set before or after its position, and every count of the Chess960 perft
// positions stays what it is.
TEST(Syzygy, LoadingLeavesAChess960GameAsItWas) {
    if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
    const std::string chess960 = "setoption name UCI_Chess960 value true\n";
    const std::string load = "setoption name SyzygyPath value " + TABLES + "\n";
    const std::string out = engine_transcript(
        chess960 + "position fen 1r1k2r1/pppppppp/8/8/8/8/PPPPPPPP/1R1K2R1 w GBgb - 0 1\n" + load + "divide 1\n");
    EXPECT_NE(out.find("\ntotal 25\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nd1b1 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nd1g1 1\n"), std::string::npos) << out;

    std::string input = chess960;
    std::vector<std::string> expected;
    std::ifstream in(MARLET_TEST_DATA "/chess960_perft.epd");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::string position = line.substr(0, line.find(';'));
        const std::string d4 = line.substr(line.find(";D4 ") + 4);
        const std::string count = d4.substr(0, d4.find(' '));
        input += load + "position fen " + position + "\nperft 4\n";
        input += "position fen " + position + "\n" + load + "perft 4\n";
        expected.insert(expected.end(), 2, "perft(4)=" + count + ",");
    }
    ASSERT_EQ(expected.size(), 48u);
    std::vector<std::string> counted;
    for (const std::string &line : lines_of(engine_transcript(input)))
        if (line.rfind("perft(4)=", 0) == 0) counted.push_back(words_of(line)[0]);
    EXPECT_EQ(counted, expected);
}

// A pawn on the first or last rank: no table holds such a board, and the library, which
// checks nothing, reads outside its tables for one. Neither probe is given it, so it is
// searched as without tables: at the root a legal move, and deeper in the tree (where every
// position of four men keeps its pawn on the last rank) not one hit.
const char *const PAWN_ON_AN_END_RANK[] = {
    "4k2P/8/8/8/8/8/8/4K3 w - - 0 1", "4k2P/8/8/8/8/8/8/4K3 b - - 0 1",  // White's, on rank 8
    "4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "4k3/8/8/8/8/8/8/P3K3 b - - 0 1",  // White's, on rank 1
    "4k3/8/8/8/8/8/8/4K2p w - - 0 1", "4k3/8/8/8/8/8/8/4K2p b - - 0 1",  // Black's, on rank 1
    "p3k3/8/8/8/8/8/8/4K3 w - - 0 1", "p3k3/8/8/8/8/8/8/4K3 b - - 0 1",  // Black's, on rank 8
};

TEST(Syzygy, APawnOnAnEndRankIsNeverProbed) {
    if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
    syzygy_set_path(TABLES.c_str());
    ASSERT_EQ(syzygy_largest(), 4);
    static search_data_t sd;
    int score = 0;
    tb_root_rank_t ranks[MAX_MOVES];
    read_fen(&sd, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0);
    ASSERT_TRUE(syzygy_probe_wdl(*sd.pos, 0, score)) << "the tables hold K+P v K";
    for (const char *fen : PAWN_ON_AN_END_RANK) {
        read_fen(&sd, fen, 0);
        EXPECT_FALSE(syzygy_probe_wdl(*sd.pos, 0, score)) << fen;
        EXPECT_EQ(syzygy_rank_root(*sd.pos, 0, false, ranks), 0) << fen;
    }
    syzygy_set_path("");
}

TEST(Syzygy, APawnOnAnEndRankIsSearchedAsWithoutTables) {
    if (!syzygy_supported()) GTEST_SKIP() << "built without the Fathom library";
    tables_session_t s;
    for (const char *fen : PAWN_ON_AN_END_RANK) {
        const answer_t a = search(s, std::string("position fen ") + fen, "go depth 8");
        EXPECT_TRUE(legal_in(fen, a.move)) << fen << ": " << a.move;
    }
    // The knight or the pawn can be taken at once, leaving four men and the pawn on a8 (or
    // a1) for good: those positions are never probed.
    for (const char *fen : {"P7/1K6/8/8/3p4/2N5/8/7k w - - 0 1", "P7/1K6/8/8/3p4/2N5/8/7k b - - 0 1",
                            "7K/8/2n5/3P4/8/8/1k6/p7 w - - 0 1", "7K/8/2n5/3P4/8/8/1k6/p7 b - - 0 1"}) {
        const answer_t a = search(s, std::string("position fen ") + fen, "go depth 8");
        EXPECT_TRUE(legal_in(fen, a.move)) << fen << ": " << a.move;
        EXPECT_EQ(field_of(a.info, "tbhits"), "0") << fen << "\n" << a.info;
    }
}

// A table that fails to open is left out under both its colourings: a search of the other
// side's material (here K v KQ with Black holding the queen, after the rook is taken) never
// opens the file again, which search threads would do unguarded, and the library's own
// complaint never reaches standard error.
TEST_F(SyzygyBadInput, ATableThatFailsIsLeftOutForBothColours) {
    const std::string bad = folder("bad", {"KRvK.rtbw", "KRvK.rtbz", "KQvK.rtbz"});
    std::ofstream(bad + "/KQvK.rtbw", std::ios::binary) << std::string(256 + 16, 'x');
    const std::string errors = dir + "/stderr";
    {
        engine_process_t engine(MARLET_BINARY, nullptr, 0, errors.c_str());
        engine.send("setoption name SyzygyPath value " + bad +
                    "\nsetoption name Threads value 4\n"
                    "position fen 7k/8/8/3q4/8/8/8/K2R4 w - - 0 1\ngo depth 12\n"
                    "position fen 7k/8/8/3q4/8/8/8/K2R4 b - - 0 1\ngo depth 12\nquit\n");
        engine.close_input();
        const std::string out = engine.read_all();
        EXPECT_EQ(engine.wait_exit(), 0);
        EXPECT_EQ(bestmove_lines(out), 2) << out;
    }
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "");
}

// A file with a table's magic number and size but a header that does not describe the pieces
// of its name (random bytes after the magic, or one piece changed) would stop the program
// inside the library at its first probe: it is named and left out like every bad file, and
// positions whose probes could reach it are searched as without it.
TEST_F(SyzygyBadInput, AHeaderThatMisdescribesItsPiecesIsLeftOut) {
    const std::string bad = folder("bad", {"KBvK.rtbw", "KBvK.rtbz", "KNvK.rtbw", "KNvK.rtbz", "KBvKN.rtbz"});
    {
        std::ifstream real(TABLES + "/KBvKN.rtbw", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
        uint64_t seed = 12345;
        for (size_t i = 4; i < bytes.size(); i++) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            bytes[i] = static_cast<char>(seed >> 56);
        }
        std::ofstream(bad + "/KBvKN.rtbw", std::ios::binary) << bytes;
        // The distance-to-zero file keeps its body; its first piece becomes a rook.
        std::fstream dtz(bad + "/KBvKN.rtbz", std::ios::binary | std::ios::in | std::ios::out);
        char piece;
        dtz.seekg(6);
        dtz.get(piece);
        dtz.seekp(6);
        dtz.put(static_cast<char>((piece & 0xf0) | ((piece & 0x08) | 4)));
    }
    engine_process_t engine;
    engine.send("setoption name SyzygyPath value " + bad +
                "\nposition fen 8/8/8/3k4/8/2n5/1B1K4/8 w - - 0 1\ngo depth 10\n"
                "position fen 8/8/8/3k4/8/2n5/1B1K4/8 b - - 0 1\ngo depth 10\n"
                "position fen 8/8/8/3k4/8/8/1B1K4/8 w - - 0 1\ngo depth 6\nquit\n");
    engine.close_input();
    const std::string out = engine.read_all();
    EXPECT_EQ(engine.wait_exit(), 0) << out;
    for (const char *file : {"/KBvKN.rtbw", "/KBvKN.rtbz"})
        EXPECT_NE(out.find("info string tablebase file " + bad + file + " left out: its header is not that of a table\n"),
                  std::string::npos)
            << out;
    EXPECT_NE(out.find("info string Syzygy tablebases: 2 tables (2 with distance to zeroing) of up to 3 men\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(bestmove_lines(out), 3)
        << out;
}

// Which tables a probe can reach: captures take men of either side away and promotions turn
// pawns into pieces, in either colouring of the table.
TEST(TableHeader, MaterialsAProbeCanReach) {
    const struct {
        const char *from, *to;
        bool reaches;
    } cases[] = {
        {"KBvKN", "KBvKN", true},  {"KBvKNP", "KBvKN", true}, {"KNvKB", "KBvKN", true},
        {"KPvKN", "KQvK", true},   {"KPPvK", "KQRvK", true},  {"KBvK", "KBvKN", false},
        {"KRvKN", "KBvKN", false}, {"KPvK", "KQQvK", false},  {"KQvKR", "KRvKQ", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tb_material_reaches(tb_material_of_name(c.from), tb_material_of_name(c.to)), c.reaches)
            << c.from << " -> " << c.to;
    // Every real table's header describes its own pieces, and not those of another table.
    const struct {
        const char *name, *other;
    } tables[] = {{"KBvKN", "KNvKB"}, {"KPvKP", "KPvKN"}, {"KBvKP", "KPvKB"}, {"KPPvK", "KPNvK"}, {"KQvKR", "KRvKQ"}};
    for (const auto &t : tables)
        for (const bool wdl : {true, false}) {
            std::ifstream in(TABLES + "/" + t.name + (wdl ? ".rtbw" : ".rtbz"), std::ios::binary);
            unsigned char head[TB_HEADER_BYTES] = {};
            in.read(reinterpret_cast<char *>(head), sizeof head);
            EXPECT_TRUE(tb_header_matches(head, sizeof head, t.name, wdl)) << t.name << wdl;
            EXPECT_FALSE(tb_header_matches(head, sizeof head, t.other, wdl)) << t.other << wdl;
        }
}

}  // namespace
