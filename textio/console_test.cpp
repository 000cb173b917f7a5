#include "textio/console.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The console's rule a byte at a time: each LF shown as CR LF, the bytes gathered in blocks
// of 4,096 that go out whenever fewer than two bytes are free before the next byte.
std::vector<std::string> shown_blocks(const std::string& text) {
    std::vector<std::string> blocks;
    std::string block;
    for (char c : text) {
        if (block.size() + 2 > 4096) {
            blocks.push_back(block);
            block.clear();
        }
        if (c == '\n') block += '\r';
        block += c;
    }
    if (!block.empty()) blocks.push_back(block);
    return blocks;
}

// What write_shown writes, one write a message of a packet socket.
std::vector<std::string> written_blocks(const std::string& text) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    int size = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    EXPECT_TRUE(write_shown(fds[0], text.data(), text.size()));
    close(fds[0]);
    std::vector<std::string> blocks;
    char buffer[8192];
    for (ssize_t got; (got = read(fds[1], buffer, sizeof buffer)) > 0;) {
        blocks.emplace_back(buffer, static_cast<size_t>(got));
    }
    close(fds[1]);
    return blocks;
}

TEST(ConsoleShown, WritesEachLfAsCrLfInTheBlocksOfTheRule) {
    struct Case {
        const char* name;
        std::string text;
    };
    std::vector<Case> cases = {
        {"one line", "12 lines written in out.csv\n"},
        {"LFs alone", std::string(5000, '\n')},
        {"an LF where the block fills",
         std::string(4094, 'x') + "\n" + std::string(4093, 'y') + "\ny"},
        {"an LF after a full block", std::string(4095, 'x') + "\n\n"},
        {"no LF", std::string(9000, 'z')},
    };
    std::mt19937 random(48);
    for (int round = 0; round < 20; ++round) {
        std::string text(random() % 12000, 'a');
        for (char& c : text) {
            if (random() % (round % 2 == 0 ? 3 : 60) == 0) c = '\n';
        }
        cases.push_back({"mixed", text});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written_blocks(c.text), shown_blocks(c.text));
    }
}

}  // namespace
