/*
 * Holds the board's lookup tables and computes them by stepping over ranks and files, with square
 * 0 at a8 and 63 at h1. Slider attacks are walked ray by ray once for each relevant occupancy and
 * stored where slider_index will later look for them. The fill order matters: bit counts come
 * first because they size the slider slices, and the piece areas come before the bishop masks,
 * king zones and lines built from them.
 */
#include "board/bitboard.h"

#include <algorithm>
#include <cstdlib>

#include "board/castling.h"

uint8_t popcnt_lookup[65536];
// Indexed by piece code, colour * 8 + type: rows 0-5 are White's, 8-13 Black's, and the rows
// between and after stay empty. Pawn rows hold attacks, not pushes.
bitboard_t _b_piece_area[16][64];
attack_lookup_t bishop_attack_lookup[64];
attack_lookup_t rook_attack_lookup[64];
// The sizes are the sums of 2^bits(mask) over the 64 squares, so the slices fill each table
// exactly.
bitboard_t bishop_attacks_table[BISHOP_TABLE_SIZE];
bitboard_t rook_attacks_table[ROOK_TABLE_SIZE];
bitboard_t _b_line[64][64];
bitboard_t _b_file[8];
bitboard_t _b_isolated_pawn_area[8];
bitboard_t _b_passer_area[2][64];
bitboard_t _b_doubled_pawn_area[2][64];
bitboard_t _b_king_zone[64];
uint8_t distance[64][64];
// Written by castling.cpp whenever a layout is set: 15 everywhere except on the castling rooks'
// squares, where the bit of that rook's right is cleared.
int32_t rook_c_flag_mask[64];

// clang-format off
const std::array<uint64_t, 128> magic = {
0x4c4380860440140ULL, 0x2002020a0c2000ULL, 0x8021021400402002ULL, 0x8004242280404200ULL,
0x804030800108200ULL, 0x2001040240080080ULL, 0x1040104400808ULL, 0x84808800900444ULL,
0x1200100411980200ULL, 0xb01080908480ULL, 0x5088081020090ULL, 0x1091041c21828802ULL,
0x4020210240020ULL, 0x3081011002101580ULL, 0x1500408824100408ULL, 0x2420020100880540ULL,
0x860904002840122ULL, 0x8022003110021082ULL, 0x2042001004001820ULL, 0x4a0800a402102440ULL,
0x884000a00940008ULL, 0x912006022100200ULL, 0x411044200822000ULL, 0x2012101092100ULL,
0xa0840808080800ULL, 0x204022004080801ULL, 0x1118020001020200ULL, 0x22008028008002ULL,
0x2001001021004000ULL, 0x4000820181004216ULL, 0x209122008c1000ULL, 0xc04206a0808400ULL,
0xa01082000082001ULL, 0x449043088421004ULL, 0x2000180600240c00ULL, 0xb200800030811ULL,
0x80840040101c0100ULL, 0x8012080600204040ULL, 0x808880040010100ULL, 0x18309282010040ULL,
0x428040484066080ULL, 0x6202085404500200ULL, 0x2400824240420800ULL, 0x820400d148003400ULL,
0x4240200410404c00ULL, 0x81116180a010040ULL, 0xc60084604a00040ULL, 0x28102020a000049ULL,
0x400480842021c040ULL, 0x2020124421984ULL, 0x4100410088041048ULL, 0x40800084040400ULL,
0x8200011002020416ULL, 0x5480810010a0a11ULL, 0x10101148428000ULL, 0xa002840802004040ULL,
0x2020622020210ULL, 0x228048280401ULL, 0x102500044041122ULL, 0x4421100400420880ULL,
0x2803001c04104414ULL, 0x2453012108104ULL, 0x210c00508120441ULL, 0x3040010400820040ULL,
0x8080102040008000ULL, 0x5440041000200048ULL, 0x8020008010000aULL, 0x200084200100420ULL,
0x200081020040200ULL, 0x600019002002824ULL, 0x40050811008020cULL, 0x100004881000126ULL,
0x5800440008020ULL, 0x2882002042090880ULL, 0x2802000801004ULL, 0x240808010000800ULL,
0x4480800800040082ULL, 0x408808004000200ULL, 0xba0004a8020001ULL, 0x1106000042040091ULL,
0x20208010400080ULL, 0x22060045028020ULL, 0x20008020100080ULL, 0x202020008102041ULL,
0xc50808008000400ULL, 0x68808002000400ULL, 0x510400c8100201ULL, 0x400006000100a444ULL,
0x483424818008400aULL, 0x8840008080200040ULL, 0x800100080802000ULL, 0x440100080800800ULL,
0x4000080080040080ULL, 0x9124040080020080ULL, 0x89000300040e00ULL, 0x80001020020488cULL,
0x9040002040800080ULL, 0x80d0002001400242ULL, 0x401901002002ULL, 0x30220901001000ULL,
0x80580005003100ULL, 0x22006c0a001008ULL, 0x802301144001248ULL, 0x20010042000084ULL,
0x4ac0400084228004ULL, 0x10004020004000ULL, 0x3110004020010100ULL, 0x598100009050020ULL,
0x4200080011010004ULL, 0x818020004008080ULL, 0x2a0708102040008ULL, 0x5201010080420004ULL,
0x100b124063800100ULL, 0x7808200240048980ULL, 0x8800200010008080ULL, 0x1099201001000900ULL,
0x100050010080100ULL, 0x400800200040080ULL, 0x2040280190020400ULL, 0x100c0100608200ULL,
0x201241088202ULL, 0x1040002042801b01ULL, 0x124090010200041ULL, 0x831002004081001ULL,
0x2003000800021005ULL, 0x80010002040008c1ULL, 0x208008122081004ULL, 0x4000008844002102ULL,
};
// clang-format on

namespace {

// Rank and file are tested apart because a square number alone would let a step off the h-file
// wrap onto the next rank.
bool on_board(int rank, int file) {
    return rank >= 0 && rank < 8 && file >= 0 && file < 8;
}

void init_popcnt_lookup() {
    // The builtin is used because popcnt itself may read this table.
    for (int i = 0; i < 65536; i++) popcnt_lookup[i] = static_cast<uint8_t>(__builtin_popcount(i));
}

void init_piece_area() {
    for (int colour = WHITE; colour <= BLACK; colour++) {
        for (int type = PAWN; type <= KING; type++) {
            bool slider = type == BISHOP || type == ROOK || type == QUEEN;
            for (int sq = 0; sq < 64; sq++) {
                bitboard_t area = 0;
                for (const step_t *v = attack_vec[type]; v->dr || v->df; v++) {
                    // Only pawns are mirrored for Black; the other step sets are symmetric. A
                    // white pawn on e4 (36) gets d5 (27) and f5 (29).
                    int dr = (type == PAWN && colour == BLACK) ? -v->dr : v->dr;
                    int r = (sq >> 3) + dr, f = (sq & 7) + v->df;
                    while (on_board(r, f)) {
                        area |= bit(r * 8 + f);
                        if (!slider) break;
                        r += dr;
                        f += v->df;
                    }
                }
                _b_piece_area[colour * 8 + type][sq] = area;
            }
        }
    }
}

// The rook's empty-board rays without the last square of each ray.
bitboard_t rook_mask(int sq) {
    bitboard_t mask = 0;
    for (const step_t *v = attack_vec[ROOK]; v->dr || v->df; v++) {
        int r = (sq >> 3) + v->dr, f = (sq & 7) + v->df;
        // Looks one step ahead, so a ray's last square is left out: a piece there cannot change
        // the attack set. From a8 this leaves 12 squares, hence 4096 entries.
        while (on_board(r + v->dr, f + v->df)) {
            mask |= bit(r * 8 + f);
            r += v->dr;
            f += v->df;
        }
    }
    return mask;
}

// Gives each square the next free slice of the table and fills it with the attacks for every
// subset of its mask.
void init_magic_lookup(int type, attack_lookup_t *lookup, bitboard_t *table, const uint64_t *multipliers) {
    bitboard_t *write = table;
    for (int sq = 0; sq < 64; sq++) {
        // Clearing all edges works for bishops only; a rook on an edge still needs the squares
        // along that edge.
        bitboard_t mask = type == BISHOP ? _b_piece_area[BISHOP][sq] & 0x007e7e7e7e7e7e00ULL : rook_mask(sq);
        int n = popcnt(mask);
        lookup[sq] = {write, mask, multipliers[sq], 64 - n};
        for (uint64_t l = 0; l < (1ULL << n); l++) {
            bitboard_t occupancy = 0, rest = mask;
            for (int j = 0; rest; j++) {
                int s = pop_lsb(rest);
                // Bit j of l selects the j-th lowest square of the mask, so l = 5 occupies the
                // first and third.
                if ((l >> j) & 1) occupancy |= bit(s);
            }
            // Indexed by the function the look-ups use, so both builds agree. A multiplier must
            // send two occupancies to one entry only if their attacks are equal; otherwise the
            // later write would spoil the earlier one.
            write[slider_index(lookup[sq], occupancy)] = slider_ray_attacks(type, sq, occupancy);
        }
        write += 1ULL << n;
    }
}

void init_pawn_areas() {
    for (int sq = 0; sq < 64; sq++) {
        int rank = sq >> 3, file = sq & 7;
        for (int colour = WHITE; colour <= BLACK; colour++) {
            int dir = colour == WHITE ? -1 : 1;
            bitboard_t passer = 0, doubled = 0;
            for (int f = file - 1; f <= file + 1; f++) {
                if (f < 0 || f > 7) continue;
                // Starts one rank ahead, so the pawn's own rank is excluded. A white pawn on e5
                // gets nine passer squares, d6 to f8, and three doubled squares, e6 to e8.
                for (int r = rank + dir; r >= 0 && r < 8; r += dir) {
                    passer |= bit(r * 8 + f);
                    if (f == file) doubled |= bit(r * 8 + f);
                }
            }
            _b_passer_area[colour][sq] = passer;
            _b_doubled_pawn_area[colour][sq] = doubled;
        }
    }
}

void init_files() {
    for (int f = 0; f < 8; f++) _b_file[f] = 0x0101010101010101ULL << f;
    // A separate loop, since it reads the next file's mask, which must already be filled. The
    // pawn's own file is part of the area.
    for (int f = 0; f < 8; f++) {
        _b_isolated_pawn_area[f] = _b_file[f];
        if (f > 0) _b_isolated_pawn_area[f] |= _b_file[f - 1];
        if (f < 7) _b_isolated_pawn_area[f] |= _b_file[f + 1];
    }
}

void init_king_zone() {
    for (int sq = 0; sq < 64; sq++) {
        _b_king_zone[sq] = bit(sq) | _b_piece_area[KING][sq];
        int rank = sq >> 3;
        // On a back rank sq ^ 8 is the square in front of the king, so the zone grows to three
        // ranks: a king on g1 gets f1 to h3.
        if (rank == 0 || rank == 7) _b_king_zone[sq] |= _b_piece_area[KING][sq ^ 8];
    }
    // A corner king takes its neighbour's finished zone, nine squares instead of six, so this must
    // follow the loop.
    _b_king_zone[0] = _b_king_zone[1];
    _b_king_zone[7] = _b_king_zone[6];
    _b_king_zone[56] = _b_king_zone[57];
    _b_king_zone[63] = _b_king_zone[62];
}

void init_line() {
    for (int a = 0; a < 64; a++) {
        for (int b = 0; b < 64; b++) {
            int df = std::abs((a & 7) - (b & 7)), dr = std::abs((a >> 3) - (b >> 3));
            // Leaves the bits from the lower square up to just below the higher one. Both end
            // squares drop out below because no piece area contains its own square: a8 and d5
            // leave b7 and c6, while equal or unaligned squares leave nothing.
            bitboard_t between = (~0ULL << a) ^ (~0ULL << b);
            bitboard_t line = 0;
            if (a != b && df == dr)
                line = _b_piece_area[BISHOP][a] & _b_piece_area[BISHOP][b] & between;
            else if (a != b && (df == 0 || dr == 0))
                line = _b_piece_area[ROOK][a] & _b_piece_area[ROOK][b] & between;
            _b_line[a][b] = line;
        }
    }
}

void init_distance() {
    for (int a = 0; a < 64; a++) {
        for (int b = 0; b < 64; b++) {
            int d = std::max(std::abs((a & 7) - (b & 7)), std::abs((a >> 3) - (b >> 3)));
            // King steps, capped at 5: a8 to h1 is 7 and is stored as 5, so larger distances
            // cannot be told apart.
            distance[a][b] = static_cast<uint8_t>(std::min(d, 5));
        }
    }
}

}  // namespace

bitboard_t slider_ray_attacks(int type, int sq, bitboard_t occ) {
    bitboard_t result = 0;
    for (const step_t *v = attack_vec[type]; v->dr || v->df; v++) {
        int r = (sq >> 3) + v->dr, f = (sq & 7) + v->df;
        while (on_board(r, f)) {
            result |= bit(r * 8 + f);
            // The blocker is added before the ray stops, whatever its colour, so callers must mask
            // out their own pieces.
            if (occ & bit(r * 8 + f)) break;
            r += v->dr;
            f += v->df;
        }
    }
    return result;
}

// Must run before any look-up. A later call would also put the castling layout back to the
// standard one.
void init_bitboard_tables() {
    // The rights a move from a rook's corner drops: a8 the black queen side (mask 11), h8
    // the black king side (7), a1 the white queen side (14), h1 the white king side (13).
    set_standard_castling();
    init_popcnt_lookup();
    init_piece_area();
    init_magic_lookup(BISHOP, bishop_attack_lookup, bishop_attacks_table, magic.data());
    // The rook multipliers are the second half of the array.
    init_magic_lookup(ROOK, rook_attack_lookup, rook_attacks_table, magic.data() + 64);
    init_pawn_areas();
    init_files();
    init_king_zone();
    init_line();
    init_distance();
}
