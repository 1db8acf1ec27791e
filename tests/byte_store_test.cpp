// SPDX-License-Identifier: MIT
#include "conversion/reading/byte_store.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using quentra::ByteStore;

// The byte that a store holds at `at` in these tests.
char PatternAt(std::size_t at) { return static_cast<char>((at * 131u) >> 3); }

void Fill(ByteStore &store, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; ++at)
        store.Data()[at] = PatternAt(at);
}

bool Holds(const ByteStore &store) {
    for (std::size_t at = 0; at < store.Size(); ++at)
        if (store.View()[at] != PatternAt(at))
            return false;
    return true;
}

// Growing keeps every stored byte, across the sizes where a block moves
// from the heap to a mapping of its own, grows within the large pages it
// already has, and grows beyond them.
TEST(ByteStore, GrowingKeepsTheBytes) {
    const std::size_t k = 1024;
    const std::vector<std::vector<std::size_t>> growths = {
        {1, 200 * k, 256 * k, 300 * k},               // heap, then mapped
        {256 * k, 512 * k, 1024 * k, 2048 * k},       // within one 2 MiB page
        {2048 * k, 2049 * k, 4096 * k + 1, 9000 * k}, // beyond it, odd sizes
        {3 * k, 5000 * k},                            // heap straight to several pages
    };
    for (const std::vector<std::size_t> &sizes : growths) {
        ByteStore store;
        for (std::size_t size : sizes) {
            const std::size_t before = store.Size();
            store.Reserve(size);
            ASSERT_GE(store.Capacity(), size);
            ASSERT_TRUE(Holds(store)) << "after growing to " << size;
            Fill(store, before, size);
            store.SetSize(size);
        }
        EXPECT_TRUE(Holds(store));
    }
}

// A vector in large blocks through all its growths.
TEST(ByteStore, LargeBlockVectorKeepsItsElements) {
    std::vector<std::uint32_t, quentra::LargeBlockAllocator<std::uint32_t>> words;
    for (std::uint32_t i = 0; i < 3'000'000; ++i)
        words.push_back(i * 7u);
    bool same = true;
    for (std::uint32_t i = 0; i < words.size(); ++i)
        same = same && words[i] == i * 7u;
    EXPECT_TRUE(same);
}

} // namespace
