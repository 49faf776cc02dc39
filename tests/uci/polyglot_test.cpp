// The engine behind Debian's polyglot, the adapter xboard users run UCI engines with:
// xboard commands in, legal moves out, for set-up positions and a short game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "board/fen.h"
#include "engine_process.h"
#include "movegen/movegen_helpers.h"

namespace {

constexpr const char *POLYGLOT = "/usr/games/polyglot";

struct polyglot_t {
    std::string ini;
    engine_process_t process;
    size_t read = 0;
    explicit polyglot_t(const std::string &ini_path) : ini(ini_path), process(POLYGLOT, ini_path.c_str()) {}
    ~polyglot_t() { std::remove(ini.c_str()); }
    // The engine's next move as xboard sees it ("move e2e4"), "" when none comes.
    std::string next_move() {
        const std::string line = process.read_line_starting("move ", read);
        return line.empty() ? "" : line.substr(5);
    }
};

std::string write_ini() {
    char path[] = "/tmp/marlet-polyglot-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    std::ofstream ini(path);
    ini << "[PolyGlot]\nEngineCommand = " << MARLET_BINARY << "\nEngineDir = /tmp\nLog = false\nBook = false\n"
        << "[Engine]\nHash = 16\n";
    return path;
}

TEST(FrontEnd, XboardThroughPolyglot) {
    ASSERT_EQ(access(POLYGLOT, X_OK), 0) << "polyglot is missing (tools/install-deps.sh installs it)";
    polyglot_t pg(write_ini());
    pg.process.send("xboard\nprotover 2\n");
    ASSERT_NE(pg.process.read_line_starting("feature done=1", pg.read), "") << "no handshake";

    struct {
        const char *fen;
        const char *expected;  // "" when any legal move will do
    } positions[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", ""},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", ""},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8"},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", ""},
    };
    for (const auto &p : positions) {
        pg.process.send(std::string("new\nforce\nsetboard ") + p.fen + "\nsd 4\ngo\n");
        const std::string move = pg.next_move();
        EXPECT_TRUE(legal_in(p.fen, move)) << p.fen << ": \"" << move << "\"";
        if (*p.expected) {
            EXPECT_EQ(move, p.expected) << p.fen;
        }
    }

    // A short game against itself: after each move the engine is told to play the other side.
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    std::string moves;
    pg.process.send("new\nsd 3\ngo\n");
    for (int ply = 0; ply < 16; ply++) {
        if (ply > 0) pg.process.send("go\n");
        const std::string move = pg.next_move();
        ASSERT_TRUE(legal_in(start + " moves" + moves, move))
            << "ply " << ply << " after" << moves << ": \"" << move << "\"";
        moves += " " + move;
    }
    pg.process.send("quit\n");
    EXPECT_EQ(pg.process.wait_exit(), 0);
}

}  // namespace
