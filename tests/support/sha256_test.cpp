// SHA-256 digests: the standard test vectors, on one thread and on many at
// once (each thread hashes with a context of its own).
#include "support/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kilnar {
namespace {

struct Vector {
    std::string input;
    const char* hex;
};

const std::vector<Vector>& vectors() {
    static const std::vector<Vector> all{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Two blocks: the padding does not fit behind the message.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    return all;
}

TEST(Sha256, StandardVectors) {
    for (const Vector& v : vectors()) {
        EXPECT_EQ(sha256_hex(v.input), v.hex) << v.input.substr(0, 60);
        EXPECT_EQ(sha256_hex(sha256_digest(v.input)), v.hex);
    }
}

TEST(Sha256, ThreadsHashingAtOnceGetTheSameDigests) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 50; ++round) {
                for (const Vector& v : vectors()) {
                    if (v.input.size() > 1000) continue;
                    if (sha256_hex(v.input) != v.hex) ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const int count : wrong) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace kilnar
