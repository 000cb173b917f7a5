/*
 * Tests the queue on one thread first, where order and draining can be checked step by step, then
 * with several producers and takers, and last with stops that arrive during a wait. The threaded
 * tests check order or sums, not timing. The threads are joined before their results are read, so
 * a lost wake shows as a test that hangs.
 */
#include "textio/ordered_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(OrderedQueue, GivesItemsInTheOrderOfTheirNumbers) {
    OrderedQueue<int> queue(4);
    // With capacity 4 and nothing taken yet, numbers 0 to 3 all have room, so one thread can put
    // them in any order without waiting.
    EXPECT_TRUE(queue.push_numbered(2, 20));
    EXPECT_TRUE(queue.push_numbered(0, 0));
    EXPECT_TRUE(queue.push_numbered(3, 30));
    EXPECT_TRUE(queue.push_numbered(1, 10));
    for (int expected : {0, 10, 20, 30}) EXPECT_EQ(queue.pop(), expected);
    queue.close();
    EXPECT_EQ(queue.pop(), std::nullopt) << "closed and drained";
    EXPECT_FALSE(queue.push(40)) << "a closed queue takes nothing";
}

TEST(OrderedQueue, ACloseLetsTheTakersDrainWhatIsLeft) {
    OrderedQueue<int> queue(3);
    queue.push(1);
    queue.push(2);
    queue.close();
    EXPECT_EQ(queue.pop(), 1);
    EXPECT_EQ(queue.pop(), 2);
    EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(OrderedQueue, ManyProducersOutOfTurnOneTakerInOrder) {
    // Helpers finish numbered items in any order; with two slots the producers wait for room
    // again and again.
    constexpr int kItems = 20000;
    constexpr int kProducers = 4;
    // Declared before the threads, so that it is destroyed only after they have been joined.
    OrderedQueue<int> queue(2);
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            // Producer p puts in p, p + 4, p + 8 and so on, so each number comes once. The
            // producer that holds the next number to be taken always has room, which keeps the
            // others from blocking the queue for good.
            for (int n = p; n < kItems; n += kProducers) queue.push_numbered(n, n * 3);
        });
    }
    for (int n = 0; n < kItems; ++n) {
        std::optional<int> item = queue.pop();
        ASSERT_TRUE(item.has_value());
        ASSERT_EQ(*item, n * 3);
    }
}

TEST(OrderedQueue, ManyTakersShareTheItems) {
    constexpr int kItems = 20000;
    OrderedQueue<int> queue(3);
    // Each taker adds to a sum of its own, so the sums need no lock.
    std::vector<long> sums(4, 0);
    {
        std::vector<std::jthread> takers;
        for (long& sum : sums) {
            takers.emplace_back([&queue, &sum] {
                while (std::optional<int> item = queue.pop()) sum += *item;
            });
        }
        for (int n = 1; n <= kItems; ++n) ASSERT_TRUE(queue.push(n));
        // The close is what ends the takers' loops; without it the joins at the end of the block
        // would wait for ever.
        queue.close();
    }
    long total = 0;
    for (long sum : sums) total += sum;
    EXPECT_EQ(total, long{kItems} * (kItems + 1) / 2) << "every item taken exactly once";
}

TEST(OrderedQueue, TakersShareNumberedItemsWhileOneIsStopped) {
    // Two producers put the numbers out of turn, four takers take them, and one taker is
    // stopped half way: every item is still taken, once. A wake for an item that went to the
    // stopped taker would leave the others asleep beside it.
    constexpr int kItems = 20000;
    OrderedQueue<int> queue(5);
    std::vector<long> sums(4, 0);
    {
        std::vector<std::jthread> takers;
        for (long& sum : sums) {
            takers.emplace_back([&queue, &sum](std::stop_token stop) {
                while (std::optional<int> item = queue.pop(stop)) sum += *item;
            });
        }
        std::jthread odd([&] {
            // Each value is its number plus 1: this thread fills the even numbers with odd values,
            // the other one the odd numbers with even values.
            for (int n = 1; n <= kItems; n += 2) queue.push_numbered(n - 1, n);
        });
        std::jthread even([&] {
            for (int n = 2; n <= kItems; n += 2) {
                if (n == kItems / 2) takers[0].request_stop();
                queue.push_numbered(n - 1, n);
            }
        });
        // Both producers must be through before the close, since a push still waiting for room
        // would then give false and its item would be missing from the total.
        odd.join();
        even.join();
        queue.close();
    }
    long total = 0;
    for (long sum : sums) total += sum;
    EXPECT_EQ(total, long{kItems} * (kItems + 1) / 2) << "every item taken exactly once";
}

TEST(OrderedQueue, AStopEndsEveryWait) {
    OrderedQueue<int> empty(2);
    // Starts with a value, so that the empty result can only come from pop.
    std::optional<int> taken = 1;
    std::jthread taker([&](std::stop_token stop) { taken = empty.pop(stop); });
    // The stop may come before the taker has begun to wait; pop then sees it in the token and
    // still gives nothing.
    taker.request_stop();
    taker.join();
    EXPECT_EQ(taken, std::nullopt) << "a taker waiting for an item";

    OrderedQueue<int> full(1);
    ASSERT_TRUE(full.push(1));
    bool pushed = true;
    std::jthread giver([&](std::stop_token stop) { pushed = full.push(2, stop); });
    giver.request_stop();
    giver.join();
    EXPECT_FALSE(pushed) << "a giver waiting for room";
    // The refused push left the queue as it was.
    EXPECT_EQ(full.pop(), 1);

    OrderedQueue<int> gap(4);
    ASSERT_TRUE(gap.push_numbered(1, 10));
    std::jthread waiter([&](std::stop_token stop) { taken = gap.pop(stop); });
    waiter.request_stop();
    waiter.join();
    EXPECT_EQ(taken, std::nullopt) << "a taker waiting for the item before the one that is there";
}

}  // namespace
