#pragma once
// Reading a kilnar.toml document into a KilnarConfig. Reading checks keys and
// TOML types only; values are checked by validation afterwards.
#include <string_view>

#include "config/settings.hpp"
#include "config/toml_document.hpp"
#include "support/error.hpp"

namespace kilnar {

// The table a document's configuration is read from: `tool.kilnar` when the
// root has a `tool` table holding a `kilnar` key, else the root.
struct ConfigTable {
    TomlNode node;
    std::string_view path;  // "tool.kilnar" or "" for the root
};
ConfigTable choose_config_table(const TomlDocument& document);

// Reads the chosen table. The error is the reader's message alone, such as
// "unknown field `min_severity`"; the loader adds the file.
Result<KilnarConfig> read_kilnar_config(const ConfigTable& table);

// Parses a whole text and reads its configuration table.
Result<KilnarConfig> read_kilnar_config_text(std::string_view text);

}  // namespace kilnar
