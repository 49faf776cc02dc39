// Shared start of the fuzz targets: the engine's tables, a small table and one thread, and
// standard output sent nowhere (every command prints).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "search/shared_state.h"
#include "search/tt.h"
#include "uci/startup.h"
#include "uci/uci.h"

inline void fuzz_setup_once() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
    init_tables();
    set_max_threads(1);
    set_hash_size(&game, 1);
    uci_command("ucinewgame\n");
}
