// Threads of a test released at one moment, so that what they do meets in every order.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// Runs `feina(i)` for i = 0..n-1, each in a thread of its own, all of them released together, and
// waits for them all.
inline void KxFilsAlhora(int n, const std::function<void(int)> &feina)
{
    std::atomic<int> preparats{0};
    std::vector<std::thread> fils;
    fils.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        fils.emplace_back(
            [&, i]
            {
                preparats++;
                while (preparats.load() < n)
                    std::this_thread::yield();
                feina(i);
            });
    for (std::thread &f : fils)
        f.join();
}
