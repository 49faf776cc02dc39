#include "board/chess960_start.h"

#include <cctype>
#include <cstdio>

namespace {

// Puts piece on the k-th empty file (counting from 0) of rank.
void place_on_free(char *rank, int k, char piece) {
    for (int f = 0; f < 8; f++) {
        if (rank[f]) continue;
        if (k-- == 0) {
            rank[f] = piece;
            return;
        }
    }
}

}  // namespace

void chess960_back_rank(int n, char *text) {
    // The knights' pair of squares among the five left after the bishops and the queen.
    static constexpr int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                           {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    char rank[8] = {};
    rank[(n % 4) * 2 + 1] = 'B';  // the bishop of the light squares: b, d, f or h
    n /= 4;
    rank[(n % 4) * 2] = 'B';  // the bishop of the dark squares: a, c, e or g
    n /= 4;
    place_on_free(rank, n % 6, 'Q');
    n /= 6;
    // The second knight first: placing the first one would shift its count by one.
    place_on_free(rank, knights[n][1], 'N');
    place_on_free(rank, knights[n][0], 'N');
    // Rook, king, rook on the three files left, in that order.
    place_on_free(rank, 0, 'R');
    place_on_free(rank, 0, 'K');
    place_on_free(rank, 0, 'R');
    for (int f = 0; f < 8; f++) text[f] = rank[f];
    text[8] = 0;
}

void chess960_start_fen(int n, char *text) {
    char white[9], black[9], rights[5];
    chess960_back_rank(n, white);
    int k = 0;
    for (int f = 7; f >= 0; f--)
        if (white[f] == 'R') rights[k++] = static_cast<char>('A' + f);
    rights[2] = static_cast<char>(std::tolower(rights[0]));
    rights[3] = static_cast<char>(std::tolower(rights[1]));
    rights[4] = 0;
    for (int f = 0; f < 9; f++) black[f] = static_cast<char>(std::tolower(white[f]));
    std::snprintf(text, 64, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s -", black, white, rights);
}
