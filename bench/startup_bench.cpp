// Start-up of the real engine: from exec to the answer of its first line ("isready"),
// with the default 128 MB table, and the process's peak resident memory after start-up.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

void BM_startup_to_first_line(benchmark::State &state) {
    long peak_kb = 0;
    for (auto _ : state) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        // Taken before fork, so process creation and exec count as start-up.
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // With its own copy of the write end open, the engine would never see end of input.
            close(in[1]);
            close(out[0]);
            execl(MARLET_BINARY, MARLET_BINARY, static_cast<char *>(nullptr));
            // Reached only when exec fails; _exit skips the exit handlers inherited from the
            // benchmark.
            _exit(127);
        }
        close(in[0]);
        // Once the parent's copy is closed, read returns 0 if the engine exits early, which ends
        // the loop below.
        close(out[1]);
        if (write(in[1], "isready\n", 8) != 8) state.SkipWithError("write");
        std::string output;
        char buffer[4096];
        // The answer may arrive in pieces or after other output, so the whole text so far is
        // searched.
        while (output.find("readyok\n") == std::string::npos) {
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, static_cast<size_t>(n));
        }
        auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        if (write(in[1], "quit\n", 5) != 5) state.SkipWithError("write");
        close(in[1]);
        close(out[0]);
        int status;
        rusage usage{};
        // Reaps this child and gets its own usage, so the peak is not mixed with that of earlier
        // runs.
        wait4(pid, &status, 0, &usage);
        if (usage.ru_maxrss > peak_kb) peak_kb = usage.ru_maxrss;
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK(BM_startup_to_first_line)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
