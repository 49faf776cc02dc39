// Runs the real engine binary as a child process for transcript tests: lines go to its
// standard input, and everything it writes to standard output is collected.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/arch.h"

// The value in kB that a line of a file of /proc gives (format: "MemAvailable: %llu kB"), 0
// when the file or the line is missing.
inline uint64_t proc_kb(const std::string &path, const char *format) {
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    char line[128];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f) && std::sscanf(line, format, &kb) != 1) {
    }
    std::fclose(f);
    return kb;
}

// A field of a running process's /proc status (VmSize, VmRSS, ...), in kB.
inline uint64_t process_status_kb(pid_t pid, const std::string &field) {
    return proc_kb("/proc/" + std::to_string(pid) + "/status", (field + ": %llu kB").c_str());
}

// Waits for the child to end; returns its exit status (128 + the signal when a signal
// ended it), or -1 if it is still running after timeout_ms.
inline int wait_for_child(pid_t pid, bool &exited, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        usleep(5000);
    }
}

// Ends a child that is still running and reaps it.
inline void kill_child(pid_t pid, bool exited) {
    if (pid > 0 && !exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

class engine_process_t {
public:
    // With address_space set, the engine runs under that limit of virtual memory (bytes).
    explicit engine_process_t(rlim_t address_space = 0) : engine_process_t(MARLET_BINARY, nullptr, address_space) {}
    // Another program (a front end or adapter in front of the engine), with one argument;
    // with error_file set, its standard error goes to that file.
    engine_process_t(const char *program, const char *argument, rlim_t address_space = 0,
                     const char *error_file = nullptr)
        : engine_process_t(argument ? std::vector<std::string>{program, argument} : std::vector<std::string>{program},
                           address_space, error_file) {}
    // A program with its arguments, the program first (a launcher such as mpirun).
    explicit engine_process_t(const std::vector<std::string> &command, rlim_t address_space = 0,
                              const char *error_file = nullptr) {
        std::vector<char *> argv;
        for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]), close(in[1]), close(out[0]), close(out[1]);
            if (error_file) {
                const int err = open(error_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (err >= 0) dup2(err, 2), close(err);
            }
            if (address_space) {
                rlimit limit{address_space, address_space};
                setrlimit(RLIMIT_AS, &limit);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_engine_ = in[1];
        from_engine_ = out[0];
        signal(SIGPIPE, SIG_IGN);
    }
    ~engine_process_t() {
        close_input();
        if (from_engine_ >= 0) close(from_engine_);
        kill_child(pid_, exited_);
    }
    engine_process_t(const engine_process_t &) = delete;
    engine_process_t &operator=(const engine_process_t &) = delete;

    void send(const std::string &text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(to_engine_, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    void close_input() {
        if (to_engine_ >= 0) close(to_engine_);
        to_engine_ = -1;
    }

    // Reads until the output holds a line beginning with `start` at or after `from`; returns
    // that line without its line feed and moves `from` past it, or "" on time-out.
    std::string read_line_starting(const std::string &start, size_t &from, int timeout_ms = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        do {
            for (size_t at = from, end; (end = output_.find('\n', at)) != std::string::npos; at = end + 1) {
                if (output_.compare(at, start.size(), start) == 0) {
                    from = end + 1;
                    return output_.substr(at, end - at);
                }
            }
        } while (read_more(deadline));
        return "";
    }

    // Reads output until the engine closes standard output or the time runs out.
    std::string read_all(int timeout_ms = 120000) { return read_until("", timeout_ms); }

    // Reads output until it ends with `tail` (or, with an empty tail, until end of output),
    // or until timeout_ms have passed. Returns everything read so far.
    std::string read_until(const std::string &tail, int timeout_ms = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        do {
            if (!tail.empty() && output_.size() >= tail.size() &&
                output_.compare(output_.size() - tail.size(), tail.size(), tail) == 0)
                return output_;
        } while (read_more(deadline));
        return output_;
    }

    // Waits for the process to end; returns its exit status, or -1 if it is still running.
    int wait_exit(int timeout_ms = 10000) { return wait_for_child(pid_, exited_, timeout_ms); }
    pid_t pid() const { return pid_; }

private:
    // Appends what the engine writes next; false at end of output or once the deadline passed.
    bool read_more(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{from_engine_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[65536];
        ssize_t n = read(from_engine_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int to_engine_ = -1;
    int from_engine_ = -1;
    bool exited_ = false;
    std::string output_;
};

// An engine in a session of its own, its output read as it comes.
struct engine_session_t {
    engine_process_t engine;
    size_t read = 0;
    // The next line beginning with `start`, "" when none comes within timeout_ms.
    std::string next(const std::string &start, int timeout_ms = 20000) {
        return engine.read_line_starting(start, read, timeout_ms);
    }
    // Everything read so far.
    std::string output() { return engine.read_until("", 0); }
};

// Output of a whole session: the lines are sent, then stdin is closed after "quit".
inline std::string engine_transcript(const std::string &input) {
    engine_process_t engine;
    engine.send(input + "quit\n");
    engine.close_input();
    return engine.read_all();
}

// A whole session as run_engine sees it: the output after the three start-up lines, and
// the exit status (0 when the engine ended normally on "quit").
struct engine_run_t {
    std::string output;
    int exit_status;
};

inline engine_run_t run_engine(const std::string &input) {
    engine_process_t engine;
    engine.send(input + "quit\n");
    engine.close_input();
    engine_run_t run{engine.read_all(), engine.wait_exit()};
    for (int line = 0; line < 3; line++) {
        size_t end = run.output.find('\n');
        run.output.erase(0, end == std::string::npos ? run.output.size() : end + 1);
    }
    return run;
}

// The engine on a pseudo-terminal, as a user at a console runs it: what is typed arrives
// line by line, and Ctrl-D (\x04) at the start of a line is an end of input.
class terminal_engine_t {
public:
    // With ignore_hangup the engine ignores the hang-up signal, as a program started with
    // nohup does, and so lives on when its terminal closes.
    explicit terminal_engine_t(bool ignore_hangup = false) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const char *name = ptsname(master_);
        if (!name) return;
        std::string slave_name = name;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int slave = open(slave_name.c_str(), O_RDWR);
            termios t{};
            tcgetattr(slave, &t);
            t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(slave, TCSANOW, &t);
            dup2(slave, 0);
            dup2(slave, 1);
            close(slave);
            close(master_);
            if (ignore_hangup) signal(SIGHUP, SIG_IGN);
            execl(MARLET_BINARY, MARLET_BINARY, static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~terminal_engine_t() {
        kill_child(pid_, exited_);
        if (master_ >= 0) close(master_);
    }
    terminal_engine_t(const terminal_engine_t &) = delete;
    terminal_engine_t &operator=(const terminal_engine_t &) = delete;

    bool started() const { return pid_ > 0; }
    // Closes the terminal's other end, as a console window that is closed does.
    void hang_up() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    void type(const std::string &text) {
        if (write(master_, text.data(), text.size()) < 0) return;
    }
    // Reads until the output holds `needle`; everything read so far, or "" on time-out.
    std::string read_until(const std::string &needle, int timeout_ms = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (output_.find(needle) == std::string::npos) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{master_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return "";
            output_.append(buffer, static_cast<size_t>(n));
        }
        return output_;
    }
    int wait_exit(int timeout_ms = 10000) { return wait_for_child(pid_, exited_, timeout_ms); }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::string output_;
};

// Text the engine prints with its build tag: the designed "NO-POPCNT" exactly in the default
// build; a processor build prints its own tag there and nothing else differently.
inline std::string with_build_tag(std::string text) {
#if !MARLET_DESIGNED_BUILD
    for (size_t at = text.find("NO-POPCNT"); at != std::string::npos; at = text.find("NO-POPCNT", at))
        text.replace(at, 9, BUILD_TAG);
#endif
    return text;
}

inline const std::string STARTUP_LINES = with_build_tag("Marlet 0.3 NO-POPCNT by Ansel Dorrit\nthreads=1\nhash=128MB\n");
