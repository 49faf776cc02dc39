// Sessions of the MPI engine under mpirun on this machine: one rank is the plain engine
// byte for byte; two and three ranks, over shared memory and over TCP alone, answer as one
// engine (one legal bestmove, node counts summed, stop and isready at once, quit ending
// every rank), also with searches sent back to back ahead of their answers; a rank killed
// during a search ends the job; and a stopped rank leaves the answers as they are, then
// ends the job once it has been silent for the limit, unless it comes back before.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/castling.h"
#include "engine_process.h"
#include "uci/info_lines.h"

namespace {

// Over shared memory, or over it with an eager limit above the size of a go message (so that
// no send of a command waits for its receiver), or over TCP alone.
enum transport_e { SHARED_MEMORY, SHARED_MEMORY_EAGER, TCP };

// The engine's command line under mpirun. The runtime, and over TCP the ranks' traffic,
// stay on the loopback interface. launcher_arguments go to mpirun (-x NAME=VALUE for the
// ranks' environment).
std::vector<std::string> mpirun(int ranks, transport_e transport = SHARED_MEMORY,
                                const std::vector<std::string> &engine_arguments = {},
                                const std::vector<std::string> &launcher_arguments = {}) {
    std::vector<std::string> c = {MARLET_MPIRUN, "--allow-run-as-root", "--oversubscribe", "--bind-to", "none",
                                  "--mca", "oob_tcp_if_include", "lo", "-np", std::to_string(ranks)};
    c.insert(c.end(), launcher_arguments.begin(), launcher_arguments.end());
    if (transport == TCP) c.insert(c.end(), {"--mca", "btl", "tcp,self", "--mca", "btl_tcp_if_include", "lo"});
    if (transport == SHARED_MEMORY_EAGER) c.insert(c.end(), {"--mca", "btl_vader_eager_limit", "32768"});
    c.push_back(MARLET_BINARY);
    c.insert(c.end(), engine_arguments.begin(), engine_arguments.end());
    return c;
}

struct mpi_session_t {
    engine_process_t engine;
    size_t read = 0;
    explicit mpi_session_t(const std::vector<std::string> &command, const char *error_file = nullptr)
        : engine(command, 0, error_file) {}
    std::string next(const std::string &start, int timeout_ms = 30000) {
        return engine.read_line_starting(start, read, timeout_ms);
    }
    std::string output() { return engine.read_until("", 0); }
};

// The processes whose parent is pid: the ranks mpirun started on this machine.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc) return found;
    while (dirent *e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// The MPI rank of a process, from the environment mpirun gave it; -1 when unknown.
int rank_of(pid_t pid) {
    std::ifstream env("/proc/" + std::to_string(pid) + "/environ");
    std::string text((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
    const std::string mark = std::string("OMPI_COMM_WORLD_RANK=");
    const size_t at = text.find(mark);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + mark.size());
}

// Whether a process still runs (a zombie waiting to be reaped counts as ended).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && text.size() > close + 2 && text[close + 2] != 'Z';
}

// The ranks, once all have started (they are mpirun's children carrying a rank).
std::vector<pid_t> ranks_of(pid_t launcher, int expected) {
    for (int attempt = 0; attempt < 200; attempt++) {
        std::vector<pid_t> ranks;
        for (pid_t p : children_of(launcher))
            if (rank_of(p) >= 0) ranks.push_back(p);
        if (static_cast<int>(ranks.size()) >= expected) return ranks;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool none_left(const std::vector<pid_t> &pids) {
    for (int attempt = 0; attempt < 100; attempt++) {
        bool any = false;
        for (pid_t p : pids) any = any || running(p);
        if (!any) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A whole session's output with the times and speeds of its progress and perft lines taken
// out: the rest (depths, scores, nodes, lines, answers) is the same in every run of one engine.
std::string without_times(const std::string &text) {
    static const std::regex timing(" time [0-9]+ nps [0-9]+|, time: [0-9]+ms, nps: [0-9]+");
    return std::regex_replace(text, timing, "");
}

std::string session_output(const std::vector<std::string> &command, const std::string &input) {
    engine_process_t engine(command);
    engine.send(input + "quit\n");
    engine.close_input();
    return engine.read_all();
}

std::string plain_engine_output(const std::string &input) {
    return session_output({MARLET_PLAIN_BINARY}, input);
}

// Designed sessions, and a few of the words beyond them, on one thread: deterministic for
// one set of keys, which a process draws from the time in seconds.
const char *const ONE_RANK_SESSIONS[] = {
    "uci\nisready\nposition startpos moves e2e4 e7e5\ngo depth 9\n"
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\ngo depth 7\n"
    "setoption name Hash value 16\nucinewgame\ngo depth 8\nperft 4\nprint\n",
    "setoption name MultiPV value 3\nposition startpos\ngo depth 7\nsetoption name Ponder value true\n"
    "setoption name MultiPV value 1\ngo nodes 30000\ngo depth 6 searchmoves a2a3 h2h4\n",
    "setoption name Use NNUE value true\nposition startpos moves e2e4 e7e5\ngo depth 9\nnnue\n",
};

TEST(Cluster, OneRankIsThePlainEngine) {
    if (access(MARLET_PLAIN_BINARY, X_OK) != 0) GTEST_SKIP() << "no plain engine at " << MARLET_PLAIN_BINARY;
    for (const char *input : ONE_RANK_SESSIONS) {
        for (const std::vector<std::string> &command : {std::vector<std::string>{MARLET_BINARY}, mpirun(1)}) {
            std::string plain, mine;
            // Both engines run at once; a second that begins between their starts gives them
            // other keys, so a difference must stand in a second try too.
            for (int attempt = 0; attempt < 3; attempt++) {
                std::string a, b;
                std::thread other([&] { a = plain_engine_output(input); });
                b = session_output(command, input);
                other.join();
                plain = without_times(a);
                mine = without_times(b);
                if (plain == mine) break;
            }
            EXPECT_EQ(mine, plain) << "under " << command[0] << " for\n" << input;
        }
    }
}

TEST(Cluster, BenchSignatureWithOneRank) {
    const std::vector<std::string> commands[] = {{MARLET_BINARY, "bench"}, mpirun(1, SHARED_MEMORY, {"bench"})};
    std::string outputs[2];
    std::thread first([&] { outputs[0] = engine_process_t(commands[0]).read_all(); });
    outputs[1] = engine_process_t(commands[1]).read_all();
    first.join();
    for (const std::string &out : outputs) EXPECT_NE(out.find("\n13650713 nodes "), std::string::npos) << out;
}

TEST(Cluster, NnueBenchSignatureWithOneRank) {
    const std::string out = engine_process_t(mpirun(1, SHARED_MEMORY, {"bench", "nnue"})).read_all();
    EXPECT_NE(out.find("\n11302346 nodes "), std::string::npos) << out;
}

struct job_t {
    int ranks;
    transport_e transport;
};

class SeveralRanks : public testing::TestWithParam<job_t> {};

// One session of a job: the uci reply, readyok, a node-limited search on two threads a
// rank, stop and isready during go infinite, and quit during a search.
TEST_P(SeveralRanks, AnswerAsOneEngine) {
    const job_t job = GetParam();
    mpi_session_t s(mpirun(job.ranks, job.transport));
    const std::vector<pid_t> ranks = ranks_of(s.engine.pid(), job.ranks);
    ASSERT_EQ(static_cast<int>(ranks.size()), job.ranks);

    s.engine.send("uci\n");
    ASSERT_NE(s.next("uciok"), "");
    const std::string reply = s.output();
    const std::string plain = session_output({MARLET_BINARY}, "uci\n");
    EXPECT_EQ(reply, plain) << "the uci reply differs from one rank's";

    s.engine.send("setoption name Threads value 2\nisready\n");
    EXPECT_EQ(s.next("readyok"), "readyok");
    s.engine.send("position startpos moves e2e4\ngo nodes 200000\n");
    std::string answer = s.next("bestmove");
    ASSERT_NE(answer, "");
    const std::string fen = START_FEN + " moves e2e4";
    EXPECT_TRUE(legal_in(fen, words_of(answer)[1])) << answer;
    std::string out = s.output();
    const std::string last = last_info_before(out, out.rfind("bestmove"));
    const uint64_t nodes = std::stoull(field_of(last, "nodes"));
    EXPECT_GE(nodes, 200000u) << last;
    EXPECT_LE(nodes, 230000u) << last;
    EXPECT_EQ(out.find("bestmove", out.find("bestmove") + 1), std::string::npos) << "two answers: " << out;

    // A stop is answered within 100 ms; on a busy machine one of three tries must be.
    int64_t best_ms = 1 << 30;
    for (int attempt = 0; attempt < 3 && best_ms > 100; attempt++) {
        s.engine.send("position startpos\ngo infinite\n");
        ASSERT_NE(s.next("info depth 8"), "");
        s.engine.send("isready\n");
        EXPECT_EQ(s.next("readyok", 5000), "readyok") << "isready waited for the search";
        EXPECT_EQ(s.next("bestmove", 300), "") << "isready ended the search";
        const auto sent = std::chrono::steady_clock::now();
        s.engine.send("stop\n");
        answer = s.next("bestmove", 10000);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
        ASSERT_NE(answer, "") << "no answer to stop";
        EXPECT_TRUE(legal_in(START_FEN, words_of(answer)[1])) << answer;
        best_ms = std::min<int64_t>(best_ms, ms);
    }
    EXPECT_LE(best_ms, 100) << "stop answered after " << best_ms << " ms at best";

    // With the net every rank evaluates by it: a legal answer, the ranks' nodes summed.
    s.engine.send("setoption name Use NNUE value true\nposition startpos moves e2e4\ngo nodes 200000\n");
    answer = s.next("bestmove");
    ASSERT_NE(answer, "");
    EXPECT_TRUE(legal_in(fen, words_of(answer)[1])) << answer;
    out = s.output();
    const uint64_t net_nodes = std::stoull(field_of(last_info_before(out, out.rfind("bestmove")), "nodes"));
    EXPECT_GE(net_nodes, 200000u);
    EXPECT_LE(net_nodes, 230000u);
    s.engine.send("setoption name Use NNUE value false\n");

    s.engine.send("go infinite\n");
    ASSERT_NE(s.next("info depth 6"), "");
    s.engine.send("quit\n");
    EXPECT_EQ(s.engine.wait_exit(10000), 0) << s.output();
    EXPECT_TRUE(none_left(ranks)) << "a rank outlived quit";
}

INSTANTIATE_TEST_SUITE_P(Jobs, SeveralRanks,
                         testing::Values(job_t{2, SHARED_MEMORY}, job_t{3, SHARED_MEMORY}, job_t{2, TCP},
                                         job_t{3, TCP}),
                         [](const testing::TestParamInfo<job_t> &info) {
                             return std::to_string(info.param.ranks) + "Ranks" +
                                    (info.param.transport == TCP ? "OverTcp" : "OverSharedMemory");
                         });

// The words beyond the design, each with one answer from all ranks: the answer and its
// ponder move, several lines, searchmoves, a mate, a ponder hit, a strength level, Chess960
// castling, tablebases with their hits summed, bench and perft on rank 0, end of input.
TEST(Cluster, TheWordsBeyondTheDesignOnTwoRanks) {
    mpi_session_t s(mpirun(2));
    const std::vector<pid_t> ranks = ranks_of(s.engine.pid(), 2);
    ASSERT_EQ(ranks.size(), 2u);
    auto answer_to = [&](const std::string &input) {
        s.engine.send(input);
        const std::string a = s.next("bestmove");
        return words_of(a);
    };
    s.engine.send("setoption name Threads value 2\nsetoption name Ponder value true\nisready\n");
    ASSERT_EQ(s.next("readyok"), "readyok");

    std::vector<std::string> a = answer_to("position startpos\ngo depth 12\n");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_TRUE(legal_line(START_FEN, {a[1], a[3]})) << a[1] << " ponder " << a[3];

    s.engine.send("setoption name MultiPV value 3\n");
    a = answer_to("go depth 9\n");
    std::string out = s.output();
    EXPECT_NE(last_info_before(out, out.rfind("bestmove")).find("multipv 3"), std::string::npos);
    s.engine.send("setoption name MultiPV value 1\n");

    a = answer_to("go depth 10 searchmoves a2a3 h2h4\n");
    ASSERT_GE(a.size(), 2u);
    EXPECT_TRUE(a[1] == "a2a3" || a[1] == "h2h4") << a[1];

    const std::string mate_fen = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";
    a = answer_to("position fen " + mate_fen + "\ngo mate 1\n");
    ASSERT_GE(a.size(), 2u);
    EXPECT_EQ(a[1], "a1a8");
    out = s.output();
    EXPECT_NE(last_info_before(out, out.rfind("bestmove")).find("score mate 1"), std::string::npos);

    s.engine.send("position startpos moves e2e4 e7e5\ngo ponder wtime 2000 btime 2000\n");
    EXPECT_EQ(s.next("bestmove", 1000), "") << "answered while pondering";
    s.engine.send("ponderhit\n");
    a = words_of(s.next("bestmove", 5000));
    ASSERT_GE(a.size(), 2u);
    EXPECT_TRUE(legal_in(START_FEN + " moves e2e4 e7e5", a[1]));

    s.engine.send("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1400\n");
    a = answer_to("position startpos\ngo wtime 5000 btime 5000\n");
    ASSERT_GE(a.size(), 2u);
    EXPECT_TRUE(legal_in(START_FEN, a[1]));
    s.engine.send("setoption name UCI_LimitStrength value false\n");

    // Chess960: castling is written as the king taking its rook.
    s.engine.send("setoption name UCI_Chess960 value true\n");
    a = answer_to("position fen 1k6/ppp5/8/8/8/8/5PPP/4K2R w K -\ngo depth 8\n");
    ASSERT_GE(a.size(), 2u);
    castling.chess960 = true;
    EXPECT_TRUE(legal_in("1k6/ppp5/8/8/8/8/5PPP/4K2R w K -", a[1])) << a[1];
    castling.chess960 = false;
    s.engine.send("setoption name UCI_Chess960 value false\n");

    s.engine.send(std::string("setoption name SyzygyPath value ") + MARLET_TEST_DATA + "/syzygy\n");
    a = answer_to("position fen 8/8/8/8/8/2k5/8/KBN5 w - -\ngo depth 10\n");
    ASSERT_GE(a.size(), 2u);
    out = s.output();
    const std::string last = last_info_before(out, out.rfind("bestmove"));
    ASSERT_NE(field_of(last, "tbhits"), "") << last;

    s.engine.send("position startpos\nperft 4\n");
    EXPECT_NE(s.next("perft(4)=197281", 20000), "");
    s.engine.send("bench\n");
    const std::string signature = s.next("13650713 nodes", 60000);
    EXPECT_NE(signature, "") << s.output();

    // The end of input ends every rank as quit does.
    s.engine.close_input();
    EXPECT_EQ(s.engine.wait_exit(10000), 0);
    EXPECT_TRUE(none_left(ranks));
}

TEST(Cluster, AKilledRankEndsTheJob) {
    mpi_session_t s(mpirun(2));
    const std::vector<pid_t> ranks = ranks_of(s.engine.pid(), 2);
    ASSERT_EQ(ranks.size(), 2u);
    s.engine.send("setoption name Threads value 2\ngo infinite\n");
    ASSERT_NE(s.next("info depth 8"), "");
    pid_t victim = -1;
    for (pid_t p : ranks)
        if (rank_of(p) == 1) victim = p;
    ASSERT_GT(victim, 0);
    const auto killed = std::chrono::steady_clock::now();
    kill(victim, SIGKILL);
    const int status = s.engine.wait_exit(10000);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - killed).count();
    EXPECT_NE(status, -1) << "the job still runs 10 s after a rank died";
    EXPECT_NE(status, 0);
    EXPECT_LE(seconds, 5);
    EXPECT_TRUE(none_left(ranks)) << "a rank outlived the job";
}

// Searches sent in one piece ahead of their answers: a rank still leaving one search meets
// the messages of the next, which must wait for it, and rank 0's end of a search must not
// be taken for the end of the one before.
struct back_to_back_t {
    const char *name;
    transport_e transport;
    const char *search;  // the lines of one search
};

TEST(Cluster, SearchesBackToBackOnThreeRanks) {
    const back_to_back_t cases[] = {
        {"go infinite and stop over TCP", TCP, "position startpos\ngo infinite\nstop\n"},
        {"go depth 4 over TCP", TCP, "position startpos moves e2e4\ngo depth 4\n"},
        {"go infinite and stop over shared memory, eager go", SHARED_MEMORY_EAGER,
         "position startpos\ngo infinite\nstop\n"},
    };
    constexpr int SEARCHES = 200;
    for (const back_to_back_t &c : cases) {
        SCOPED_TRACE(c.name);
        mpi_session_t s(mpirun(3, c.transport));
        const std::vector<pid_t> ranks = ranks_of(s.engine.pid(), 3);
        ASSERT_EQ(ranks.size(), 3u);
        std::string input = "uci\nisready\n";
        for (int i = 0; i < SEARCHES; i++) input += c.search;
        s.engine.send(input + "isready\n");
        int answers = 0;
        while (answers < SEARCHES && s.next("bestmove", 20000) != "") answers++;
        EXPECT_EQ(answers, SEARCHES) << "the engine went deaf after " << answers << " searches";
        // The last isready may be answered inside the last infinite search, before its bestmove.
        size_t readies = 0;
        for (int wait = 0; wait < 100 && readies < 2; wait++) {
            const std::string out = s.engine.read_until("", 100);
            readies = 0;
            for (size_t at = out.find("readyok"); at != std::string::npos; at = out.find("readyok", at + 1)) readies++;
        }
        EXPECT_EQ(readies, 2u);
        s.engine.send("quit\n");
        EXPECT_EQ(s.engine.wait_exit(10000), 0);
        EXPECT_TRUE(none_left(ranks)) << "a rank outlived quit";
    }
}

// A rank stopped (SIGSTOP) as a machine that hangs or a link that is down: rank 0 answers
// stop, isready, a timed search and a ponder hit as one machine would, with the other
// ranks' results as far as they came in time; the job ends once the rank has owed rank 0 a
// message for the limit (2 s here), with a line on standard error and status 3, and quit
// ends it too; a rank that comes back within the limit takes up the job again.
enum stop_when_e { DURING_A_SEARCH, BETWEEN_SEARCHES };
enum then_e { QUIT, SILENT_PAST_THE_LIMIT, COMES_BACK };

struct stopped_rank_t {
    const char *name;
    int ranks;
    transport_e transport;
    stop_when_e when;
    then_e then;
};

// Kills the ranks a failed test leaves stopped or running.
struct ranks_guard_t {
    std::vector<pid_t> pids;
    ~ranks_guard_t() {
        for (pid_t p : pids)
            if (running(p)) kill(p, SIGKILL);
    }
};

std::string file_text(const std::string &path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Cluster, AStoppedRankNeitherHoldsUpTheAnswersNorOutlivesTheJob) {
    const stopped_rank_t cases[] = {
        {"during a search, then quit", 2, SHARED_MEMORY, DURING_A_SEARCH, QUIT},
        {"between searches, then quit", 3, TCP, BETWEEN_SEARCHES, QUIT},
        {"during a search, silent past the limit", 3, TCP, DURING_A_SEARCH, SILENT_PAST_THE_LIMIT},
        {"between searches, silent past the limit", 2, SHARED_MEMORY, BETWEEN_SEARCHES, SILENT_PAST_THE_LIMIT},
        {"during a search, back within the limit", 3, TCP, DURING_A_SEARCH, COMES_BACK},
        {"between searches, back within the limit", 2, SHARED_MEMORY, BETWEEN_SEARCHES, COMES_BACK},
    };
    constexpr int LIMIT_MS = 2000;
    // Well inside the limit: an answer that waited for the stopped rank comes later or never.
    constexpr int ANSWER_MS = 1500;
    const std::string errors = testing::TempDir() + "cluster_stopped_rank_errors";
    for (const stopped_rank_t &c : cases) {
        SCOPED_TRACE(c.name);
        mpi_session_t s(mpirun(c.ranks, c.transport, {}, {"-x", "MARLET_CLUSTER_TIMEOUT=" + std::to_string(LIMIT_MS)}),
                        errors.c_str());
        ranks_guard_t guard{ranks_of(s.engine.pid(), c.ranks)};
        ASSERT_EQ(static_cast<int>(guard.pids.size()), c.ranks);
        pid_t victim = -1;
        for (pid_t p : guard.pids)
            if (rank_of(p) == c.ranks - 1) victim = p;
        ASSERT_GT(victim, 0);
        s.engine.send("isready\n");
        ASSERT_EQ(s.next("readyok"), "readyok");

        if (c.when == DURING_A_SEARCH) {
            s.engine.send("position startpos\ngo infinite\n");
            ASSERT_NE(s.next("info depth 8"), "");
            kill(victim, SIGSTOP);
            s.engine.send("stop\n");
            const std::vector<std::string> a = words_of(s.next("bestmove", ANSWER_MS));
            ASSERT_GE(a.size(), 2u) << "no answer to stop";
            EXPECT_TRUE(legal_in(START_FEN, a[1])) << a[1];
        } else {
            kill(victim, SIGSTOP);
        }
        s.engine.send("isready\n");
        EXPECT_EQ(s.next("readyok", ANSWER_MS), "readyok");
        if (c.then == SILENT_PAST_THE_LIMIT) {
            // Silent while it owes rank 0 its traffic: a search past the limit ends the job.
            s.engine.send("position startpos moves d2d4\ngo infinite\n");
            const int status = s.engine.wait_exit(LIMIT_MS + 10000);
            EXPECT_EQ(status, 3) << "the job did not end";
            EXPECT_NE(file_text(errors).find("rank " + std::to_string(c.ranks - 1) + " gave no sign of life"),
                      std::string::npos)
                << file_text(errors);
            EXPECT_TRUE(none_left(guard.pids)) << "a rank outlived the job";
            continue;
        }
        s.engine.send("position startpos moves e2e4\ngo movetime 200\n");
        std::vector<std::string> a = words_of(s.next("bestmove", ANSWER_MS));
        ASSERT_GE(a.size(), 2u) << "no answer to go movetime 200";
        EXPECT_TRUE(legal_in(START_FEN + " moves e2e4", a[1])) << a[1];
        s.engine.send("position startpos moves e2e4 e7e5\ngo ponder wtime 3000 btime 3000\n");
        ASSERT_NE(s.next("info depth 4"), "");
        s.engine.send("ponderhit\n");
        a = words_of(s.next("bestmove", ANSWER_MS + 3000));
        ASSERT_GE(a.size(), 2u) << "no answer after ponderhit";
        EXPECT_TRUE(legal_in(START_FEN + " moves e2e4 e7e5", a[1])) << a[1];

        if (c.then == COMES_BACK) {
            kill(victim, SIGCONT);
            s.engine.send("position startpos\ngo depth 10\nisready\n");
            EXPECT_NE(s.next("bestmove", 20000), "");
            EXPECT_EQ(s.next("readyok", 5000), "readyok");
            s.engine.send("quit\n");
            EXPECT_EQ(s.engine.wait_exit(10000), 0) << file_text(errors);
        } else {
            s.engine.send("quit\n");
            EXPECT_EQ(s.engine.wait_exit(LIMIT_MS + 10000), 3) << "quit did not end the job";
            EXPECT_NE(file_text(errors).find("rank " + std::to_string(c.ranks - 1) + " gave no sign of life"),
                      std::string::npos)
                << file_text(errors);
        }
        EXPECT_TRUE(none_left(guard.pids)) << "a rank outlived the job";
    }
}

// Four ranks in four network namespaces on a hub (tools/netns_cluster.sh hub), each link
// with a delay, once with 1% of the packets lost: one legal answer with the nodes of all
// ranks, stop answered within the delay and 100 ms, quit ending every rank; a partition of
// one rank during a search that heals (the job goes on), and one that does not (the job ends
// with a status other than 0, and no rank is left in any namespace). Needs root, iproute2,
// vde2 and nftables; skipped where the machine gives no network namespaces.
std::string command_output(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string no_namespaces_reason() {
    if (geteuid() != 0) return "not root";
    for (const char *tool : {"/usr/bin/vde_switch", "/usr/bin/wirefilter", "/usr/sbin/nft"})
        if (access(tool, X_OK) != 0) return std::string("no ") + tool;
    if (access("/dev/net/tun", R_OK | W_OK) != 0) return "no /dev/net/tun for the tap devices";
    if (std::system("ip netns add marlet-probe >/dev/null 2>&1 && ip netns del marlet-probe") != 0)
        return "ip netns add is refused here";
    // The test makes and removes the hub's namespaces: one that is up (tools/netns_cluster.sh
    // hub, a measurement running on it) is left alone.
    if (std::system("ip netns list 2>/dev/null | grep -q '^marlet-h[0-9]'") == 0)
        return "a hub of marlet-h namespaces is in use here (tools/netns_cluster.sh hub-down removes it)";
    return "";
}

// The inode of a namespace's network, and the processes of this engine in it.
std::vector<pid_t> engines_in(const std::string &netns) {
    struct stat ns {};
    std::vector<pid_t> found;
    if (stat(("/run/netns/" + netns).c_str(), &ns) != 0) return found;
    DIR *proc = opendir("/proc");
    if (!proc) return found;
    while (dirent *e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        struct stat mine {};
        if (pid <= 0 || stat(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), &mine) != 0) continue;
        char exe[4096] = {};
        const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
        if (mine.st_ino == ns.st_ino && n > 0 && std::string(exe, static_cast<size_t>(n)) == MARLET_BINARY &&
            running(pid))
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

bool no_engine_in_hub(int hosts) {
    for (int attempt = 0; attempt < 100; attempt++) {
        bool any = false;
        for (int i = 0; i < hosts; i++) any = any || !engines_in("marlet-h" + std::to_string(i)).empty();
        if (!any) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

struct hub_t {
    int hosts;
    std::vector<std::string> command;  // mpirun's line
    hub_t(int n, int delay_ms) : hosts(n) {
        const std::string line = command_output(std::string("ENGINE=") + MARLET_BINARY + " " + MARLET_NETNS_TOOL +
                                                " hub " + std::to_string(n) + " " + std::to_string(delay_ms) +
                                                " 2>/dev/null | tail -n 1");
        command = words_of(line);
    }
    void tool(const std::string &words) const {
        EXPECT_EQ(std::system((std::string(MARLET_NETNS_TOOL) + " " + words).c_str()), 0) << words;
    }
    ~hub_t() {
        // Whatever a failed case left in the namespaces ends with them.
        for (int i = 0; i < hosts; i++)
            for (pid_t p : engines_in("marlet-h" + std::to_string(i))) kill(p, SIGKILL);
        tool("hub-down");
    }
    // The line with the ranks' environment put before the engine.
    std::vector<std::string> engine_line(int limit_ms) const {
        std::vector<std::string> c = command;
        if (c.empty()) return c;
        c.insert(c.end() - 1, {"-x", "MARLET_CLUSTER_TIMEOUT=" + std::to_string(limit_ms), "-x", "MARLET_CLUSTER_STATS=1"});
        c.insert(c.begin(), "/usr/bin/env");  // the line begins with a program's name (ip)
        return c;
    }
};

enum partition_e { NO_PARTITION, PARTITION_HEALS, PARTITION_STAYS };

struct network_case_t {
    const char *name;
    int delay_ms;  // one way
    int loss_percent;
    partition_e partition;
};

// The nodes of the last progress line of each search, added up.
uint64_t answered_nodes(const std::string &out) {
    uint64_t sum = 0;
    for (size_t at = out.find("bestmove"); at != std::string::npos; at = out.find("bestmove", at + 1)) {
        const std::string last = last_info_before(out, at);
        if (!field_of(last, "nodes").empty()) sum += std::stoull(field_of(last, "nodes"));
    }
    return sum;
}

// The nodes the ranks searched by their own statistics.
uint64_t searched_nodes(const std::string &errors) {
    static const std::regex line("cluster rank [0-9]+ of [0-9]+: searched [0-9.]+ s, ([0-9]+) nodes");
    uint64_t sum = 0;
    for (std::sregex_iterator it(errors.begin(), errors.end(), line), end; it != end; ++it)
        sum += std::stoull((*it)[1].str());
    return sum;
}

TEST(Cluster, FourRanksInNetworkNamespaces) {
    const std::string reason = no_namespaces_reason();
    if (!reason.empty()) GTEST_SKIP() << "no network namespaces: " << reason;
    const network_case_t cases[] = {
        {"1 ms", 1, 0, NO_PARTITION},
        {"10 ms", 10, 0, NO_PARTITION},
        {"50 ms", 50, 0, NO_PARTITION},
        {"10 ms, 1% loss", 10, 1, NO_PARTITION},
        {"10 ms, a partition that heals", 10, 0, PARTITION_HEALS},
        {"10 ms, a partition that stays", 10, 0, PARTITION_STAYS},
    };
    constexpr int HOSTS = 4, LIMIT_MS = 3000;
    const std::string errors = testing::TempDir() + "cluster_netns_errors";
    for (const network_case_t &c : cases) {
        SCOPED_TRACE(c.name);
        hub_t hub(HOSTS, c.delay_ms);
        ASSERT_FALSE(hub.command.empty()) << "the hub was not made";
        if (c.loss_percent) hub.tool("loss " + std::to_string(c.loss_percent));
        mpi_session_t s(hub.engine_line(LIMIT_MS), errors.c_str());
        s.engine.send("uci\nsetoption name Threads value 2\nisready\n");
        ASSERT_EQ(s.next("readyok", 60000), "readyok") << file_text(errors);
        for (int i = 0; i < HOSTS; i++)
            EXPECT_EQ(engines_in("marlet-h" + std::to_string(i)).size(), 1u) << "no rank in namespace " << i;

        s.engine.send("position startpos moves e2e4\ngo movetime 1000\n");
        std::vector<std::string> a = words_of(s.next("bestmove", 10000));
        ASSERT_GE(a.size(), 2u) << "no answer";
        EXPECT_TRUE(legal_in(START_FEN + " moves e2e4", a[1])) << a[1];

        // stop within the delay and 100 ms; on a busy machine one of three tries must be.
        int64_t best_ms = 1 << 30;
        for (int attempt = 0; attempt < 3 && best_ms > c.delay_ms + 100; attempt++) {
            s.engine.send("position startpos\ngo infinite\n");
            ASSERT_NE(s.next("info depth 10", 20000), "");
            if (c.partition != NO_PARTITION) hub.tool("cut 3");
            const auto sent = std::chrono::steady_clock::now();
            s.engine.send("stop\n");
            a = words_of(s.next("bestmove", 10000));
            best_ms = std::min<int64_t>(best_ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - sent)
                                                     .count());
            ASSERT_GE(a.size(), 2u) << "no answer to stop";
            EXPECT_TRUE(legal_in(START_FEN, a[1])) << a[1];
            if (c.partition != NO_PARTITION) break;
        }
        EXPECT_LE(best_ms, c.delay_ms + 100) << "stop answered after " << best_ms << " ms at best";

        if (c.partition == NO_PARTITION) {
            // A search on a clock answers within the clock, however slow the link: rank 0
            // waits for the others' results until its hard limit at the latest. A clock of
            // 100 ms gives a hard limit of 5; the best of three tries.
            int64_t clock_ms = 1 << 30;
            for (int attempt = 0; attempt < 3 && clock_ms > 100; attempt++) {
                const auto sent = std::chrono::steady_clock::now();
                s.engine.send("position startpos moves g1f3\ngo wtime 100 btime 100\n");
                a = words_of(s.next("bestmove", 10000));
                clock_ms = std::min<int64_t>(clock_ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - sent)
                                                           .count());
                ASSERT_GE(a.size(), 2u) << "no answer on the clock";
                EXPECT_TRUE(legal_in(START_FEN + " moves g1f3", a[1])) << a[1];
            }
            EXPECT_LE(clock_ms, 100) << "the answer on a clock of 100 ms came after " << clock_ms << " ms at best";
        }

        if (c.partition == PARTITION_STAYS) {
            // Rank 3 owes its traffic at the next search: the job ends, here or in the runtime.
            s.engine.send("go infinite\n");
            EXPECT_GT(s.engine.wait_exit(LIMIT_MS + 20000), 0) << "the job did not end";
            EXPECT_TRUE(no_engine_in_hub(HOSTS)) << "a rank outlived the job";
            continue;
        }
        if (c.partition == PARTITION_HEALS) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            hub.tool("heal 3");
            s.engine.send("position startpos moves d2d4\ngo movetime 500\n");
            a = words_of(s.next("bestmove", 10000));
            ASSERT_GE(a.size(), 2u) << "no answer after the partition healed";
            EXPECT_TRUE(legal_in(START_FEN + " moves d2d4", a[1])) << a[1];
        }
        s.engine.send("quit\n");
        EXPECT_EQ(s.engine.wait_exit(20000), 0) << file_text(errors);
        EXPECT_TRUE(no_engine_in_hub(HOSTS)) << "a rank outlived quit";
        if (c.partition == NO_PARTITION && c.loss_percent == 0) {
            // Every search's answer counts the nodes of all ranks, as far as they came in time.
            // An answer on a clock does not wait for the rest: what the others searched in the
            // last round trip (their counts on the way, and their search until rank 0's end
            // reaches them), a tenth of it and more at 50 ms one way.
            const uint64_t searched = searched_nodes(file_text(errors)), answered = answered_nodes(s.output());
            EXPECT_GE(answered, searched * (c.delay_ms >= 50 ? 7 : 9) / 10) << file_text(errors);
            EXPECT_LE(answered, searched + searched / 10);
        }
    }
}

}  // namespace
