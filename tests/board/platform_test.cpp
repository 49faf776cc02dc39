// The platform layer's silenced output: standard output and error shut for a library call
// and opened again where they were, and never shut where they could not be opened again.
#include "board/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// What a descriptor refers to.
struct file_id_t {
    dev_t dev;
    ino_t ino;
    dev_t rdev;
    bool operator==(const file_id_t &) const = default;
};

file_id_t file_of(int fd) {
    struct stat st {};
    fstat(fd, &st);
    return {st.st_dev, st.st_ino, st.st_rdev};
}

// With `free` descriptors left, the first goes to /dev/null and the others to the copies
// that restore the two streams: with one or two left, one stream or both stay open.
TEST(Platform, SilencedOutputIsRestoredOrNeverShut) {
    const int kept_out = dup(STDOUT_FILENO), kept_err = dup(STDERR_FILENO);
    ASSERT_GE(kept_out, 0);
    const file_id_t out = file_of(STDOUT_FILENO), err = file_of(STDERR_FILENO), null = [] {
        const int fd = open("/dev/null", O_WRONLY);
        const file_id_t id = file_of(fd);
        close(fd);
        return id;
    }();
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit tight{256, limit.rlim_max};
    setrlimit(RLIMIT_NOFILE, &tight);
    struct case_t {
        int free;
        bool out_shut, err_shut;
    } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
    for (const case_t &c : cases) {
        std::vector<int> taken;
        for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
        for (int i = 0; i < c.free && !taken.empty(); i++) {
            close(taken.back());
            taken.pop_back();
        }
        const silenced_output_t saved = silence_output();
        const bool out_shut = file_of(STDOUT_FILENO) == null, err_shut = file_of(STDERR_FILENO) == null;
        restore_output(saved);
        const bool out_back = file_of(STDOUT_FILENO) == out, err_back = file_of(STDERR_FILENO) == err;
        for (int fd : taken) close(fd);
        // Put right whatever went wrong, so that the test's own report is seen.
        dup2(kept_out, STDOUT_FILENO);
        dup2(kept_err, STDERR_FILENO);
        EXPECT_TRUE(out_back) << c.free << " free: standard output lost";
        EXPECT_TRUE(err_back) << c.free << " free: standard error lost";
        EXPECT_EQ(out_shut, c.out_shut) << c.free << " free";
        EXPECT_EQ(err_shut, c.err_shut) << c.free << " free";
    }
    setrlimit(RLIMIT_NOFILE, &limit);
    close(kept_out);
    close(kept_err);
}

}  // namespace
