// Reads its input as a baseline file, both as text (`parse_baseline_document`)
// and from a file the way a run loads it (`load_baseline`). Asserts:
// - a parse error names a line of the text and a column inside that line;
// - the load agrees with the parse: text that is not UTF-8 fails to read,
//   a parse error fails as not valid JSON with that error as its cause,
//   version 2 fails with the hint to rewrite it, a version other than 3
//   fails as unsupported, and otherwise the load gives the parsed set;
// - an accepted set written again reads back as the same set, and writing
//   what was read back gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fuzz_support.hpp"
#include "output/baseline.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace {

using namespace kilnar;
using fuzzing::fail;

// "<problem> at line L column C", L a line of the text (counted from 1 at
// line feeds) and C at most the number of bytes of that line.
void check_parse_error(std::string_view text, const Error& error) {
    const std::string& message = error.message();
    const std::size_t at = message.rfind(" at line ");
    unsigned long long line = 0;
    unsigned long long column = 0;
    int consumed = 0;
    if (at == 0 || at == std::string::npos ||
        std::sscanf(message.c_str() + at, " at line %llu column %llu%n", &line, &column, &consumed) != 2 ||
        at + static_cast<std::size_t>(consumed) != message.size()) {
        fail("parse error without a problem and its position", message);
    }
    std::size_t start = 0;
    for (unsigned long long current = 1; current < line; ++current) {
        start = text.find('\n', start);
        if (start == std::string_view::npos) fail("parse error past the last line", message);
        ++start;
    }
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (line == 0 || column > end - start) fail("parse error outside its line", message);
}

const std::filesystem::path& baseline_path() {
    static const std::filesystem::path path = fuzzing::make_workspace("kilnar-baseline-fuzzer") / "baseline.json";
    return path;
}

void check_load(std::string_view text, const Result<BaselineDocument>& document) {
    const std::filesystem::path& path = baseline_path();
    fuzzing::write_file(path, text);
    const auto loaded = load_baseline(path);
    const std::string shown = path_text(path);
    const auto expect_error = [&](const std::string& message, std::string_view cause) {
        if (loaded) fail("load accepted what it must refuse", message);
        if (loaded.error().message() != message) fail("wrong load error", loaded.error().chain_text());
        const auto& causes = loaded.error().causes();
        if (cause.empty() ? !causes.empty() : (causes.empty() || causes.front() != cause)) {
            fail("wrong cause of the load error", loaded.error().chain_text());
        }
    };
    if (!is_valid_utf8(text)) {
        if (loaded || loaded.error().message() != fmt::format("Failed to read baseline '{}'", shown) ||
            loaded.error().causes().empty()) {
            fail("text that is not UTF-8 was not refused as unreadable", "");
        }
    } else if (!document) {
        expect_error(fmt::format("Baseline '{}' is not valid JSON", shown), document.error().message());
    } else if (document->schema_version == 2) {
        expect_error(fmt::format("Baseline '{}' uses schema version 2, whose fingerprints this kilnar no longer "
                                 "computes; rewrite it with --write-baseline",
                                 shown),
                     "");
    } else if (document->schema_version != 3) {
        expect_error(fmt::format("Baseline '{}' uses unsupported schema version {}", shown, document->schema_version),
                     "");
    } else if (!loaded || *loaded != document->fingerprints) {
        fail("load and parse disagree", loaded ? "different sets" : loaded.error().chain_text());
    }
}

void check_round_trip(const BaselineSet& fingerprints) {
    const std::string written = render_baseline(fingerprints);
    const auto reread = parse_baseline_document(written);
    if (!reread) fail("a written baseline does not read back", reread.error().message());
    if (reread->schema_version != 3) fail("a written baseline has another version", written);
    if (reread->fingerprints != fingerprints) fail("a written baseline reads back as another set", written);
    if (render_baseline(reread->fingerprints) != written) fail("writing again changes the bytes", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = parse_baseline_document(text);
    if (!document) check_parse_error(text, document.error());
    check_load(text, document);
    // Only UTF-8 text loads, and only its strings are written back as read.
    if (document && is_valid_utf8(text)) check_round_trip(document->fingerprints);
    return 0;
}
