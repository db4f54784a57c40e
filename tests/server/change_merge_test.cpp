/*
 * Checks merged_did_change, which folds two didChange notifications for the same document into
 * one. The merged message keeps the later version and lists the content changes of both, the first
 * message's changes first. Any other pair gives no result, whichever message comes first.
 */
#include "server/change_merge.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kilnar {
namespace {

using json = nlohmann::json;

// Builds a didChange notification with the document's URI, version and content changes, serialised
// to a string like the text the client sends.
std::string did_change(std::string_view uri, int version, const json& changes) {
    return json{{"jsonrpc", "2.0"},
                {"method", "textDocument/didChange"},
                {"params", {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", changes}}}}
        .dump();
}

TEST(MergedDidChange, FoldsTheChangesOfOneDocumentInOrder) {
    const json whole = {{"text", "a"}};
    const json ranged = {
        {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 1}}}}},
        {"text", "b"}};
    // The versions are 2 then 3, so the merge keeps version 3 and lists the first message's one
    // change ahead of the second's two. Comparing parsed JSON makes key order irrelevant.
    const auto merged = merged_did_change(did_change("file:///d", 2, json::array({whole})),
                                          did_change("file:///d", 3, json::array({ranged, whole})));
    ASSERT_TRUE(merged);
    EXPECT_EQ(json::parse(*merged), json::parse(did_change("file:///d", 3, json::array({whole, ranged, whole}))));

    // Anything else is left as it is, a change the server would refuse too:
    // refused in a merged message, it would take the other's changes with it.
    const std::string change = did_change("file:///d", 2, json::array({whole}));
    // Each case breaks one thing: another URI, a non-string text, a range whose start lacks a
    // character and that has no end, a request with an id, another method, no content changes, and
    // text that does not parse.
    const std::string cases[] = {
        did_change("file:///other", 3, json::array({whole})),
        did_change("file:///d", 3, json::array({whole, {{"text", 1}}})),
        did_change("file:///d", 3, json::array({{{"range", {{"start", {{"line", 0}}}}}, {"text", "b"}}})),
        json{{"jsonrpc", "2.0"}, {"id", 4}, {"method", "textDocument/didChange"}}.dump(),
        json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didSave"},
             {"params", {{"textDocument", {{"uri", "file:///d"}}}}}}
            .dump(),
        json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didChange"},
             {"params", {{"textDocument", {{"uri", "file:///d"}}}}}}
            .dump(),
        "{\"method\": ",
    };
    // Each case is tried as both the first and the second message, since either side can spoil the
    // merge.
    for (const std::string& other : cases) {
        EXPECT_FALSE(merged_did_change(change, other)) << other;
        EXPECT_FALSE(merged_did_change(other, change)) << other;
    }
}

}  // namespace
}  // namespace kilnar
