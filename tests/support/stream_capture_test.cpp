#include "support/stream_capture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kilnar {
namespace {

// Texts written while capturing are kept in order, one piece per run of
// writes to one stream, whether they are handed over or copied.
TEST(StreamCapture, KeepsWritesInOrderAndJoinsRunsOfOneStream) {
    CapturedOutput output;
    {
        StreamCapture capture(output);
        EXPECT_TRUE(is_capturing_streams());
        write_stream(stdout, "a");
        write_stream_handing_over(stdout, std::string("b"));
        write_stream_handing_over(stderr, std::string(40, 'c'));
        write_stream(stderr, "d");
        std::string handed(100, 'e');
        write_stream_handing_over(stdout, std::move(handed));
        write_stream_handing_over(stdout, std::string());
    }
    EXPECT_FALSE(is_capturing_streams());
    ASSERT_EQ(output.size(), 3u);
    EXPECT_EQ(output[0].stream, stdout);
    EXPECT_EQ(output[0].bytes, "ab");
    EXPECT_EQ(output[1].stream, stderr);
    EXPECT_EQ(output[1].bytes, std::string(40, 'c') + "d");
    EXPECT_EQ(output[2].stream, stdout);
    EXPECT_EQ(output[2].bytes, std::string(100, 'e'));
}

// Other streams are written at once, captured or not.
TEST(StreamCapture, WritesOtherStreamsAtOnce) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    CapturedOutput output;
    {
        StreamCapture capture(output);
        write_stream(file, "x");
        write_stream_handing_over(file, std::string(30, 'y'));
    }
    EXPECT_TRUE(output.empty());
    std::rewind(file);
    std::string written(64, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_EQ(written, "x" + std::string(30, 'y'));
}

// Pieces come after what the stream's buffer held and before what is
// written after them, in order, across more pieces than one system call
// takes; empty pieces add nothing. Held back, they are kept like writes.
TEST(StreamCapture, PiecesKeepTheStreamsOrder) {
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back(i % 100 == 0 ? std::string() : std::to_string(i) + ",");
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string joined;
    for (const std::string& text : texts) joined += text;

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("head:", file);
    write_stream_pieces(file, pieces);
    write_stream(file, ":tail");
    std::fflush(file);
    std::rewind(file);
    std::string written(joined.size() + 64, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_EQ(written, "head:" + joined + ":tail");

    CapturedOutput output;
    {
        StreamCapture capture(output);
        write_stream_pieces(stdout, std::span(pieces).first(4));
    }
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].bytes, "1,2,3,");
}

}  // namespace
}  // namespace kilnar
