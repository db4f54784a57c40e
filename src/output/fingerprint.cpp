#include "output/fingerprint.hpp"

#include <fmt/format.h>

#include "support/paths.hpp"
#include "support/sha256.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kDomain = "kilnar-fingerprint-v2";

}  // namespace

std::string display_path(const std::filesystem::path& path) {
    if (path.is_absolute()) {
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        if (!error) {
            if (auto rest = relative_path_text(path, cwd)) return slash_path(*rest);
        }
    }
    return slash_path(path);
}

std::string finding_fingerprint(std::string_view file, const Finding& finding) {
    return fingerprint_at_display_path(display_path(std::filesystem::path(file)), finding);
}

std::string fingerprint_at_display_path(std::string_view display, const Finding& finding) {
    std::string preimage;
    preimage.reserve(kDomain.size() + display.size() + finding.rule.size() + finding.message.size() + 64);
    preimage += kDomain;
    auto piece = [&preimage](std::string_view text) {
        preimage += '\0';
        preimage += text;
    };
    piece(display);
    piece(finding.rule);
    fmt::format_to(std::back_inserter(preimage), "{}{}{}{}{}{}{}{}", '\0', finding.line, '\0', finding.column, '\0',
                   finding.end_line, '\0', finding.end_column);
    preimage += '\0';
    WhiteSpaceWords words(finding.message);
    bool first = true;
    while (auto word = words.next()) {
        if (!first) preimage += ' ';
        preimage += *word;
        first = false;
    }
    return "sha256:" + sha256_hex(preimage);
}

}  // namespace kilnar
