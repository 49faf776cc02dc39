// Runs the engine binary on a script of input lines and returns what it printed after
// its three start-up lines.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct engine_run_t {
    std::string output;  // everything after the start-up lines, standard error included
    int exit_status;     // 0 when the engine ended normally on "quit"
};

// Feeds input followed by "quit" to a fresh engine process.
inline engine_run_t run_engine(const std::string &input) {
    char path[] = "/tmp/marlet_movegen_input_XXXXXX";
    int fd = mkstemp(path);
    std::string script = input + "quit\n";
    if (fd < 0 || write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) return {"", -1};
    close(fd);
    std::string command = std::string(MARLET_BINARY) + " < " + path + " 2>&1";
    engine_run_t run{"", -1};
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
        int status = pclose(pipe);
        run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    unlink(path);
    for (int line = 0; line < 3; line++) {
        size_t end = run.output.find('\n');
        run.output.erase(0, end == std::string::npos ? run.output.size() : end + 1);
    }
    return run;
}
