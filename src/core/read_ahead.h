// Reading many files while the results of the ones before are used: a few
// threads read the items, a few items ahead of the use, and each result is
// handed over on the calling thread in the items' order, so that whatever
// the use writes (error rows, progress lines, tables) comes out as if the
// items had been read one after the other.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace veltara {

// How many threads read: one a core, at least one, at most four.
inline std::size_t read_ahead_threads() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

// Calls read(item) for every item on `threads` threads of its own, never
// more than `ahead` times that many items ahead of the use, and
// use(item, result) on this thread in the items' order. A failure of read
// reaches this thread when its item's turn comes; a failure of either (a
// cancelled run) ends the loop once the reads under way are done. `read`
// must not touch what `use` changes. Twice as many items as threads keeps
// memory low for large items; small items of uneven cost keep the threads
// busier further ahead.
template <class Item, class Read, class Use>
void read_ahead_in_order(const std::vector<Item>& items, std::size_t threads, Read&& read, Use&& use,
                         std::size_t ahead = 2) {
    using Result = std::invoke_result_t<Read&, const Item&>;
    const std::size_t n = items.size();
    if (n == 0) return;
    threads = std::clamp<std::size_t>(threads, 1, n);
    const std::size_t window = std::max<std::size_t>(ahead, 1) * threads;

    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
        bool done = false;
    };
    std::vector<Slot> slots(n);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0, used = 0;
    bool stop = false;

    const auto work = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= n || next < used + window; });
                if (stop || next >= n) return;
                i = next++;
            }
            Slot s;
            try {
                s.result.emplace(read(items[i]));
            } catch (...) {
                s.failure = std::current_exception();
            }
            s.done = true;
            {
                std::lock_guard lock(mutex);
                slots[i] = std::move(s);
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    struct Joined {
        std::vector<std::thread>& pool;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~Joined() {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            for (auto& t : pool) t.join();
        }
    } joined{pool, mutex, changed, stop};
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);

    for (std::size_t i = 0; i < n; ++i) {
        Slot s;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slots[i].done; });
            s = std::move(slots[i]);
            used = i + 1;
        }
        changed.notify_all();
        if (s.failure) std::rethrow_exception(s.failure);
        use(items[i], std::move(*s.result));
    }
}

}  // namespace veltara
