#include "textio/processors.h"

#include <gtest/gtest.h>

namespace {

TEST(IdleProcessors, TheAllowedLessTheOthersRunning) {
    struct Case {
        int allowed;
        const char* loadavg;
        int idle;
    };
    const Case cases[] = {
        {15, "0.48 0.18 0.07 1/345 1234\n", 15},  // this one alone
        {15, "0.48 0.18 0.07 2/345 1234\n", 14},
        {9, "8.00 4.00 2.00 9/400 999\n", 1},      // nine runs side by side on nine
        {4, "12.18 6.61 3.17 21/386 25538\n", 1},  // more running than there are processors
        {4, "0.00 0.00 0.00 0/10 1\n", 4},
        {0, "0.00 0.00 0.00 1/10 1\n", 1},
        {6, "", 6},  // no /proc: nothing known of the others
        {6, "0.1 0.2 0.3 x/10 1", 6},
        {6, "0.1 0.2 0.3 7", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idle_processors_of(c.allowed, c.loadavg), c.idle) << c.loadavg;
    }
}

TEST(IdleProcessors, AtLeastOneAndNoMoreThanAllowed) {
    int idle = idle_processors();
    EXPECT_GE(idle, 1);
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_LE(idle, CPU_COUNT(&set));
}

}  // namespace
