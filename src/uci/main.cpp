#include "uci/print.h"
#include "uci/startup.h"
#include "uci/uci.h"

int main() {
    if (!init_tables()) {
        print("info string cannot allocate the pawn hash table, exiting\n");
        return 1;
    }
    uci();
    return 0;
}
