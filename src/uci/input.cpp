#include "uci/input.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "board/clock.h"
#include "board/platform.h"
#include "board/print.h"
#include "search/shared_state.h"
#include "uci/debug_log.h"
#include "uci/uci.h"

namespace {

// Waiting lines live in one arena as records: a header, then the text with its line feed
// and a terminating zero, padded to 16 bytes. Lines are taken from the front, or marked
// taken in the middle; the room of both is reclaimed by moving the waiting lines down.
enum line_kind_e : uint8_t { LINE_TEXT, LINE_OVERLONG, LINE_END };

struct line_record_t {
    uint64_t seq;   // arrival number
    uint32_t size;  // bytes of text, terminator included
    uint8_t kind;
    uint8_t taken;
};
static_assert(sizeof(line_record_t) == 16);

// The arena's first size. Between searches a full arena makes the reader wait: the command
// loop takes lines as they come, and input that runs ahead stays in the pipe. During a
// search nothing takes the lines but the search's own commands, so a full arena first gives
// back the lines the search took, then grows: a "stop" behind a flood of other lines must
// still be read. The last RESERVE bytes are kept for the search's own commands: once the
// system has no memory for more, those still find room, and other lines are dropped (one
// info line says so) until the search ends.
constexpr size_t ARENA_SIZE = 1 << 20;
constexpr size_t RESERVE = 64 << 10;
// The longest line, in characters before its line feed: the command loop's buffer less its
// line feed and terminator. A longer line is dropped whole.
constexpr size_t MAX_LINE = LINE_BUFFER_SIZE - 2;

constexpr size_t record_bytes(size_t text_size) {
    return sizeof(line_record_t) + ((text_size + 15) & ~size_t{15});
}

struct input_queue_t {
    std::mutex lock;
    std::condition_variable changed;  // a line arrived, room was made, or a search began
    size_t head = 0, tail = 0;        // the records lie in arena[head, tail)
    // During a search: the records before this offset have been looked at by
    // take_search_command, and none of them is one of its commands.
    size_t scanned = 0;
    bool searching = false;
    size_t taken_bytes = 0;  // records marked taken and not yet given back
    bool starved = false;    // during this search the arena could not grow
    int dropping = 0;        // 1 once this search dropped a line, 2 once that was reported
    uint64_t quit_seq = UINT64_MAX;  // the arrival number of the "quit" a search took
    std::atomic<uint64_t> arrivals{0};
    std::atomic<bool> ended{false};
    char *arena = nullptr;
    size_t capacity = 0;

    line_record_t *at(size_t offset) { return reinterpret_cast<line_record_t *>(arena + offset); }
    char *text(line_record_t *r) { return reinterpret_cast<char *>(r + 1); }
    size_t next(size_t offset) { return offset + record_bytes(at(offset)->size); }
};

// Made once and never destroyed: the reader may still be blocked in a read when the
// program ends.
input_queue_t *queue = nullptr;

// Doubles the arena; false when the system has no memory for it.
bool grow_arena(input_queue_t &q) {
    void *larger = std::realloc(q.arena, q.capacity * 2);
    if (!larger) return false;
    q.arena = static_cast<char *>(larger);
    q.capacity *= 2;
    return true;
}

// Moves the waiting records to the front of the arena, leaving out those already taken.
// The look of take_search_command goes on where it was.
void compact(input_queue_t &q) {
    size_t to = 0, scanned = 0;
    bool scanned_set = false;
    for (size_t at = q.head; at < q.tail;) {
        const size_t next = q.next(at);
        if (!scanned_set && at >= q.scanned) scanned = to, scanned_set = true;
        if (!q.at(at)->taken) {
            if (to != at) std::memmove(q.arena + to, q.arena + at, next - at);
            to += next - at;
        }
        at = next;
    }
    q.scanned = scanned_set ? scanned : to;
    q.head = 0;
    q.tail = to;
    q.taken_bytes = 0;
}

// The lines a running search takes however much input waits before them.
bool search_command_text(const char *text) {
    return begins_with(text, "stop") || begins_with(text, "quit") || begins_with(text, "ponderhit") ||
           begins_with(text, "isready");
}

// Appends a record; the caller holds the lock, which is given up while there is no room.
// False when the line was dropped: a search runs and the system has no memory for it.
bool push(std::unique_lock<std::mutex> &held, line_kind_e kind, const char *text, size_t len) {
    input_queue_t &q = *queue;
    const size_t need = record_bytes(len + 1);
    const bool command = kind == LINE_END || (kind == LINE_TEXT && search_command_text(text));
    for (;;) {
        const size_t room = q.searching && !command ? q.capacity - RESERVE : q.capacity;
        if (q.tail + need <= room) break;
        if (q.head > 0 || q.taken_bytes > 0) {
            compact(q);
            continue;
        }
        if (q.searching) {
            if (!q.starved && grow_arena(q)) continue;
            q.starved = true;
            if (command && q.tail + need <= q.capacity) break;
            if (!q.dropping) q.dropping = 1;
            return false;
        }
        q.changed.wait(held);
    }
    line_record_t *r = q.at(q.tail);
    *r = line_record_t{q.arrivals.load(std::memory_order_relaxed), static_cast<uint32_t>(len + 1),
                       static_cast<uint8_t>(kind), 0};
    std::memcpy(q.text(r), text, len);
    q.text(r)[len] = 0;
    q.tail += need;
    q.arrivals.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Tells, once a search, that lines are dropped for want of memory; the caller holds no lock.
void report_dropped() {
    {
        std::lock_guard<std::mutex> held(queue->lock);
        if (queue->dropping != 1) return;
        queue->dropping = 2;
    }
    print("info string out of memory for input: lines other than stop, ponderhit, isready and quit are dropped "
          "until the search ends\n");
}

// Wakes both waiters: the command loop on the queue, and a go command on the search's
// condition variable (through its mutex, so that the wake cannot fall between its test
// and its wait).
void notify_arrival() {
    queue->changed.notify_all();
    { std::lock_guard<std::mutex> search_lock(mutex); }
    search_end.notify_all();
}

// A line is complete: it goes in as the command loop would have read it, cut at a zero
// byte, with its line feed.
void finish_line(std::unique_lock<std::mutex> &held, char *line, size_t &len, bool &overlong) {
    if (overlong) {
        push(held, LINE_OVERLONG, "", 0);
    } else {
        const size_t cut = std::strlen(line);  // line[len] is 0
        line[cut] = '\n';
        push(held, LINE_TEXT, line, cut + 1);
    }
    len = 0;
    overlong = false;
    line[0] = 0;
}

void reader_main() {
    static char chunk[65536];
    static char line[LINE_BUFFER_SIZE];
    size_t len = 0;
    bool overlong = false;
    const bool terminal = standard_input_is_terminal();
    for (;;) {
        const long n = read_standard_input(chunk, sizeof chunk);
        if (n > 0) {
            // All lines of one read go in at once: lines sent together arrive together.
            std::unique_lock<std::mutex> held(queue->lock);
            for (long i = 0; i < n; i++) {
                const char c = chunk[i];
                if (c == '\n') {
                    finish_line(held, line, len, overlong);
                } else if (!overlong) {
                    if (len == MAX_LINE) {
                        overlong = true;
                    } else {
                        line[len++] = c;
                        line[len] = 0;
                    }
                }
            }
            held.unlock();
            notify_arrival();
            report_dropped();
            continue;
        }
        // End of input or a read error: a last line without its line feed still counts. A
        // terminal is read again after an end of input (Ctrl-D), but not after an error or
        // once it has hung up (the console closed under a program that ignores the hang-up):
        // those end the input as the end of a pipe does.
        const bool ends = !terminal || n < 0 || !standard_input_is_terminal();
        std::unique_lock<std::mutex> held(queue->lock);
        if (len > 0 || overlong) finish_line(held, line, len, overlong);
        if (ends) {
            push(held, LINE_END, "", 0);
            queue->ended.store(true, std::memory_order_relaxed);
        }
        held.unlock();
        notify_arrival();
        report_dropped();
        if (ends) return;
        sleep_ms(10);
    }
}

}  // namespace

bool begins_with(const char *text, const char *word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

void start_input_reader() {
    if (queue) return;
    queue = new input_queue_t;
    queue->arena = static_cast<char *>(std::malloc(ARENA_SIZE));
    queue->capacity = ARENA_SIZE;
    if (!queue->arena) {
        print("info string not enough memory to read input, exiting\n");
        std::exit(1);
    }
    try {
        std::thread(reader_main).detach();
    } catch (const std::system_error &e) {
        print("info string cannot start the input reader (%s), exiting\n", e.what());
        std::exit(1);
    }
}

void set_input_searching(bool searching) {
    if (!queue) return;
    {
        std::lock_guard<std::mutex> held(queue->lock);
        queue->searching = searching;
        queue->scanned = queue->head;
        queue->starved = false;
        queue->dropping = 0;
    }
    queue->changed.notify_all();
}

bool input_reader_started() {
    return queue != nullptr;
}

bool next_input_line(char *buffer) {
    input_queue_t &q = *queue;
    bool overlong;
    {
        std::unique_lock<std::mutex> held(q.lock);
        for (;;) {
            while (q.head < q.tail && q.at(q.head)->taken) {
                q.taken_bytes -= q.next(q.head) - q.head;
                q.head = q.next(q.head);
            }
            if (q.head < q.tail) break;
            q.head = q.tail = q.scanned = q.taken_bytes = 0;
            // An arena a search made grow goes back to its first size once it is empty.
            if (q.capacity > ARENA_SIZE && !q.searching) {
                if (void *smaller = std::realloc(q.arena, ARENA_SIZE)) {
                    q.arena = static_cast<char *>(smaller);
                    q.capacity = ARENA_SIZE;
                }
            }
            q.changed.notify_all();
            q.changed.wait(held);
        }
        line_record_t *r = q.at(q.head);
        if (r->kind == LINE_END) return false;
        overlong = r->kind == LINE_OVERLONG;
        std::memcpy(buffer, q.text(r), r->size);
        q.head = q.next(q.head);
        q.changed.notify_all();
    }
    debug_log_input(buffer);
    if (overlong) print("info string input line longer than %d characters ignored\n", static_cast<int>(MAX_LINE));
    return true;
}

uint64_t input_arrivals() {
    return queue ? queue->arrivals.load(std::memory_order_relaxed) : 0;
}

bool input_ended() {
    return !queue || queue->ended.load(std::memory_order_relaxed);
}

search_command_e take_search_command(uint64_t designed_from) {
    if (!queue) return NO_SEARCH_COMMAND;
    input_queue_t &q = *queue;
    std::lock_guard<std::mutex> held(q.lock);
    // The records already looked at hold none of the commands: the look goes on after them.
    for (size_t at = std::max(q.head, q.scanned); at < q.tail; at = q.next(at), q.scanned = at) {
        line_record_t *r = q.at(at);
        if (r->taken || r->kind == LINE_OVERLONG) continue;
        if (r->kind == LINE_END) break;
        const char *text = q.text(r);
        if (begins_with(text, "go")) break;
        search_command_e command = NO_SEARCH_COMMAND;
        if (begins_with(text, "stop"))
            command = SEARCH_STOP;
        else if (begins_with(text, "ponderhit"))
            command = SEARCH_PONDERHIT;
        else if (r->seq >= designed_from && begins_with(text, "isready"))
            command = SEARCH_ISREADY;
        else if (r->seq >= designed_from && begins_with(text, "quit"))
            command = SEARCH_QUIT;
        if (command != NO_SEARCH_COMMAND) {
            debug_log_input(text);
            r->taken = 1;
            q.taken_bytes += q.next(at) - at;
            if (command == SEARCH_QUIT) q.quit_seq = r->seq;
            return command;
        }
    }
    return NO_SEARCH_COMMAND;
}

int isready_before_taken_quit() {
    if (!queue) return 0;
    input_queue_t &q = *queue;
    std::lock_guard<std::mutex> held(q.lock);
    int n = 0;
    for (size_t at = q.head; at < q.tail; at = q.next(at)) {
        line_record_t *r = q.at(at);
        if (r->seq >= q.quit_seq) break;
        if (!r->taken && r->kind == LINE_TEXT && begins_with(q.text(r), "isready")) n++;
    }
    return n;
}
