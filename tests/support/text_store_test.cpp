#include "support/text_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kilnar {
namespace {

// Texts kept from several threads at once stay intact and apart, among them
// one longer than a block; the texts kept after it still fill the block
// before it.
TEST(TextStore, KeepsTextsFromManyThreadsIntact) {
    constexpr std::size_t kThreads = 4;
    constexpr std::size_t kTexts = 500;
    const std::string long_text(std::size_t{5} << 20, 'L');
    TextStore store;
    std::vector<std::vector<std::string_view>> kept(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < kTexts; ++i) {
                if (t == 0 && i == kTexts / 2) store.keep(long_text);
                kept[t].push_back(store.keep(std::string(i % 7000 + 1, static_cast<char>('a' + t))));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string_view again = store.keep(long_text);
    EXPECT_EQ(again, long_text);
    EXPECT_TRUE(store.keep("").empty());
    for (std::size_t t = 0; t < kThreads; ++t) {
        for (std::size_t i = 0; i < kTexts; ++i) {
            ASSERT_EQ(kept[t][i], std::string(i % 7000 + 1, static_cast<char>('a' + t))) << t << " " << i;
        }
    }
}

}  // namespace
}  // namespace kilnar
