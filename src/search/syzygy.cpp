#include "search/syzygy.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "board/print.h"

#ifdef MARLET_SYZYGY
#include <tbprobe.h>

#include <filesystem>
#include <fstream>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/pins.h"
#include "board/platform.h"
#include "movegen/move_list.h"
#include "movegen/position_moves.h"
#include "search/tb_header.h"
#endif

syzygy_options_t syzygy_options;
int tb_probe_men = 0;
int tb_root_men = 0;

namespace {

int largest = 0;  // men of the largest table that answered when loaded

}  // namespace

int syzygy_largest() {
    return largest;
}

void syzygy_update_limit() {
    tb_probe_men = std::min(syzygy_options.probe_limit, largest);
    tb_root_men = largest;
}

int tb_rank_result(int rank) {
    // Every win the fifty-move rule allows ranks 900 or more; below, down to 1, the rule
    // turns the win into a draw. Losses mirror that.
    const int bound = syzygy_options.rule50 ? 900 : 1;
    return rank >= bound ? 1 : rank <= -bound ? -1 : 0;
}

namespace {

bool turns_probing_off(const char *path) {
    return path[0] == 0 || std::strcmp(path, "<empty>") == 0;
}

}  // namespace

#ifndef MARLET_SYZYGY

bool syzygy_supported() {
    return false;
}

void syzygy_set_path(const char *path) {
    if (!turns_probing_off(path)) print("info string this build has no tablebase support: SyzygyPath ignored\n");
}

bool syzygy_probe_wdl(const position_t &, int, int &) {
    return false;
}

int syzygy_rank_root(const position_t &, int, bool, tb_root_rank_t *) {
    return 0;
}

#else

namespace {

#ifdef _WIN32
constexpr char PATH_SEPARATOR = ';';
#else
constexpr char PATH_SEPARATOR = ':';
#endif

// The first bytes of every sound table file, by kind.
constexpr unsigned char WDL_MAGIC[4] = {0x71, 0xe8, 0x23, 0x5d};
constexpr unsigned char DTZ_MAGIC[4] = {0xd7, 0x66, 0x0c, 0xa5};

// Folder and file names in messages are cut so that every line stays short.
std::string shown_name(const std::string &name) {
    constexpr size_t MAX_SHOWN = 160;
    return name.size() <= MAX_SHOWN ? name : name.substr(0, MAX_SHOWN) + "...";
}

// "KRPvKB": a king, then the other pieces of one side; 'v'; the same for the other side.
bool is_table_name(const std::string &name) {
    const size_t v = name.find('v');
    if (v == std::string::npos || name.size() < 3 || name[0] != 'K' || v + 1 >= name.size() || name[v + 1] != 'K')
        return false;
    for (size_t i = 1; i < name.size(); i++)
        if (i != v && i != v + 1 && !std::strchr("QRBNP", name[i])) return false;
    return name.find('v', v + 1) == std::string::npos;
}

// What the folders hold: the names of every win/draw/loss file (sound or not: the library
// opens them all, so all are opened before a search), and of the sound distance-to-zero files.
struct folder_scan_t {
    std::vector<std::string> wdl, dtz;
    std::string folders;  // the folders found, each followed by the separator
};

// The tables whose headers do not describe the pieces of their names. The library would
// stop the program at their first probe, so no probe may reach them: positions from which
// a capture or promotion leads to a left-out win/draw/loss table are searched as without
// tables, and roots that could reach a left-out distance-to-zero table are ranked by
// win/draw/loss alone.
std::vector<tb_material_t> retired_wdl, retired_dtz;

bool reaches_any(const position_t &pos, const std::vector<tb_material_t> &retired) {
    if (retired.empty()) return false;
    const tb_material_t m = tb_material_of_position(pos);
    return std::any_of(retired.begin(), retired.end(), [&](const tb_material_t &r) { return tb_material_reaches(m, r); });
}

enum table_file_e { TABLE_SOUND, TABLE_UNSOUND, TABLE_MISDESCRIBED };

void add_once(std::vector<std::string> &names, const std::string &name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// A sound table file has the magic number of its kind, the size every table has (16 bytes
// more than a multiple of 64) and a header that describes the pieces of its name. Anything
// else is named and left out.
table_file_e check_table_file(const std::filesystem::path &file, const std::string &name, bool wdl) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    const std::string shown = shown_name(file.string());
    if (ec) {
        print("info string tablebase file %s left out: it cannot be read\n", shown.c_str());
        return TABLE_UNSOUND;
    }
    if (size % 64 != 16) {
        print("info string tablebase file %s left out: its size (%" PRIu64 " bytes) is not that of a whole table\n",
              shown.c_str(), static_cast<uint64_t>(size));
        return TABLE_UNSOUND;
    }
    unsigned char head[TB_HEADER_BYTES] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char *>(head), sizeof head);
    const size_t got = static_cast<size_t>(in.gcount());
    if (got < 4 || std::memcmp(head, wdl ? WDL_MAGIC : DTZ_MAGIC, 4) != 0) {
        print("info string tablebase file %s left out: its header is not that of a table\n", shown.c_str());
        return TABLE_UNSOUND;
    }
    if (!tb_header_matches(head, got, name, wdl)) {
        print("info string tablebase file %s left out: its header is not that of a table\n", shown.c_str());
        return TABLE_MISDESCRIBED;
    }
    return TABLE_SOUND;
}

void scan_folder(const std::string &folder, folder_scan_t &scan) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        print("info string SyzygyPath folder %s not found\n", shown_name(folder).c_str());
        return;
    }
    scan.folders += folder + PATH_SEPARATOR;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path &file = it->path();
        const std::string ext = file.extension().string(), name = file.stem().string();
        const bool wdl = ext == ".rtbw", dtz = ext == ".rtbz";
        if ((!wdl && !dtz) || !is_table_name(name)) continue;
        const table_file_e checked = check_table_file(file, name, wdl);
        if (checked == TABLE_MISDESCRIBED)
            (wdl ? retired_wdl : retired_dtz).push_back(tb_material_of_name(name));
        else if (wdl)
            add_once(scan.wdl, name);
        else if (checked == TABLE_SOUND)
            add_once(scan.dtz, name);
    }
}

// The position in the library's terms: its bitboards count a1 as square 0, the engine's
// count a8, so every board is mirrored by reversing its bytes.
struct tb_position_t {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool white_to_move;
};

tb_position_t tb_position(const position_t &pos) {
    auto m = [](uint64_t b) { return __builtin_bswap64(b); };
    return {m(pos.occ[WHITE]),
            m(pos.occ[BLACK]),
            m(bit(pos.k_sq[WHITE]) | bit(pos.k_sq[BLACK])),
            m(pos.piece_occ[QUEEN]),
            m(pos.piece_occ[ROOK]),
            m(pos.piece_occ[BISHOP]),
            m(pos.piece_occ[KNIGHT]),
            m(pos.piece_occ[PAWN]),
            pos.ep_sq == NO_SQUARE ? 0u : static_cast<unsigned>(pos.ep_sq ^ 56),
            pos.side == WHITE};
}

// Whether any table can hold pos: one king a side and no pawn on the first or last rank.
// A board set up by hand can have such a pawn, and the library, which checks nothing,
// reads outside its own tables for one; such positions are searched as without tables.
bool tables_can_hold(const position_t &pos) {
    constexpr uint64_t FIRST_AND_LAST_RANKS = 0xff000000000000ffULL;
    return pos.k_sq[WHITE] != NO_SQUARE && pos.k_sq[BLACK] != NO_SQUARE &&
           !(pos.piece_occ[PAWN] & FIRST_AND_LAST_RANKS) && !reaches_any(pos, retired_wdl);
}

unsigned probe_wdl(const position_t &pos) {
    const tb_position_t t = tb_position(pos);
    return tb_probe_wdl(t.white, t.black, t.kings, t.queens, t.rooks, t.bishops, t.knights, t.pawns, 0, 0, t.ep,
                        t.white_to_move);
}

// A quiet position of the table's material: no capture for the side to move, no check.
// Its probe reaches the table itself, not only those after a capture. With `swapped` the
// colours change sides: the library keeps a table under the keys of both colourings, and
// each is looked up, and opened, on its own. The position is built from its pieces alone,
// so that nothing of the game (the castling layout of a Chess960 game) changes.
bool quiet_position(const std::string &name, bool swapped, position_t &pos) {
    uint64_t seed = 0x9e3779b97f4a7c15ULL;
    for (char c : name) seed = (seed ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    for (int attempt = 0; attempt < 10000; attempt++) {
        char board[64];
        std::memset(board, 0, sizeof board);
        bool black = swapped;
        for (char c : name) {
            if (c == 'v') {
                black = !black;
                continue;
            }
            int sq;
            do {
                seed ^= seed << 13;
                seed ^= seed >> 7;
                seed ^= seed << 17;
                sq = static_cast<int>(seed % 64);
            } while (board[sq] || (c == 'P' && (sq < 8 || sq >= 56)));
            board[sq] = black ? static_cast<char>(c + 32) : c;
        }
        char placement[80], *out = placement;
        for (int rank = 0; rank < 8; rank++) {
            int empty = 0;
            for (int file = 0; file < 8; file++) {
                const char piece = board[rank * 8 + file];
                if (!piece) {
                    empty++;
                    continue;
                }
                if (empty) *out++ = static_cast<char>('0' + empty);
                empty = 0;
                *out++ = piece;
            }
            if (empty) *out++ = static_cast<char>('0' + empty);
            if (rank < 7) *out++ = '/';
        }
        *out = 0;
        pos = position_of_placement(placement, WHITE);
        position_t other = pos;
        other.side ^= 1;
        set_pins_and_checks(other);
        if (other.in_check || pos.in_check) continue;
        move_t moves[MAX_MOVES];
        const int n = legal_moves(pos, moves);
        if (n > 0 && std::none_of(moves, moves + n, [&](move_t m) { return pos.board[move_to(m)] != EMPTY; }))
            return true;
    }
    return false;
}

// Opens the table of a name under both its keys, and tells whether it answered under both.
// A table that fails to open is retired under the key it was probed with alone, so both are
// probed whatever the first gave: otherwise a search thread would try the file again.
bool table_opens(const std::string &name) {
    bool opened = true;
    for (const bool swapped : {false, true}) {
        position_t pos;
        if (!quiet_position(name, swapped, pos) || probe_wdl(pos) == TB_RESULT_FAILED) opened = false;
    }
    return opened;
}

int men_of(const std::string &name) {
    return static_cast<int>(name.size()) - 1;
}

// Standard output and error are shut while the library loads: it reports the files it
// rejects there itself, in words of its own, and the engine reports them in its own.
struct output_silenced_t {
    silenced_output_t saved;
    output_silenced_t() : saved(silence_output()) {}
    ~output_silenced_t() { restore_output(saved); }
};

}  // namespace

bool syzygy_supported() {
    return true;
}

void syzygy_set_path(const char *path) {
    const bool had_tables = largest > 0;
    largest = 0;
    retired_wdl.clear();
    retired_dtz.clear();
    syzygy_update_limit();
    if (turns_probing_off(path)) {
        {
            output_silenced_t quiet;
            tb_init("");
        }
        if (had_tables) print("info string Syzygy tablebases off\n");
        return;
    }
    // The folders, and the files in them that are sound tables.
    folder_scan_t scan;
    const std::string all = path;
    size_t start = 0;
    for (;;) {
        const size_t end = all.find(PATH_SEPARATOR, start);
        const std::string folder = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) scan_folder(folder, scan);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Every table is opened now, from this thread: the library opens a table at its first
    // probe, and the build of it in the distributions does so without a lock, so no search
    // thread may be the first. A table that does not open is left out of the count.
    int tables = 0, dtz = 0;
    {
        // The library is given only the folders found: it misreads a path with an empty part.
        if (!scan.folders.empty()) scan.folders.pop_back();
        output_silenced_t quiet;
        tb_init(scan.folders.c_str());
        for (const std::string &name : scan.wdl) {
            if (!table_opens(name)) continue;
            tables++;
            largest = std::max(largest, men_of(name));
            if (std::find(scan.dtz.begin(), scan.dtz.end(), name) != scan.dtz.end()) dtz++;
        }
    }
    syzygy_update_limit();
    if (tables == 0)
        print("info string no Syzygy tablebases found in %s\n", shown_name(all).c_str());
    else
        print("info string Syzygy tablebases: %d table%s (%d with distance to zeroing) of up to %d men\n", tables,
              tables == 1 ? "" : "s", dtz, largest);
}

bool syzygy_probe_wdl(const position_t &pos, int ply, int &score) {
    if (!tables_can_hold(pos)) return false;
    const unsigned r = probe_wdl(pos);
    if (r == TB_RESULT_FAILED) return false;
    const bool rule50 = syzygy_options.rule50;
    if (r == TB_WIN || (r == TB_CURSED_WIN && !rule50))
        score = TB_WIN - ply;
    else if (r == TB_LOSS || (r == TB_BLESSED_LOSS && !rule50))
        score = ply - TB_WIN;
    else
        score = 0;
    return true;
}

int syzygy_rank_root(const position_t &pos, int halfmoves, bool repeated, tb_root_rank_t *out) {
    static TbRootMoves ranked;  // large: one, for the command thread
    if (!tables_can_hold(pos)) return 0;
    const tb_position_t t = tb_position(pos);
    const unsigned rule50 = static_cast<unsigned>(std::clamp(halfmoves, 0, 100));
    const bool use_rule50 = syzygy_options.rule50;
    if ((reaches_any(pos, retired_dtz) ||
         !tb_probe_root_dtz(t.white, t.black, t.kings, t.queens, t.rooks, t.bishops, t.knights, t.pawns, rule50, 0,
                           t.ep, t.white_to_move, repeated, use_rule50, &ranked)) &&
        !tb_probe_root_wdl(t.white, t.black, t.kings, t.queens, t.rooks, t.bishops, t.knights, t.pawns, rule50, 0,
                           t.ep, t.white_to_move, use_rule50, &ranked))
        return 0;
    for (unsigned i = 0; i < ranked.size; i++) {
        const TbMove m = ranked.moves[i].move;
        const int promotes = TB_MOVE_PROMOTES(m);  // 1 queen .. 4 knight; the engine's 4 queen .. 1 knight
        out[i].move = make_move_word(TB_MOVE_FROM(m) ^ 56, TB_MOVE_TO(m) ^ 56) |
                      static_cast<move_t>(promotes ? 5 - promotes : 0) << 13;
        out[i].rank = ranked.moves[i].tbRank;
    }
    return static_cast<int>(ranked.size);
}

#endif
