// Files read on other threads and used in their order.
#include "core/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace veltara;

namespace {

std::vector<int> numbers(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

// Some reads take longer than others, so that later items finish first.
void uneven_pause(int i) {
    if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

TEST(ReadAhead, ResultsUsedInTheItemsOrderAndNeverFarAhead) {
    for (std::size_t threads : {1u, 3u, 8u}) {
        for (std::size_t ahead : {2u, 5u}) {
            for (int n : {0, 2, 200}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(ahead) + " ahead, " +
                             std::to_string(n) + " items");
                const auto items = numbers(n);
                std::atomic<int> used{0}, furthest_ahead{0};
                std::vector<int> seen;
                read_ahead_in_order(
                    items, threads,
                    [&](const int& i) {
                        int far = i - used.load();
                        for (int f = furthest_ahead.load(); far > f && !furthest_ahead.compare_exchange_weak(f, far);) {
                        }
                        uneven_pause(i);
                        return std::to_string(i * 2);
                    },
                    [&](const int& i, std::string&& r) {
                        EXPECT_EQ(r, std::to_string(i * 2));
                        seen.push_back(i);
                        ++used;
                    },
                    ahead);
                EXPECT_EQ(seen, items);
                EXPECT_LE(furthest_ahead.load(), static_cast<int>(ahead * threads));
            }
        }
    }
}

TEST(ReadAhead, FailuresEndTheLoopInTheirTurn) {
    const auto items = numbers(100);
    // A read that fails: the items before it are used, none after it.
    std::vector<int> seen;
    EXPECT_THROW(read_ahead_in_order(
                     items, 3,
                     [](const int& i) {
                         uneven_pause(i);
                         if (i == 5) throw std::runtime_error("damaged");
                         return i;
                     },
                     [&](const int& i, int&&) { seen.push_back(i); }),
                 std::runtime_error);
    EXPECT_EQ(seen, numbers(5));

    // A use that fails (a cancelled run): no read starts far past it, and
    // every thread is done when the failure arrives.
    std::atomic<int> reads{0}, running{0};
    EXPECT_THROW(read_ahead_in_order(
                     items, 2,
                     [&](const int& i) {
                         ++running;
                         ++reads;
                         uneven_pause(i);
                         --running;
                         return i;
                     },
                     [&](const int& i, int&&) {
                         if (i == 3) throw std::runtime_error("cancelled");
                     }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
    EXPECT_LE(reads.load(), 4 + 2 * 2);
}
