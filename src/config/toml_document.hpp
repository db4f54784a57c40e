#pragma once
// A parsed TOML document and read-only views of its values. The parser
// library stays behind this interface; its syntax errors come back as
// "TOML parse error at line L, column C: ..." without quoting the source.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

struct TomlEntry;

// Where a key or value begins in the document, 1-based, columns counted in
// characters; line 0 when the document does not say (a table that a dotted
// key created).
struct TomlPosition {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// A view of one value; valid while its document lives.
class TomlNode {
public:
    enum class Kind { String, Integer, Float, Boolean, DateTime, Array, Table };

    Kind kind() const;
    bool is_table() const { return kind() == Kind::Table; }

    // The accessors require the matching kind.
    const std::string& string() const;
    std::int64_t integer() const;
    double floating() const;
    bool boolean() const;
    // A date, a time or a date-time in its normal TOML spelling.
    std::string date_time_text() const;
    std::vector<TomlNode> items() const;
    // A table's entries in the order their keys appear in the document.
    std::vector<TomlEntry> entries() const;
    std::optional<TomlNode> find(std::string_view key) const;
    TomlPosition position() const;

private:
    friend class TomlDocument;
    explicit TomlNode(const void* node) : node_(node) {}
    const void* node_;
};

struct TomlEntry {
    std::string_view key;
    TomlNode value;
    TomlPosition key_position;
};

class TomlDocument {
public:
    // Parses a whole document. Besides syntax errors, a document whose keys
    // join more than `max_dotted_key_parts` parts with dots is refused, since
    // table nesting without bound would exhaust the stack.
    static Result<TomlDocument> parse(std::string_view text);
    static constexpr std::size_t max_dotted_key_parts = 10000;

    TomlNode root() const;

private:
    explicit TomlDocument(std::shared_ptr<const void> table) : table_(std::move(table)) {}
    std::shared_ptr<const void> table_;
};

}  // namespace kilnar
