#include "output/fingerprint.hpp"

#include <fmt/format.h>

#include "support/path_components.hpp"
#include "support/sha256.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kDomain = "kilnar-fingerprint-v2";

// The components of `path` after those of `dir`, joined by "/", when `path`
// begins with every component of `dir`.
std::optional<std::string> remainder_below(std::string_view path, std::string_view dir) {
    const auto path_parts = path_components(path);
    const auto dir_parts = path_components(dir);
    if (dir_parts.size() > path_parts.size()) return std::nullopt;
    for (std::size_t i = 0; i < dir_parts.size(); ++i) {
        if (path_parts[i] != dir_parts[i]) return std::nullopt;
    }
    std::vector<std::string_view> rest(path_parts.begin() + static_cast<std::ptrdiff_t>(dir_parts.size()),
                                       path_parts.end());
    return join(rest, "/");
}

}  // namespace

std::string display_path(const std::filesystem::path& path) {
    std::string text = path.native();
    if (path.is_absolute()) {
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        if (!error) {
            if (auto rest = remainder_below(path.native(), cwd.native())) text = std::move(*rest);
        }
    }
    return replace_all(to_utf8_lossy(text), "\\", "/");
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
