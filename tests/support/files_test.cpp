#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "support/files.hpp"

namespace kilnar {
namespace {

TEST(Files, ReadErrorsCarryTheSystemMessage) {
    testing::TempDir tmp;
    const auto file = tmp.write("ten.txt", "0123456789");
    EXPECT_EQ(*read_file_bytes(file), "0123456789");
    auto capped = read_file_bytes(file, 4);
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error().message(), "file is larger than 4 bytes");
    EXPECT_EQ(read_file_bytes(tmp / "missing").error().message(), "No such file or directory");
    EXPECT_EQ(read_file_bytes(tmp.path()).error().message(), "Is a directory");
    const auto latin1 = tmp.write("latin1.txt", "caf\xE9");
    EXPECT_EQ(read_text_file(latin1).error().message(), "stream did not contain valid UTF-8");
    EXPECT_EQ(*read_file_bytes(latin1), "caf\xE9");
}

}  // namespace
}  // namespace kilnar
