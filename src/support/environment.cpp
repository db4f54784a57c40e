/*
 * Reads a single variable through getenv and lists all variables by walking the environ array,
 * splitting each entry at its first '='.
 */
#include "support/environment.hpp"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kilnar {

std::optional<std::string> environment_variable(std::string_view name) {
    // getenv needs a terminated name; one holding NUL names no variable.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::vector<std::pair<std::string, std::string>> environment_variables() {
    std::vector<std::pair<std::string, std::string>> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // Entries without '=' are skipped; a value may itself contain '=', because only the first
        // one splits the entry.
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr) continue;
        out.emplace_back(std::string(*entry, static_cast<std::size_t>(equals - *entry)), std::string(equals + 1));
    }
    return out;
}

}  // namespace kilnar
