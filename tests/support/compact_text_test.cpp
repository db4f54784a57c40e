#include "support/compact_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kilnar {
namespace {

constexpr std::string_view kFixed = "a catalogue gribe";

// What may be referenced is decided while compiling; these are the cases
// the constructors reject.
static_assert(CompactText::can_reference(kFixed));
static_assert(CompactText::can_reference(""));
static_assert(!CompactText::can_reference(kFixed.substr(0, 5)));  // does not end at the literal's NUL
static_assert(!CompactText::can_reference(std::string_view("a\0b", 3)));
static_assert(!CompactText::can_reference("\xff\x01"));

TEST(CompactText, StaticTextIsReferencedOtherTextCopied) {
    const CompactText literal = "literal";
    const CompactText constant = kFixed;
    EXPECT_FALSE(literal.is_owned());
    EXPECT_FALSE(constant.is_owned());
    EXPECT_EQ(constant.view().data(), kFixed.data());
    EXPECT_EQ(constant, kFixed);

    std::string built = "formatted 1";
    const CompactText owned = built;
    built[10] = '2';  // the copy does not follow its source
    EXPECT_TRUE(owned.is_owned());
    EXPECT_EQ(owned, "formatted 1");
    EXPECT_NE(owned.view().data(), built.data());

    // An empty text needs no block.
    EXPECT_FALSE(CompactText(std::string()).is_owned());
    EXPECT_TRUE(CompactText().empty());
    EXPECT_EQ(CompactText().view(), "");
}

TEST(CompactText, OwnedTextsKeepEveryByte) {
    // Build files may hold NUL bytes, and messages quote them.
    const std::string with_nul("COPY a\0b", 8);
    const CompactText owned = with_nul;
    EXPECT_EQ(owned.size(), 8u);
    EXPECT_EQ(owned.view(), with_nul);
    // A text starting like an owned block's mark is still just text.
    const CompactText high = CompactText::copy("\xff\xfe not UTF-8");
    EXPECT_EQ(high.view(), "\xff\xfe not UTF-8");
}

TEST(CompactText, CopiesAndMovesKeepTheirOwnTexts) {
    std::vector<CompactText> texts;
    for (int i = 0; i < 100; ++i) texts.push_back(std::to_string(i) + " findings");  // reallocations move them
    texts.push_back(kFixed);
    const std::vector<CompactText> copies = texts;
    texts.clear();  // the copies own their blocks
    ASSERT_EQ(copies.size(), 101u);
    EXPECT_EQ(copies[42], "42 findings");
    EXPECT_EQ(copies[100].view().data(), kFixed.data());

    CompactText target = std::string("old owned text");
    target = copies[7];
    EXPECT_EQ(target, "7 findings");
    EXPECT_NE(target.view().data(), copies[7].view().data());
    // Self-assignment keeps the text (through a reference: Clang rejects
    // the plain form as a likely mistake).
    const CompactText& same = target;
    target = same;
    EXPECT_EQ(target, "7 findings");

    CompactText moved = std::move(target);
    EXPECT_EQ(moved, "7 findings");
    EXPECT_TRUE(target.empty());  // NOLINT: a moved-from text is empty and usable
    target = kFixed;
    EXPECT_EQ(target, kFixed);
}

TEST(CompactText, RuntimeStaticTextIsReferencedOnlyWhenWhole) {
    static constexpr std::string_view kTable[] = {"DF001", "DF002"};
    const CompactText referenced = CompactText::of_static(kTable[1]);
    EXPECT_FALSE(referenced.is_owned());
    EXPECT_EQ(referenced.view().data(), kTable[1].data());
    // A part of a text cannot end at a NUL: it is copied.
    const CompactText part = CompactText::of_static(kTable[0].substr(0, 2));
    EXPECT_TRUE(part.is_owned());
    EXPECT_EQ(part, "DF");
}

TEST(CompactText, ComparesByContent) {
    const CompactText owned = std::string("DF007");
    const CompactText fixed = "DF007";
    EXPECT_EQ(owned, fixed);
    EXPECT_EQ(fixed, std::string("DF007"));
    EXPECT_TRUE("DF007" == owned);
    EXPECT_FALSE(owned == "DF00");
    EXPECT_EQ(sizeof(CompactText), sizeof(const char*));
}

}  // namespace
}  // namespace kilnar
