// `kilnar server` driven by real editor clients through the real binary:
// VS Code's protocol library (the npm packages vscode-jsonrpc and
// vscode-languageserver-protocol, which `make unit` installs into the build
// tree) and Neovim's built-in client (Debian's neovim, headless). Each
// client's transcript and exit status are compared with an expected file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/kilnar_process.hpp"
#include "common/temp_dir.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = KILNAR_SOURCE_DIR;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A client that is not installed fails the test in CI, where `make unit`
// installs every one; elsewhere it skips, saying what to install.
#define REQUIRE_CLIENT(found, what)                                                       \
    if (!(found)) {                                                                       \
        if (std::getenv("CI") != nullptr) FAIL() << "missing " << what << " (make unit)"; \
        GTEST_SKIP() << "missing " << what << " (make unit installs it)";                 \
    }

// The npm packages: KILNAR_LSP_CLIENT_MODULES names their node_modules, else
// the build tree's.
fs::path lsp_client_modules() {
    if (const char* configured = std::getenv("KILNAR_LSP_CLIENT_MODULES")) return configured;
    return kSourceDir / "build" / "lsp-client" / "node_modules";
}

struct Workspace {
    testing::TempDir dir;
    Workspace() {
        fs::copy(kSourceDir / "tests/e2e/fixtures/language_server", dir.path(), fs::copy_options::recursive);
    }
};

void expect_transcript(const std::string& name, const Workspace& workspace, const ProcessResult& result,
                       const std::string& output) {
    std::string transcript = "status: " + std::to_string(result.exit_code) + "\n--- output\n" + output +
                             "--- stderr\n" + result.errors;
    transcript = replace_all(transcript, workspace.dir.path().string(), "<workspace>");
    const fs::path expected = kSourceDir / "tests/e2e/expected" / (name + ".txt");
    if (std::getenv("KILNAR_UPDATE_E2E") != nullptr) {
        std::ofstream(expected, std::ios::binary) << transcript;
        return;
    }
    EXPECT_EQ(transcript, read_all(expected)) << name;
}

ProcessRequest client_request(const Workspace& workspace, std::vector<std::string> argv) {
    ProcessRequest request = testing::kilnar_request(workspace.dir.path(), {}, false);
    request.argv = std::move(argv);
    request.time_limit = std::chrono::seconds(120);
    return request;
}

TEST(EndToEnd, LanguageServerServesVsCodesProtocolLibrary) {
    const fs::path modules = lsp_client_modules();
    REQUIRE_CLIENT(fs::exists(modules / "vscode-languageserver-protocol") && find_program("node"),
                   "node and the npm packages vscode-jsonrpc, vscode-languageserver-protocol");
    const Workspace workspace;
    ProcessRequest request =
        client_request(workspace, {"node", (kSourceDir / "tests/e2e/lsp_clients/vscode_client.js").string(),
                                   KILNAR_BINARY, workspace.dir.path().string()});
    request.environment.emplace_back("NODE_PATH", modules.string());
    const auto result = run_process(request);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->signal, 0);
    expect_transcript("language_server_vscode", workspace, *result, result->output);
}

TEST(EndToEnd, LanguageServerServesNeovimsClient) {
    REQUIRE_CLIENT(find_program("nvim"), "Neovim (the Debian package neovim)");
    const Workspace workspace;
    const fs::path out = workspace.dir.path() / ".lsp-diagnostics";
    ProcessRequest request = client_request(
        workspace, {"nvim", "--headless", "-u", "NONE", "-i", "NONE", "-n", "-c",
                    "luafile " + (kSourceDir / "tests/e2e/lsp_clients/neovim_client.lua").string(), "Dockerfile"});
    request.environment.emplace_back("KILNAR", KILNAR_BINARY);
    request.environment.emplace_back("KILNAR_LSP_OUT", out.string());
    // Neovim's own state and logs stay in the workspace.
    for (const char* variable : {"XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        request.environment.emplace_back(variable, workspace.dir.path().string());
    }
    const auto result = run_process(request);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->signal, 0);
    expect_transcript("language_server_neovim", workspace, *result, read_all(out));
}

}  // namespace
}  // namespace kilnar
