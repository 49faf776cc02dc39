// Transcript tests of the Debug Log File option: every line taken in and printed goes to
// the file with its time, nothing more is printed, and a path that cannot be opened is named.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine_process.h"
#include "uci/info_lines.h"

namespace {

struct temp_dir_t {
    std::string path;
    temp_dir_t() {
        char name[] = "/tmp/marlet-log-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~temp_dir_t() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a session's output but for its progress lines, whose times (and, when a
// "stop" ends the search, number) differ between two runs.
std::vector<std::string> lines_but_progress(const std::string &output) {
    std::vector<std::string> lines;
    for (const std::string &line : lines_of(output))
        if (line.rfind("info ", 0) != 0 || line.find(" time ") == std::string::npos) lines.push_back(line);
    return lines;
}

// The search that "stop" ends has one legal move (the king takes the checking queen), so
// that its answer is the same however far it got. The last line ends as a front end's CR LF.
const std::string SESSION =
    "isready\nposition startpos moves e2e4\nprint\neval\ngo depth 4\n"
    "position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1\ngo infinite\nstop\nisready\r\n";

TEST(DebugLogFile, LogsEveryLineInAndOutWithItsTimeAndPrintsNothingMore) {
    temp_dir_t dir;
    const std::string log = dir.path + "/engine log.txt";
    const engine_run_t plain = run_engine(SESSION);
    const engine_run_t logged = run_engine("setoption name Debug Log File value " + log + "\n" + SESSION);
    EXPECT_EQ(logged.exit_status, 0);
    EXPECT_EQ(lines_but_progress(logged.output), lines_but_progress(plain.output));

    // Each line: the time to the millisecond, the direction, the line.
    const std::regex entry(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) ([<>]) (.*))");
    std::vector<std::string> in, out;
    for (const std::string &line : lines_of(file_text(log))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        (m[2] == ">" ? in : out).push_back(m[3]);
    }
    // Every line after the option's, "stop" and "quit" taken by a running search or at the
    // end included, and every line printed, in order.
    std::vector<std::string> sent = lines_of(SESSION);
    sent.back().pop_back();  // logged without its CR
    sent.push_back("quit");
    EXPECT_EQ(in, sent);
    EXPECT_EQ(out, lines_of(logged.output));
}

TEST(DebugLogFile, AppendsAndStopsWhenEmptied) {
    temp_dir_t dir;
    const std::string log = dir.path + "/log";
    for (const char *off : {"setoption name Debug Log File value <empty>\n", "setoption name Debug Log File value\n",
                            "setoption name Debug Log File\n"}) {
        std::remove(log.c_str());
        const std::string session = "setoption name Debug Log File value " + log + "\nisready\n" + off + "isready\n";
        const engine_run_t first = run_engine(session);
        EXPECT_EQ(first.output, "readyok\nreadyok\n");
        const engine_run_t second = run_engine(session);
        EXPECT_EQ(second.output, "readyok\nreadyok\n");
        // Two sessions, each logging up to and including the line that closed the log.
        const std::string text = file_text(log);
        std::string closing(off);
        closing.pop_back();
        int readyoks = 0, closings = 0;
        for (const std::string &line : lines_of(text)) {
            if (line.size() > 26 && line.substr(24) == "< readyok") readyoks++;
            if (line.size() > 26 && line.substr(26) == closing) closings++;
        }
        EXPECT_EQ(readyoks, 2) << off << text;
        EXPECT_EQ(closings, 2) << off << text;
    }
}

TEST(DebugLogFile, APathThatCannotBeOpenedIsNamed) {
    temp_dir_t dir;
    struct bad_path_t {
        std::string path;
        const char *reason;
    };
    const std::vector<bad_path_t> cases = {
        {dir.path + "/no such folder/log", "No such file or directory"},
        {dir.path, "Is a directory"},
    };
    for (const bad_path_t &c : cases) {
        const engine_run_t run = run_engine("setoption name Debug Log File value " + c.path + "\nisready\n");
        EXPECT_EQ(run.output, "info string Debug Log File " + c.path + " cannot be opened: " + c.reason + "\nreadyok\n");
    }
}

}  // namespace
