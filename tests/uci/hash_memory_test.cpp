// Hash sizes the machine cannot hold are refused with the table kept; sizes it can hold
// are taken, filled and cleared without the process stalling or dying.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_process.h"
#include "board/table_fill.h"
#include "search/shared_state.h"
#include "search/tt.h"

namespace {

uint64_t mem_available_mb() {
    return proc_kb("/proc/meminfo", "MemAvailable: %llu kB") >> 10;
}

bool has_bestmove(const std::string &output) {
    return output.find("\nbestmove ") != std::string::npos && output.find("bestmove (none)") == std::string::npos;
}

// Above the offered maximum the value is taken as it is asked for: refused where the system
// has less memory available, with the old table kept and the asked size named. A value
// beyond the int range asks for the largest int.
TEST(HashMemory, AboveTheMaximumIsTakenAsAskedAndRefusedWithoutTheMemory) {
    engine_run_t run = run_engine("setoption name Hash value 99999999999\nsetoption name Hash value 65536\n");
    const std::string refused = "info string hash 2147483647 MB refused: the system has ";
    ASSERT_EQ(run.output.rfind(refused, 0), 0u) << run.output;
    EXPECT_NE(run.output.find(" MB available; keeping 128 MB\nhash=128MB\n"), std::string::npos) << run.output;
    if (mem_available_mb() >= 65536 + 128) {
        EXPECT_EQ(run.output.substr(run.output.size() - 13), "hash=65536MB\n") << run.output;
        return;
    }
    EXPECT_NE(run.output.find("hash=128MB\ninfo string hash 65536 MB refused: the system has "), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - 11), "hash=128MB\n");
}

// Under an address-space limit the mapping fails: the table in force stays and searches go on.
TEST(HashMemory, UnmappableSizeKeepsTheTableInForce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
    engine_process_t engine(1ULL << 30);
    engine.send("setoption name Hash value 32768\nsetoption name Hash value 2048\ngo depth 8\nisready\nquit\n");
    engine.close_input();
    const std::string output = engine.read_all();
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_NE(output.find("info string cannot allocate 2048 MB for the hash table, keeping 128 MB\nhash=128MB\n"),
              std::string::npos)
        << output;
    EXPECT_TRUE(has_bestmove(output)) << output;
    EXPECT_NE(output.find("readyok\n"), std::string::npos);
#endif
}

// At start-up there is no table to keep: under a tight limit a smaller table is taken,
// so the first search still has one.
TEST(HashMemory, StartUpUnderATightLimitTakesASmallerTable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
    engine_process_t engine(60ULL << 20);
    engine.send("go depth 3\nisready\nquit\n");
    engine.close_input();
    const std::string output = engine.read_all();
    EXPECT_EQ(engine.wait_exit(), 0);
    const std::string said = "info string cannot allocate 128 MB for the hash table, using ";
    const size_t at = output.find(said);
    ASSERT_NE(at, std::string::npos) << output;
    const int mb = std::atoi(output.c_str() + at + said.size());
    EXPECT_GE(mb, 1);
    EXPECT_LT(mb, 128);
    EXPECT_NE(output.find("hash=" + std::to_string(mb) + "MB\n"), std::string::npos);
    EXPECT_TRUE(has_bestmove(output)) << output;
#endif
}

// Under every address-space limit from about 30 MB up the engine starts and answers, or
// says in a line why it cannot: the table takes what the limit leaves, after the input
// reader's thread has its stack (a limit just above a table's size once left none for it).
TEST(HashMemory, StartUpUnderEveryLimitAnswersOrSaysWhy) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
    for (rlim_t kb = 30000; kb <= 160000; kb += 2000) {
        engine_process_t engine(kb << 10);
        engine.send("isready\nquit\n");
        engine.close_input();
        const std::string output = engine.read_all();
        const int status = engine.wait_exit();
        if (status == 0) {
            EXPECT_NE(output.find("readyok\n"), std::string::npos) << kb << " kB:\n" << output;
        } else {
            EXPECT_EQ(status, 1) << kb << " kB:\n" << output;
            EXPECT_NE(output.find("info string "), std::string::npos) << kb << " kB:\n" << output;
        }
        if (kb >= 36000) {
            EXPECT_EQ(status, 0) << kb << " kB:\n" << output;
        }
    }
#endif
}

// A smaller table takes the room of the one in force: under a limit that holds the large
// table but not both, the size still goes down.
TEST(HashMemory, SmallerTableNeedsNoRoomForBoth) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
    uint64_t started_mb;
    {
        engine_session_t probe;
        probe.engine.send("isready\n");
        ASSERT_EQ(probe.next("readyok"), "readyok");
        started_mb = process_status_kb(probe.engine.pid(), "VmSize") >> 10;
        probe.engine.send("quit\n");
    }
    // Room for the 128 MB table and a 512 MB one while it replaces it (and the helpers that
    // commit its pages), not for 512 and 256.
    engine_process_t engine((started_mb + 512 + 128) << 20);
    engine.send("setoption name Hash value 512\nsetoption name Hash value 256\nquit\n");
    engine.close_input();
    const std::string output = engine.read_all();
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_NE(output.find("hash=512MB\nhash=256MB\n"), std::string::npos) << started_mb << " MB at the start\n" << output;
#endif
}

// Threads that end (the search's, after every search) take no heap of their own with them:
// the C library would keep 64 MB of address space for it, which an address-space limit
// counts against the next table (the reader's end of input once made a 512 MB table fail
// under a limit that held it). What may stay is the ended threads' stacks, kept for reuse.
TEST(HashMemory, EndedThreadsLeaveNoHeapOfTheirOwn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#else
    engine_session_t session;
    session.engine.send("isready\n");
    ASSERT_EQ(session.next("readyok"), "readyok");
    const uint64_t before_mb = process_status_kb(session.engine.pid(), "VmSize") >> 10;
    session.engine.send("setoption name Threads value 3\ngo depth 6\nisready\nsetoption name Threads value 1\nisready\n");
    ASSERT_EQ(session.next("readyok"), "readyok");
    ASSERT_EQ(session.next("readyok"), "readyok");
    const uint64_t after_mb = process_status_kb(session.engine.pid(), "VmSize") >> 10;
    EXPECT_LT(after_mb, before_mb + 56) << before_mb << " MB before the search";
    session.engine.send("quit\n");
    EXPECT_EQ(session.engine.wait_exit(), 0);
#endif
}

// Resident memory of a process, in MB.
uint64_t resident_mb(pid_t pid) {
    return process_status_kb(pid, "VmRSS") >> 10;
}

// The table's pages are committed by helpers as soon as it is allocated, so that the first
// search does not fault them in one probe at a time; "isready" answers once they are.
TEST(HashMemory, ReadyOnceTheTablesPagesAreCommitted) {
    engine_session_t session;
    session.engine.send("setoption name Hash value 512\nisready\n");
    ASSERT_EQ(session.next("readyok"), "readyok") << session.output();
    EXPECT_GE(resident_mb(session.engine.pid()), 512u + 6u);
    session.engine.send("quit\n");
    EXPECT_EQ(session.engine.wait_exit(), 0);
}

// A size the machine holds is taken, a search writes into it, a new game clears it.
TEST(HashMemory, HeldSizeIsFilledAndCleared) {
    engine_run_t run = run_engine("setoption name Hash value 1024\ngo depth 10\nucinewgame\nisready\ngo depth 6\n");
    EXPECT_EQ(run.output.rfind("hash=1024MB\n", 0), 0u) << run.output;
    EXPECT_TRUE(has_bestmove(run.output));
    EXPECT_NE(run.output.find("readyok\n"), std::string::npos);
}

// A big table is zeroed by its helpers, each writing its share: every share reads as zero
// afterwards.
TEST(HashMemory, ClearingABigTableZeroesIt) {
    const uint64_t size = 256ULL << 20;
    const int threads = shared_search_info.max_threads;
    shared_search_info.max_threads = 4;  // the helpers a clear takes
    hash_entry_t *table = alloc_hash_memory(size);
    ASSERT_NE(table, nullptr);
    wait_for_table_fills();
    const uint64_t entries = size / sizeof(hash_entry_t);
    for (uint64_t i = 0; i < entries; i += 4099) table[i] = {i + 1, i + 2};
    zero_hash_memory(table, size);
    uint64_t nonzero = 0;
    for (uint64_t i = 0; i < entries; i += 4099) nonzero += table[i].key_xor | table[i].data;
    EXPECT_EQ(nonzero, 0u);
    free_hash_memory(table, size);
    shared_search_info.max_threads = threads;
}

}  // namespace
