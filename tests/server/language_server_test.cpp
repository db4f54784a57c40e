/*
 * Drives the language server end to end through LspPipeClient, which writes framed JSON-RPC
 * messages to a server process and reads its replies and exit status. Each test initializes, sends
 * notifications or requests, then waits either for the response with a given id or, through
 * receive_until with is_publish, for the next textDocument/publishDiagnostics. Workspace gives
 * every test its own temporary folder, so configuration written by one test never reaches another.
 * The tests cover the error codes for broken or early messages, the exit status, debounced and
 * merged edits, UTF-8 positions, relinting on configuration change or save, the editor process
 * vanishing, refused invalid text and a very large document.
 */
#include "server/language_server.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/lsp_pipe_client.hpp"
#include "common/temp_dir.hpp"
#include "server/text_document.hpp"

namespace kilnar {
namespace {

using json = nlohmann::json;
using testing::LspPipeClient;

constexpr std::string_view kText = "FROM ubuntu:latest\nRUN apt-get install curl\n";

// Used as the predicate of receive_until; responses carry no method, so value() yields "" for them
// and they never match.
bool is_publish(const json& message) { return message.value("method", "") == "textDocument/publishDiagnostics"; }

json error_of(const std::optional<json>& message) {
    // A missing reply or a successful one gives a null json, so indexing "code" on it compares
    // unequal and the EXPECT fails instead of the test stopping.
    return message && message->contains("error") ? (*message)["error"] : json();
}

// A folder with a repository boundary, so no configuration above it counts.
struct Workspace {
    testing::TempDir dir;
    Workspace() { dir.mkdir(".git"); }
    // The name may hold subfolders, as with "other/Dockerfile" or "sub/Dockerfile" below, giving a
    // file URI inside the temporary folder.
    std::string uri(std::string_view name) const { return file_uri((dir / name).string()); }
};

// The version defaults to 1; the diagnostics later published for this document echo it, as the
// check for version 3 below shows.
void open(LspPipeClient& client, const std::string& uri, std::string_view text, int version = 1) {
    client.notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", uri}, {"languageId", "dockerfile"}, {"version", version}, {"text", text}}}});
}

TEST(LanguageServer, AnswersBrokenAndEarlyMessagesAsTheProtocolSays) {
    LspPipeClient client;
    // Any request before initialize is answered with -32002.
    client.request(7, "textDocument/hover", json::object());
    EXPECT_EQ(error_of(client.response(7))["code"], -32002) << "before initialize";
    // The frame's length matches its 9 bytes, so framing succeeds but the JSON inside is cut off:
    // a parse error (-32700) whose id stays null because none could be read.
    client.send_raw("Content-Length: 9\r\n\r\n{\"id\": 1,");
    const auto parse_error = client.receive();
    EXPECT_EQ(error_of(parse_error)["code"], -32700);
    EXPECT_TRUE((*parse_error)["id"].is_null());
    // A JSON array (a batch) is not accepted and gets -32600.
    client.send_raw(frame_message("[1, 2]"));
    EXPECT_EQ(error_of(client.receive())["code"], -32600);

    const json initialized = client.initialize();
    // The client offered no position encodings here, so UTF-16 is chosen; change kind 2 means
    // incremental edits with ranges.
    EXPECT_EQ(initialized["result"]["capabilities"]["positionEncoding"], "utf-16");
    EXPECT_EQ(initialized["result"]["capabilities"]["textDocumentSync"]["change"], 2);
    client.request(2, "initialize", json::object());
    EXPECT_EQ(error_of(client.response(2))["code"], -32600) << "initialize twice";
    client.request(3, "textDocument/semanticTokens/full", json::object());
    EXPECT_EQ(error_of(client.response(3))["code"], -32601);
    client.request(4, "textDocument/hover", {{"textDocument", {{"uri", "file:///x/Dockerfile"}}}});
    EXPECT_EQ(error_of(client.response(4))["code"], -32602) << "no position";
    // The id is an array, neither number nor string, so even a known method is rejected as an
    // invalid request.
    client.send({{"jsonrpc", "2.0"}, {"id", json::array()}, {"method", "shutdown"}});
    EXPECT_EQ(error_of(client.receive())["code"], -32600) << "an id that is no number or string";
    // A notification nobody knows, and a cancellation, are passed over.
    client.notify("$/cancelRequest", {{"id", 4}});
    client.notify("custom/unknown", json::object());

    // After shutdown its result is null, later requests get -32600, and exit then ends the process
    // with status 0.
    client.request(5, "shutdown", nullptr);
    const auto shutdown = client.response(5);
    ASSERT_TRUE(shutdown);
    EXPECT_TRUE((*shutdown)["result"].is_null());
    client.request(6, "textDocument/hover", json::object());
    EXPECT_EQ(error_of(client.response(6))["code"], -32600) << "after shutdown";
    client.notify("exit", nullptr);
    EXPECT_EQ(client.exit_status(), 0);
}

TEST(LanguageServer, EndsWithFailureWhenTheClientLeavesWithoutShutdown) {
    {
        LspPipeClient client;
        client.initialize();
        // Closing input without shutdown ends the server with status 1; so does exit without
        // shutdown, below.
        client.close_input();
        EXPECT_EQ(client.exit_status(), 1);
    }
    LspPipeClient client;
    client.initialize();
    client.notify("exit", nullptr);
    EXPECT_EQ(client.exit_status(), 1);
}

TEST(LanguageServer, PublishesFindingsOfTheEditorsTextAndClearsThemOnClose) {
    const Workspace workspace;
    LspPipeClient client;
    client.initialize();
    const std::string uri = workspace.uri("Dockerfile");
    // kText uses ubuntu:latest and a RUN apt-get install line, which yield DF001 and DF015 among
    // the findings.
    open(client, uri, kText, 3);
    const auto published = client.receive_until(is_publish);
    ASSERT_TRUE(published);
    EXPECT_EQ((*published)["params"]["uri"], uri);
    EXPECT_EQ((*published)["params"]["version"], 3);
    std::vector<std::string> codes;
    for (const json& diagnostic : (*published)["params"]["diagnostics"]) codes.push_back(diagnostic["code"]);
    EXPECT_NE(std::find(codes.begin(), codes.end(), "DF001"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "DF015"), codes.end());

    client.request(2, "textDocument/hover",
                   {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 7}}}});
    const auto hover = client.response(2);
    ASSERT_TRUE(hover);
    EXPECT_TRUE((*hover)["result"]["contents"]["value"].get<std::string>().starts_with("# DF001:"));

    // Closing a document publishes an empty diagnostics array for it.
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    const auto cleared = client.receive_until(is_publish);
    ASSERT_TRUE(cleared);
    EXPECT_EQ((*cleared)["params"]["diagnostics"], json::array());
}

TEST(LanguageServer, LintsOnlyTheNewestOfQuickChanges) {
    const Workspace workspace;
    ServerOptions options;
    // Long enough that every change below arrives within it.
    options.debounce = std::chrono::milliseconds(300);
    LspPipeClient client({}, options);
    client.initialize();
    const std::string uri = workspace.uri("Dockerfile");
    open(client, uri, "FROM a\n");
    ASSERT_TRUE(client.receive_until(is_publish));
    // Fifty changes in one write, each adding a line; the last fixes the tag.
    std::string burst;
    for (int version = 2; version <= 50; ++version) {
        const json change =
            version < 50
                ? json{{"range",
                        {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}}},
                       {"text", "RUN echo\n"}}
                : json{{"text", "FROM debian:12\nUSER app\n"}};
        burst += frame_message(
            json{{"jsonrpc", "2.0"},
                 {"method", "textDocument/didChange"},
                 {"params",
                  {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", json::array({change})}}}}
                .dump());
    }
    client.send_raw(burst);
    // Shutdown is requested right behind the burst, well within the 300 ms wait, so any publish
    // before its reply would be a lint that did not wait.
    client.request(9, "shutdown", nullptr);
    std::vector<int> versions;
    while (auto message = client.receive()) {
        if (is_publish(*message)) versions.push_back((*message)["params"]["version"]);
        // The reply to request 9 ends the loop; publishes after it are not counted.
        if (message->value("id", json()) == 9) break;
    }
    EXPECT_EQ(versions, std::vector<int>{}) << "shutdown came before the quiet time ended: nothing is published";

    // A fresh server with the same options; without a shutdown after the burst, the wait runs out
    // and exactly one lint follows.
    LspPipeClient second({}, options);
    second.initialize();
    open(second, uri, "FROM a\n");
    ASSERT_TRUE(second.receive_until(is_publish));
    second.send_raw(burst);
    const auto last = second.receive_until(is_publish);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["params"]["version"], 50) << "the intermediate versions are never linted";
    for (const json& diagnostic : (*last)["params"]["diagnostics"]) EXPECT_NE(diagnostic["code"], "DF001");
}

// The server holds few of the client's messages: past the bound the client
// waits, and a didChange merges into the one before it of the same
// document. A long burst of edits over two documents still ends in their
// exact texts.
TEST(LanguageServer, HoldsFewMessagesAndMergesTheEditsOfABurst) {
    const Workspace workspace;
    ServerOptions options;
    // With room for only two held messages, reading stalls the client's writes unless edits merge.
    options.queued_messages = 2;
    LspPipeClient client({}, options);
    client.initialize();
    const std::string first = workspace.uri("Dockerfile");
    const std::string second = workspace.uri("other/Dockerfile");
    open(client, first, "FROM debian:12\n");
    open(client, second, "FROM debian:12\n");
    constexpr int kEdits = 200;
    std::string burst;
    for (int edit = 1; edit <= kEdits; ++edit) {
        // Every tenth edit goes to the other document, so that not every
        // message can merge into the one before it.
        const bool other = edit % 10 == 0;
        const int line = other ? edit / 10 : edit - edit / 10;
        const json change = {
            {"range", {{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", 0}}}}},
            {"text", "RUN apt-get install curl\n"}};
        burst += frame_message(json{{"jsonrpc", "2.0"},
                                    {"method", "textDocument/didChange"},
                                    {"params",
                                     {{"textDocument", {{"uri", other ? second : first}, {"version", edit + 1}}},
                                      {"contentChanges", json::array({change})}}}}
                                   .dump());
    }
    // Written beside the reading, as an editor does: the server's
    // diagnostics must not wait on a client that waits on the server.
    std::thread writer([&] { client.send_raw(burst); });
    std::map<std::string, std::vector<std::uint64_t>> lines;  // of the DF015 findings as last published
    std::map<std::string, int> versions;
    // Edit e sets version e + 1: the last edit of `first` is kEdits - 1, of `second` kEdits.
    const int first_last = kEdits;
    const int second_last = kEdits + 1;
    // Loops until both final versions are seen; an empty receive_until ends it early so the
    // EXPECTs below report the shortfall.
    while (versions[first] != first_last || versions[second] != second_last) {
        const auto published = client.receive_until(is_publish);
        if (!published) break;
        const std::string uri = (*published)["params"]["uri"];
        versions[uri] = (*published)["params"]["version"];
        // Each publish replaces the document's list, so only the last publish of each document is
        // checked.
        lines[uri].clear();
        for (const json& diagnostic : (*published)["params"]["diagnostics"]) {
            if (diagnostic["code"] == "DF015") lines[uri].push_back(diagnostic["range"]["start"]["line"]);
        }
    }
    writer.join();
    const auto numbered = [](int count) {
        std::vector<std::uint64_t> out;
        for (int line = 1; line <= count; ++line) out.push_back(static_cast<std::uint64_t>(line));
        return out;
    };
    EXPECT_EQ(versions[first], first_last);
    EXPECT_EQ(versions[second], second_last);
    // 200 edits less the 20 sent to `second` leave 180 lines for `first`.
    EXPECT_EQ(lines[first], numbered(kEdits - kEdits / 10));
    EXPECT_EQ(lines[second], numbered(kEdits / 10));
}

TEST(LanguageServer, TakesPositionsInUtf8WhenTheClientOffersThem) {
    const Workspace workspace;
    LspPipeClient client;
    // The client lists utf-8 first, and the server answers that it uses it.
    const json initialized = client.initialize({{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}});
    EXPECT_EQ(initialized["result"]["capabilities"]["positionEncoding"], "utf-8");
    const std::string uri = workspace.uri("Dockerfile");
    open(client, uri, "# é\nFROM a\n");
    ASSERT_TRUE(client.receive_until(is_publish));
    // Byte 4 of line 0 is after "é"; in UTF-16 it would be past the line end.
    client.notify(
        "textDocument/didChange",
        {{"textDocument", {{"uri", uri}, {"version", 2}}},
         {"contentChanges",
          json::array(
              {{{"range", {{"start", {{"line", 0}, {"character", 4}}}, {"end", {{"line", 1}, {"character", 6}}}}},
                {"text", "\nFROM b:1.0"}}})}});
    const auto published = client.receive_until(is_publish);
    ASSERT_TRUE(published);
    for (const json& diagnostic : (*published)["params"]["diagnostics"]) {
        EXPECT_NE(diagnostic["code"], "DF001") << "the tag was pinned at the right place";
    }
}

TEST(LanguageServer, RelintsWhenTheConfigurationChanges) {
    const Workspace workspace;
    LspPipeClient client;
    // The workspace folder is passed among the initialize params, so the folder's configuration
    // applies to documents in it.
    json folder = {{"uri", file_uri(workspace.dir.path().string())}, {"name", "w"}};
    json extra = {{"workspaceFolders", json::array({folder})}};
    // The client declares dynamic registration for watched files, which makes the server ask to
    // register its globs.
    client.initialize({{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}}, extra);
    const auto registration =
        client.receive_until([](const json& m) { return m.value("method", "") == "client/registerCapability"; });
    ASSERT_TRUE(registration);
    // The registration is a request from the server; it is answered with a null result under its
    // own id.
    client.send({{"jsonrpc", "2.0"}, {"id", (*registration)["id"]}, {"result", nullptr}});
    // The options are dumped to a string so each glob can be found as a substring, whatever their
    // layout.
    const std::string watched = (*registration)["params"]["registrations"][0]["registerOptions"].dump();
    for (const char* glob : {"**/kilnar.toml", "**/.dockerignore", "**/*.dockerignore", "**/.containerignore"}) {
        EXPECT_NE(watched.find(glob), std::string::npos) << glob;
    }
    const std::string uri = workspace.uri("sub/Dockerfile");
    open(client, uri, kText);
    const auto before = client.receive_until(is_publish);
    ASSERT_TRUE(before);
    EXPECT_NE((*before)["params"]["diagnostics"].dump().find("DF001"), std::string::npos);
    // The configuration of the workspace folder, as a run in it would find.
    workspace.dir.write("kilnar.toml", "skip = [\"DF001\"]\n");
    // Change type 1 marks the file as created.
    json change = {{"uri", workspace.uri("kilnar.toml")}, {"type", 1}};
    client.notify("workspace/didChangeWatchedFiles", {{"changes", json::array({change})}});
    const auto after = client.receive_until(is_publish);
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["params"]["diagnostics"].dump().find("DF001"), std::string::npos);
    EXPECT_NE((*after)["params"]["diagnostics"].dump().find("DF015"), std::string::npos) << "a control";
}

// A client that watches no files (Neovim 0.7) only saves the documents it
// has: saving one relints every document, with the configuration as it is now.
TEST(LanguageServer, RelintsOnAnySave) {
    const Workspace workspace;
    LspPipeClient client;
    json folder = {{"uri", file_uri(workspace.dir.path().string())}, {"name", "w"}};
    client.initialize(json::object(), {{"workspaceFolders", json::array({folder})}});
    const std::string uri = workspace.uri("Dockerfile");
    open(client, uri, kText);
    const auto before = client.receive_until(is_publish);
    ASSERT_TRUE(before);
    EXPECT_NE((*before)["params"]["diagnostics"].dump().find("DF001"), std::string::npos);
    workspace.dir.write("kilnar.toml", "skip = [\"DF001\"]\n");
    client.notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
    const auto after = client.receive_until(is_publish);
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["params"]["diagnostics"].dump().find("DF001"), std::string::npos);
    EXPECT_NE((*after)["params"]["diagnostics"].dump().find("DF015"), std::string::npos) << "a control";
}

TEST(LanguageServer, LeavesWhenTheEditorProcessIsGone) {
    // The child only waits, standing in for an editor whose process id the server is given.
    const pid_t editor = ::fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
        ::pause();
        ::_exit(0);
    }
    LspPipeClient client;
    client.initialize(json::object(), {{"processId", editor}});
    // The server answered shutdown, so when it leaves on its own it is expected to end with 0, not
    // the 1 of leaving without shutdown.
    client.request(2, "shutdown", nullptr);
    ASSERT_TRUE(client.response(2)) << "still serving while the editor lives";
    ::kill(editor, SIGKILL);
    ::waitpid(editor, nullptr, 0);
    // No exit and no end of input: the server notices by itself.
    EXPECT_EQ(client.exit_status(), 0);
}

// An edit whose text is no valid Unicode is refused whole: the document is
// not linted until the editor sends all of it again, so no finding lands
// on a place that drifted.
TEST(LanguageServer, RefusesAnEditThatIsNotValidUnicode) {
    const Workspace workspace;
    LspPipeClient client;
    client.initialize();
    const std::string uri = workspace.uri("Dockerfile");
    open(client, uri, kText);
    ASSERT_TRUE(client.receive_until(is_publish));
    // The message is assembled by hand so the bad text reaches the server as written, not
    // re-encoded by a JSON library.
    const auto change = [&](int version, const std::string& text_json, bool ranged) {
        const std::string range =
            ranged ? R"("range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},)" : "";
        client.send_raw(frame_message(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":)"
                                      R"({"textDocument":{"uri":")" +
                                      uri + R"(","version":)" + std::to_string(version) + R"(},"contentChanges":[{)" +
                                      range + R"("text":)" + text_json + "}]}}"));
    };
    // Half a surrogate pair, and a byte that is no UTF-8.
    for (const std::string& bad : {std::string(R"("# \ud83d x\n")"), std::string("\"# \xff\\n\"")}) {
        // A notification cannot be answered by id, so the refusal comes as an error message, then
        // an empty publish, then a window/showMessage, in that order.
        change(2, bad, true);
        const auto refused = client.receive();
        ASSERT_TRUE(refused);
        EXPECT_EQ(error_of(refused)["code"], -32700) << refused->dump();
        const auto cleared = client.receive();
        ASSERT_TRUE(cleared && is_publish(*cleared));
        EXPECT_EQ((*cleared)["params"]["diagnostics"], json::array()) << "out of step: nothing is shown";
        const auto told = client.receive();
        ASSERT_TRUE(told);
        EXPECT_EQ(told->value("method", ""), "window/showMessage");
        // A ranged edit cannot be placed; the whole text brings it back.
        change(3, R"("# a\n")", true);
        // No range: the whole text is sent again, and linting resumes at version 4 with DF001
        // back.
        change(4, R"("FROM ubuntu:latest\n")", false);
        const auto back = client.receive_until(is_publish);
        ASSERT_TRUE(back);
        EXPECT_EQ((*back)["params"]["version"], 4);
        EXPECT_NE((*back)["params"]["diagnostics"].dump().find("DF001"), std::string::npos);
    }
}

TEST(LanguageServer, LintsAHugeDocument) {
    const Workspace workspace;
    LspPipeClient client;
    client.initialize();
    std::string text = "FROM ubuntu:latest\n";
    while (text.size() < (std::size_t{4} << 20)) text += "RUN echo 'a line of a very large Dockerfile'\n";
    const std::string uri = workspace.uri("Dockerfile");
    // Written on a thread of its own: the server may answer before it has read it all.
    std::thread writer([&] { open(client, uri, text); });
    // The long timeout allows for writing and linting a text this large.
    const auto published = client.receive_until(is_publish, std::chrono::seconds(120));
    writer.join();
    ASSERT_TRUE(published);
    EXPECT_NE((*published)["params"]["diagnostics"].dump().find("DF001"), std::string::npos);
}

}  // namespace
}  // namespace kilnar
