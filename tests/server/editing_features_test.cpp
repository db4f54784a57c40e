/*
 * Tests the editor features built over one parsed Dockerfile. A Document holds the text, a
 * TextDocument over it and a DockerfileOutline parsed through EditorText; each feature takes the
 * outline and a fresh EditorText and returns protocol JSON. Navigation finds definitions,
 * references, highlights and rename edits for ARG, ENV and stage names. The outline also feeds
 * symbols and folding ranges, completion and keyword hover read the cursor's context, and
 * formatting edits are applied and parsed again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/completion.hpp"
#include "server/dockerfile_outline.hpp"
#include "server/editor_text.hpp"
#include "server/formatting.hpp"
#include "server/navigation.hpp"
#include "server/text_document.hpp"

namespace kilnar {
namespace {

using json = nlohmann::json;

// One document with what the features read: a global ARG used in FROM and
// declared again, ENV used in shell form, a braced reference, a
// here-document and the exec form (where no shell expands it), and a stage
// used as a base, by COPY --from and by a RUN's mount.
constexpr std::string_view kDockerfile =
    "ARG BASE=ubuntu:22.04\n"                             // 0
    "FROM $BASE AS build\n"                               // 1
    "ARG BASE\n"                                          // 2
    "ENV APP_HOME=/app\n"                                 // 3
    "RUN echo $APP_HOME && \\\n"                          // 4
    "    make ${APP_HOME}/out\n"                          // 5
    "COPY <<EOF /etc/x\n"                                 // 6
    "home=$APP_HOME\n"                                    // 7
    "EOF\n"                                               // 8
    "\n"                                                  // 9
    "FROM build AS Final\n"                               // 10
    "COPY --from=BUILD /app /app\n"                       // 11
    "CMD [\"echo\", \"$APP_HOME\"]\n"                     // 12
    "RUN --mount=type=bind,FROM=build,target=/c make\n";  // 13

// Fields are built in declaration order: the text, then the TextDocument over it, then the outline
// parsed from that document. Reordering them would read text before it is set.
struct Document {
    std::string text;
    TextDocument document;
    DockerfileOutline outline;
    explicit Document(std::string_view source)
        : text(source),
          document(text, 1),
          outline(EditorText(document.text(), document.lines(), PositionEncoding::Utf16).parsed()) {}
    // Builds a new EditorText over the same document on each call, with UTF-16 positions.
    EditorText editor() const { return EditorText(document.text(), document.lines(), PositionEncoding::Utf16); }
};

// "line:start-end" of each location or highlight.
std::vector<std::string> places(const json& list) {
    // Only the start line is printed, so a range that ends on a later line reads as if it ended on
    // its start line.
    std::vector<std::string> out;
    for (const json& item : list) {
        const json& range = item["range"];
        out.push_back(std::to_string(range["start"]["line"].get<int>()) + ":" +
                      std::to_string(range["start"]["character"].get<int>()) + "-" +
                      std::to_string(range["end"]["character"].get<int>()));
    }
    return out;
}

TEST(Navigation, FindsDeclarationsAndEveryReference) {
    const Document doc(kDockerfile);
    const EditorText text = doc.editor();
    const std::string uri = "file:///w/Dockerfile";
    struct Case {
        const char* what;
        TextPosition at;
        std::string definition;
        std::vector<std::string> references;  // with the declarations
    };
    // Positions are a 0-based line and a UTF-16 character: in "FROM $BASE AS build" the $ is at 5,
    // so BASE spans 6 to 10 and build spans 14 to 19. Declarations are listed first. The exec-form
    // CMD adds nothing, and BUILD in --from and build in the mount both match the stage whatever
    // their case.
    const std::vector<Case> cases = {
        {"a global ARG in FROM", {1, 7}, "0:4-8", {"0:4-8", "1:6-10", "2:4-8"}},
        {"an ENV in shell form, braced, in a here-document; not in the exec form",
         {5, 13},
         "3:4-12",
         {"3:4-12", "4:10-18", "5:11-19", "7:6-14"}},
        {"a stage as a base, in --from and a mount, in any case",
         {11, 14},
         "1:14-19",
         {"1:14-19", "10:5-10", "11:12-17", "13:27-32"}},
    };
    for (const Case& c : cases) {
        const json found = definition(doc.outline, text, uri, c.at);
        ASSERT_TRUE(found.is_object()) << c.what;
        EXPECT_EQ(places(json::array({found})), std::vector<std::string>{c.definition}) << c.what;
        EXPECT_EQ(places(references(doc.outline, text, uri, c.at, true)), c.references) << c.what;
        // A declaration is highlighted with kind 3 and a use with kind 2, the protocol's write and
        // read kinds. References without declarations must equal the read highlights.
        const json highlights = document_highlights(doc.outline, text, c.at);
        ASSERT_EQ(places(highlights), c.references) << c.what;
        std::vector<std::string> used;  // the references without the declarations
        for (const json& highlight : highlights) {
            if (highlight["kind"] == 2) used.push_back(places(json::array({highlight}))[0]);
        }
        EXPECT_EQ(highlights[0]["kind"], 3) << "a declaration is written";
        EXPECT_EQ(places(references(doc.outline, text, uri, c.at, false)), used) << c.what;
    }
    // The stage's ARG re-declaration is the nearest definition after it.
    EXPECT_EQ(places(json::array({definition(doc.outline, text, uri, {2, 5})})), std::vector<std::string>{"2:4-8"});
    EXPECT_TRUE(definition(doc.outline, text, uri, {4, 1}).is_null()) << "a keyword is no symbol";
    EXPECT_EQ(references(doc.outline, text, uri, {12, 16}, true), json::array()) << "the exec form expands nothing";
}

TEST(Navigation, RenamesEveryPlaceOrSaysWhyNot) {
    // Two lines are added: TARGETARCH is declared but set by the builder, and HOME is used but
    // never declared, so renaming either is refused with a reason.
    const Document doc(std::string(kDockerfile) + "ARG TARGETARCH\nRUN echo $TARGETARCH $HOME\n");
    const EditorText text = doc.editor();
    const std::string uri = "file:///w/Dockerfile";
    // rename_target gives either a reason string or the occurrence to rename; refusal returns the
    // reason, or an empty string when renaming is allowed.
    const auto refusal = [&](TextPosition at) {
        const RenameTarget target = rename_target(doc.outline, text, at);
        return std::holds_alternative<std::string>(target) ? std::get<std::string>(target) : std::string();
    };
    EXPECT_NE(refusal({4, 1}), "") << "a keyword";
    EXPECT_NE(refusal({15, 11}).find("set by the builder"), std::string::npos);
    EXPECT_NE(refusal({15, 23}).find("not declared in this file"), std::string::npos) << "HOME";

    // {10, 6} is inside build in "FROM build AS Final", and the rename rewrites the same four
    // places that references found.
    const RenameTarget stage = rename_target(doc.outline, text, {10, 6});
    ASSERT_TRUE(std::holds_alternative<const Occurrence*>(stage));
    const Occurrence& target = *std::get<const Occurrence*>(stage);
    EXPECT_EQ(prepare_rename_result(target, text)["placeholder"], "build");
    const auto edit = rename_edit(doc.outline, text, uri, target, "builder");
    ASSERT_TRUE(std::holds_alternative<json>(edit));
    EXPECT_EQ(places(std::get<json>(edit)["changes"][uri]),
              (std::vector<std::string>{"1:14-19", "10:5-10", "11:12-17", "13:27-32"}));
    // These new names are refused: one starting with a digit, one with a space, and final, which
    // differs from the stage Final only in case.
    for (const char* bad : {"1st", "two words", "final"}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(rename_edit(doc.outline, text, uri, target, bad))) << bad;
    }
    const RenameTarget variable = rename_target(doc.outline, text, {3, 6});
    ASSERT_TRUE(std::holds_alternative<const Occurrence*>(variable));
    // APP_HOME may not become BASE, a name this file already uses, nor A-B, which has a hyphen.
    EXPECT_TRUE(std::holds_alternative<std::string>(
        rename_edit(doc.outline, text, uri, *std::get<const Occurrence*>(variable), "BASE")))
        << "a name already used";
    EXPECT_TRUE(std::holds_alternative<std::string>(
        rename_edit(doc.outline, text, uri, *std::get<const Occurrence*>(variable), "A-B")));
}

TEST(Navigation, OutlinesStagesAndFoldsWhatSpansLines) {
    const Document doc(kDockerfile);
    const EditorText text = doc.editor();
    const json symbols = document_symbols(doc.outline, text);
    // There is one symbol for the global ARG, with kind 13 (the protocol's variable kind), then
    // one per stage. The build stage's detail is its base $BASE, and its third child, the ENV,
    // holds APP_HOME.
    ASSERT_EQ(symbols.size(), 3u) << symbols.dump();
    EXPECT_EQ(symbols[0]["name"], "BASE");
    EXPECT_EQ(symbols[0]["kind"], 13);
    EXPECT_EQ(symbols[1]["name"], "build");
    EXPECT_EQ(symbols[1]["detail"], "$BASE");
    ASSERT_EQ(symbols[1]["children"].size(), 5u);
    EXPECT_EQ(symbols[1]["children"][2]["name"], "ENV");
    EXPECT_EQ(symbols[1]["children"][2]["children"][0]["name"], "APP_HOME");
    EXPECT_EQ(symbols[2]["name"], "Final");
    EXPECT_EQ(symbols[2]["range"]["start"]["line"], 10);
    EXPECT_EQ(symbols[2]["range"]["end"]["line"], 13);
    // An unnamed stage.
    const Document unnamed("FROM a\nRUN x\n");
    // A stage without a name is shown by its index.
    EXPECT_EQ(document_symbols(unnamed.outline, unnamed.editor())[0]["name"], "stage 0");

    std::vector<std::string> folds;
    for (const json& range : folding_ranges(doc.outline, text)) {
        folds.push_back(std::to_string(range["startLine"].get<int>()) + "-" +
                        std::to_string(range["endLine"].get<int>()));
    }
    EXPECT_EQ(folds, (std::vector<std::string>{"1-8", "4-5", "6-8", "10-13"}));
}

// The labels offered, and the text the first one inserts.
struct CompletionCase {
    const char* what;
    std::string text;
    TextPosition at;
    bool snippets;
    std::vector<std::string> labels;  // each must be offered; empty: nothing is
    std::string first_insert;         // of the item labelled labels[0]
};

TEST(Completion, OffersWhatFitsTheCursor) {
    // Snippet inserts use ${n:placeholder} tab stops; without snippets the placeholders become
    // plain text, and the lowercase fr still offers FROM. Inside a continued RUN, and in a
    // command's arguments, nothing is offered.
    const std::vector<CompletionCase> cases = {
        {"a keyword", "FR", {0, 2}, true, {"FROM", "RUN", "COPY"}, "FROM ${1:image}:${2:tag}"},
        {"a keyword without snippets", "fr", {0, 2}, false, {"FROM"}, "FROM image:tag"},
        {"flags", "FROM a\nCOPY --", {1, 7}, true, {"--from", "--chown", "--link"}, "--from=${1:stage}"},
        {"a stage name", "FROM a AS base\nFROM b\nCOPY --from=", {2, 12}, true, {"base"}, "base"},
        {"a variable", "ARG VERSION=1\nFROM a\nRUN echo ${VE", {2, 13}, true, {"VERSION"}, "VERSION"},
        {"inside a continued instruction", "FROM a\nRUN apt-get \\\n  in", {2, 4}, true, {}, ""},
        {"an argument", "FROM a\nRUN ec", {1, 6}, true, {}, ""},
    };
    for (const CompletionCase& c : cases) {
        const Document doc(c.text);
        const json items = completion_items(doc.outline, doc.editor(), c.at, c.snippets);
        std::vector<std::string> labels;
        for (const json& item : items) labels.push_back(item["label"]);
        if (c.labels.empty()) {
            EXPECT_EQ(items, json::array()) << c.what;
            continue;
        }
        for (const std::string& label : c.labels) {
            EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << c.what << ": " << label;
        }
        const auto first = std::find(labels.begin(), labels.end(), c.labels[0]);
        ASSERT_NE(first, labels.end()) << c.what;
        const json& item = items[static_cast<std::size_t>(first - labels.begin())];
        EXPECT_EQ(item["textEdit"]["newText"], c.first_insert) << c.what;
        // Each item's edit must end exactly at the cursor.
        EXPECT_EQ(item["textEdit"]["range"]["end"], json({{"line", c.at.line}, {"character", c.at.character}}));
    }
}

TEST(Completion, HoverDescribesKeywordsAndFlags) {
    const Document doc("FROM a\nRUN --mount=type=cache,target=/c make\n");
    const EditorText text = doc.editor();
    // {1, 1} is in RUN, {1, 8} is in --mount and {1, 36} is in make. The last argument chooses
    // markdown, with the keyword in bold, or plain text.
    const json keyword = keyword_hover(doc.outline, text, {1, 1}, true);
    ASSERT_TRUE(keyword.is_object());
    EXPECT_TRUE(keyword["contents"]["value"].get<std::string>().starts_with("**RUN**\n\nRuns a command"));
    const json flag = keyword_hover(doc.outline, text, {1, 8}, false);
    ASSERT_TRUE(flag.is_object());
    EXPECT_TRUE(flag["contents"]["value"].get<std::string>().starts_with("RUN --mount\n\nMounts"));
    EXPECT_TRUE(keyword_hover(doc.outline, text, {1, 36}, true).is_null()) << "an argument";
}

// The text with the edits applied, last first.
std::string with_edits(std::string text, const json& edits) {
    TextDocument document(std::move(text), 1);
    // Applying edits from last to first keeps each remaining range pointing at text no earlier
    // edit has moved, provided the edits come in document order.
    std::vector<json> ordered(edits.begin(), edits.end());
    std::reverse(ordered.begin(), ordered.end());
    for (const json& edit : ordered) {
        const json& range = edit["range"];
        document.edit(
            {{range["start"]["line"], range["start"]["character"]}, {range["end"]["line"], range["end"]["character"]}},
            edit["newText"].get<std::string>(), PositionEncoding::Utf16);
    }
    return document.text();
}

TEST(Formatting, NormalisesOnlyWhatCannotChangeTheBuild) {
    // Keywords are upper-cased and trailing blanks dropped, including the one after "run <<EOF".
    // The here-document body keeps its blanks, the tab that starts the continued line stays, CR LF
    // stays, and the unknown instruction keeps its case.
    const std::string text =
        "from a  \r\n"
        "run <<EOF \n"
        "keep  \n"
        "EOF\n"
        "Run echo a \\  \n"
        "\tb\t\n"
        "NOTANINSTRUCTION x \n";
    // Blanks after a line's last escape character stay: whether they end
    // the continuation is the builder's to say.
    const Document doc(text);
    const std::string formatted = with_edits(text, formatting_edits(doc.outline, doc.editor()));
    EXPECT_EQ(formatted,
              "FROM a\r\n"
              "RUN <<EOF\n"
              "keep  \n"
              "EOF\n"
              "RUN echo a \\  \n"
              "\tb\n"
              "NOTANINSTRUCTION x\n");
    // What the build reads stays the same.
    const Document again(formatted);
    // Same instruction count, keywords and arguments before and after, so formatting changed
    // nothing the build reads.
    ASSERT_EQ(again.outline.parsed().instructions.size(), doc.outline.parsed().instructions.size());
    for (std::size_t i = 0; i < doc.outline.parsed().instructions.size(); ++i) {
        const Instruction& before = doc.outline.parsed().instructions[i];
        const Instruction& after = again.outline.parsed().instructions[i];
        EXPECT_EQ(after.keyword, before.keyword);
        EXPECT_EQ(after.arguments, before.arguments) << i;
    }
    const Document tidy(formatted);
    EXPECT_EQ(formatting_edits(tidy.outline, tidy.editor()), json::array()) << "formatting twice changes nothing";
}

}  // namespace
}  // namespace kilnar
