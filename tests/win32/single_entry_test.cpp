// The block path's one-caller guard on its own, natively, where the thread
// sanitizer's race detector can watch the stages' state pass from one
// holder to the next.
#include "plugin/single_entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/engine.h"

namespace sonivex {
namespace {

TEST(SingleEntry, ASecondCallerIsTurnedAwayWhileTheFirstHoldsItAndLetInAfter) {
    SingleEntry entry;
    std::atomic<bool> held{false}, tried{false};
    bool secondEntered = true;
    std::thread first([&] {
        const SingleEntry::Scope scope(entry);
        ASSERT_TRUE(scope.entered());
        held = true;
        while (!tried) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    {
        const SingleEntry::Scope scope(entry);
        secondEntered = scope.entered();
    }
    tried = true;
    first.join();
    EXPECT_FALSE(secondEntered);
    const SingleEntry::Scope after(entry);
    EXPECT_TRUE(after.entered());
}

// Three threads through one engine, each block guarded as the DLL guards
// it: a block turned away comes back byte for byte, and (under the race
// detector) no two blocks ever touch the stages at once.
TEST(SingleEntry, ThreeThreadsThroughOneEngineLeaveTurnedAwayBlocksUntouched) {
    Engine engine;
    SingleEntry entry;
    constexpr int kBlocks = 400;
    constexpr int kFrames = 256;
    std::atomic<int> touchedWhenTurnedAway{0}, entered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            std::vector<std::int16_t> block(kFrames * 2), original;
            std::uint32_t state = 12345u + static_cast<std::uint32_t>(t);
            for (int b = 0; b < kBlocks; ++b) {
                for (std::int16_t& s : block) {
                    state = state * 1664525u + 1013904223u;
                    s = static_cast<std::int16_t>(state >> 16);
                }
                original = block;
                const int rate = (b + t) % 3 == 0 ? 48000 : 44100;
                const SingleEntry::Scope scope(entry);
                if (scope.entered()) {
                    ++entered;
                    engine.process(reinterpret_cast<unsigned char*>(block.data()), kFrames, 16, 2, rate);
                } else if (std::memcmp(block.data(), original.data(), block.size() * sizeof block[0]) != 0) {
                    ++touchedWhenTurnedAway;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(touchedWhenTurnedAway.load(), 0);
    EXPECT_GT(entered.load(), 0);
}

}  // namespace
}  // namespace sonivex
