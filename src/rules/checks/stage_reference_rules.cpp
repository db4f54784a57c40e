// COPY --from checks: references that resemble a declared stage alias, and
// copies from the current stage.
#include "rules/checks/stage_reference_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "fast/fast_path.hpp"
#include "rules/analysis/copy_arguments.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

bool resembles_stage_alias(std::string_view reference, std::string_view alias) {
    const std::size_t m = reference.size();
    const std::size_t n = alias.size();
    if (m <= 2) return false;
    if (n > m) {
        if (alias.ends_with(reference) && alias[n - m - 1] == '-') return true;
        if (alias.starts_with(reference) && alias[m] == '-') return true;
    }
    if (m == 3 || n <= 3 || (m > n ? m - n : n - m) >= 2) return false;
    if (m == n) {
        std::size_t differences[3];
        std::size_t count = 0;
        for (std::size_t i = 0; i < m && count < 3; ++i) {
            if (reference[i] != alias[i]) differences[count++] = i;
        }
        if (count == 2 && differences[1] == differences[0] + 1) {
            const std::size_t i = differences[0];
            if (reference[i] == alias[i + 1] && reference[i + 1] == alias[i]) return true;
        }
        return count <= 1;
    }
    // One byte deleted from the longer text gives the shorter one.
    const std::string_view longer = m > n ? reference : alias;
    const std::string_view shorter = m > n ? alias : reference;
    const auto mismatch = std::mismatch(shorter.begin(), shorter.end(), longer.begin());
    const std::size_t at = static_cast<std::size_t>(mismatch.first - shorter.begin());
    return longer.substr(at + 1) == shorter.substr(at);
}

namespace {

constexpr const Rule& kDf049 = catalogue_row("DF049");
constexpr const Rule& kDf050 = catalogue_row("DF050");

// Polynomial hashes modulo 2^61 - 1 of a text and of the texts one edit away
// from it (a byte deleted, two neighbours swapped), each in constant time.
class TextHash {
public:
    explicit TextHash(std::string_view text) : text_(text), prefix_(text.size() + 1), power_(text.size() + 1) {
        power_[0] = 1;
        for (std::size_t i = 0; i < text.size(); ++i) {
            prefix_[i + 1] = add(multiply(prefix_[i], kBase), code(i));
            power_[i + 1] = multiply(power_[i], kBase);
        }
    }

    std::uint64_t whole() const { return prefix_.back(); }

    std::uint64_t range(std::size_t begin, std::size_t end) const {
        return subtract(prefix_[end], multiply(prefix_[begin], power_[end - begin]));
    }

    std::uint64_t without(std::size_t position) const {
        const std::size_t size = text_.size();
        return add(multiply(range(0, position), power_[size - position - 1]), range(position + 1, size));
    }

    std::uint64_t swapped(std::size_t position) const {
        const std::size_t size = text_.size();
        const std::uint64_t high = power_[size - position - 1];
        const std::uint64_t low = power_[size - position - 2];
        const std::uint64_t before = add(multiply(code(position), high), multiply(code(position + 1), low));
        const std::uint64_t after = add(multiply(code(position + 1), high), multiply(code(position), low));
        return add(subtract(whole(), before), after);
    }

private:
    static constexpr std::uint64_t kModulus = (std::uint64_t{1} << 61) - 1;
    static constexpr std::uint64_t kBase = 0x1b873593d8a1c5e7 % kModulus;

    static std::uint64_t reduce(std::uint64_t value) {
        while (value >= kModulus) value -= kModulus;
        return value;
    }
    static std::uint64_t add(std::uint64_t a, std::uint64_t b) { return reduce(a + b); }
    static std::uint64_t subtract(std::uint64_t a, std::uint64_t b) { return a >= b ? a - b : a + kModulus - b; }
    static std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return reduce(static_cast<std::uint64_t>(product & kModulus) + static_cast<std::uint64_t>(product >> 61));
    }

    std::uint64_t code(std::size_t i) const { return static_cast<unsigned char>(text_[i]) + 1u; }

    std::string_view text_;
    std::vector<std::uint64_t> prefix_;
    std::vector<std::uint64_t> power_;
};

std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

// Fast path kept: comparing each reference with every alias is quadratic in the stages.
// The declared stage aliases (ASCII lower-cased, with how often each was
// declared), indexed so that the aliases one edit or one affix away from a
// reference are found without comparing it with every alias: a file with
// many stages and many unresolved references stays linear.
class DeclaredAliases {
public:
    // `longest_reference`: the length of the longest --from value of the file.
    explicit DeclaredAliases(std::size_t longest_reference) : longest_reference_(longest_reference) {}

    void declare(std::string alias) {
        if (const auto found = by_text_.find(alias); found != by_text_.end()) {
            ++entries_[found->second].count;
            return;
        }
        const auto id = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back({std::move(alias), 1});
        const std::string_view text = entries_.back().text;
        by_text_.emplace(text, id);
        index(text, id);
    }

    bool contains(std::string_view reference) const { return by_text_.contains(reference); }

    // The alias the reference resembles when exactly one declaration does (an
    // alias declared twice counts twice).
    std::optional<std::string_view> sole_resembling(std::string_view reference) const {
        const std::size_t m = reference.size();
        if (m <= 2) return std::nullopt;
        Candidates candidates{*this, reference};
        const TextHash hash(reference);
        if (candidates.consider(key(Kind::Affix, m, 0, hash.whole()))) return std::nullopt;
        if (m >= 4) {
            // An alias one byte longer, less the byte at q.
            for (std::size_t q = 0; q <= m; ++q) {
                if (candidates.consider(key(Kind::Masked, m + 1, q, hash.whole()))) return std::nullopt;
            }
            for (std::size_t q = 0; q < m; ++q) {
                const std::uint64_t deleted = hash.without(q);
                if (candidates.consider(key(Kind::Masked, m, q, deleted))) return std::nullopt;
                if (m >= 5 && candidates.consider(key(Kind::Whole, m - 1, 0, deleted))) return std::nullopt;
            }
            for (std::size_t q = 0; q + 1 < m; ++q) {
                if (reference[q] == reference[q + 1]) continue;
                if (candidates.consider(key(Kind::Whole, m, 0, hash.swapped(q)))) return std::nullopt;
            }
        }
        if (candidates.declarations != 1) return std::nullopt;
        return std::string_view(entries_[*candidates.found].text);
    }

private:
    // Whole: the alias. Masked: the alias less the byte at a given position
    // (one byte changed, or one inserted into the reference). Affix: the part
    // before or after a '-'.
    enum class Kind : std::uint64_t { Whole = 1, Masked, Affix };

    // Never 0, the mark of an empty cell.
    static std::uint64_t key(Kind kind, std::size_t length, std::size_t position, std::uint64_t hash) {
        return mix(mix(mix(hash + static_cast<std::uint64_t>(kind)) ^ length) ^ position) | 1;
    }

    struct Entry {
        std::string text;
        std::size_t count = 0;
    };

    // The first two aliases filed under a key: enough to tell one from many.
    struct Slot {
        std::uint32_t ids[2] = {};
        std::uint32_t size = 0;

        void add(std::uint32_t id) {
            if (size == 2 || (size == 1 && ids[0] == id)) return;
            ids[size++] = id;
        }
    };

    // Slots by key in one flat array with linear probing: a node per key
    // would cost an allocation and a cache miss each. Keys are well mixed.
    class SlotTable {
    public:
        Slot& operator[](std::uint64_t key) {
            if ((used_ + 1) * 2 > cells_.size()) grow();
            Cell& cell = cells_[position(cells_, key)];
            if (cell.key == 0) {
                cell.key = key;
                ++used_;
            }
            return cell.slot;
        }

        const Slot* find(std::uint64_t key) const {
            if (cells_.empty()) return nullptr;
            const Cell& cell = cells_[position(cells_, key)];
            return cell.key == key ? &cell.slot : nullptr;
        }

    private:
        struct Cell {
            std::uint64_t key = 0;
            Slot slot;
        };

        // The cell holding `key`, or the empty cell where it belongs.
        static std::size_t position(const std::vector<Cell>& cells, std::uint64_t key) {
            const std::size_t mask = cells.size() - 1;
            std::size_t i = static_cast<std::size_t>(key >> 1) & mask;  // the low bit is always set
            while (cells[i].key != key && cells[i].key != 0) i = (i + 1) & mask;
            return i;
        }

        void grow() {
            std::vector<Cell> old = std::move(cells_);
            cells_.assign(std::max<std::size_t>(64, old.size() * 2), Cell{});
            for (const Cell& cell : old) {
                if (cell.key != 0) cells_[position(cells_, cell.key)] = cell;
            }
        }

        std::vector<Cell> cells_;  // a power of two in size, at most half full
        std::size_t used_ = 0;
    };

    // Every key's aliases resemble the reference (a hash collision aside,
    // which the exact test filters out), so the search stops at two.
    struct Candidates {
        const DeclaredAliases& aliases;
        std::string_view reference;
        std::vector<std::uint32_t> seen{};
        std::size_t declarations = 0;
        std::optional<std::uint32_t> found{};

        // True once two declarations resemble the reference.
        bool consider(std::uint64_t key) {
            const Slot* slot = aliases.keys_.find(key);
            if (!slot) return false;
            for (std::uint32_t i = 0; i < slot->size; ++i) {
                const std::uint32_t id = slot->ids[i];
                if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
                seen.push_back(id);
                const Entry& entry = aliases.entries_[id];
                if (!resembles_stage_alias(reference, entry.text)) continue;
                declarations += entry.count;
                found = id;
                if (declarations >= 2) return true;
            }
            return false;
        }
    };

    void index(std::string_view text, std::uint32_t id) {
        const std::size_t n = text.size();
        if (n > longest_reference_ + 1) {
            index_affixes_only(text, id);
            return;
        }
        const TextHash hash(text);
        keys_[key(Kind::Whole, n, 0, hash.whole())].add(id);
        if (n >= 4) {
            for (std::size_t p = 0; p < n; ++p) {
                keys_[key(Kind::Masked, n, p, hash.without(p))].add(id);
            }
        }
        for (std::size_t p = 0; p < n; ++p) {
            if (text[p] != '-') continue;
            if (p >= 3) keys_[key(Kind::Affix, p, 0, hash.range(0, p))].add(id);
            if (n - p - 1 >= 3) keys_[key(Kind::Affix, n - p - 1, 0, hash.range(p + 1, n))].add(id);
        }
    }

    // An alias more than one byte longer than every reference can resemble
    // one only through an affix no longer than the longest reference; only
    // those are filed, hashed from the alias's two ends.
    void index_affixes_only(std::string_view text, std::uint32_t id) {
        const std::size_t n = text.size();
        const std::size_t edge = longest_reference_ + 1;  // < n
        const TextHash head(text.substr(0, edge));
        const TextHash tail(text.substr(n - edge));
        for (std::size_t p = text.find('-'); p != std::string_view::npos; p = text.find('-', p + 1)) {
            if (p >= 3 && p <= longest_reference_) keys_[key(Kind::Affix, p, 0, head.range(0, p))].add(id);
            const std::size_t after = n - p - 1;
            if (after >= 3 && after <= longest_reference_) {
                keys_[key(Kind::Affix, after, 0, tail.range(edge - after, edge))].add(id);
            }
        }
    }

    std::size_t longest_reference_;
    std::deque<Entry> entries_;  // a deque keeps the texts that by_text_ views in place
    std::unordered_map<std::string_view, std::uint32_t> by_text_;
    SlotTable keys_;
};

// Words taken in turn as a declared alias and an unresolved reference, each
// reference answered with the one alias declared before it that it
// resembles: through the index, or compared with every alias.
std::vector<std::optional<std::string>> sole_resembling_aliases(std::string_view text, bool indexed) {
    std::vector<std::string> words;
    for (const std::string_view word : split_white_space(text)) words.push_back(ascii_lower(word));
    std::size_t longest_reference = 0;
    for (std::size_t i = 1; i < words.size(); i += 2) longest_reference = std::max(longest_reference, words[i].size());
    DeclaredAliases index(longest_reference);
    std::vector<std::string> declared;
    std::vector<std::optional<std::string>> found;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i % 2 == 0) {
            index.declare(words[i]);
            declared.push_back(words[i]);
            continue;
        }
        const std::string& reference = words[i];
        if (std::find(declared.begin(), declared.end(), reference) != declared.end()) continue;
        if (indexed) {
            const auto alias = index.sole_resembling(reference);
            found.push_back(alias ? std::optional<std::string>(*alias) : std::nullopt);
            continue;
        }
        std::vector<std::string_view> resembling;
        for (const std::string& alias : declared) {
            if (resembles_stage_alias(reference, alias)) resembling.push_back(alias);
        }
        found.push_back(resembling.size() == 1 ? std::optional<std::string>(resembling.front()) : std::nullopt);
    }
    return found;
}

const FastPathPair kStageAliasIndexPair(
    "StageAliasIndex", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{
            "builder ",  "builders ",    "buidler ",     "build ", "bulder ", "Builder ", "runtime ", "runtim ",
            "run-time ", "app-builder ", "builder-app ", "base ",  "bas ",    "a",        "b",        "-",
            "1"};
    },
    [](std::string_view text) { return sole_resembling_aliases(text, true); },
    [](std::string_view text) { return sole_resembling_aliases(text, false); });

}  // namespace

// DF049: an unresolved --from reference that looks like a misspelt stage alias.
std::vector<Finding> check_df049(const std::vector<Instruction>& instructions, std::string_view) {
    std::size_t longest_reference = 0;
    for (const Instruction* copy : instructions_with_keyword(instructions, "COPY")) {
        const InstructionFlag* flag = first_from_flag(*copy);
        if (flag && flag->value) longest_reference = std::max(longest_reference, flag->value->size());
    }
    DeclaredAliases aliases(longest_reference);
    std::vector<Finding> findings;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            const auto from = parse_from_arguments(instruction.arguments);
            if (from && from->alias) aliases.declare(stage_key(*from->alias, AliasCase::Ascii));
            continue;
        }
        if (instruction.keyword != "COPY") continue;
        const InstructionFlag* flag = first_from_flag(instruction);
        if (!flag || !flag->value) continue;
        const std::string_view reference = *flag->value;
        if (is_stage_index(reference)) continue;
        const std::string lowered = stage_key(reference, AliasCase::Ascii);
        if (aliases.contains(lowered)) continue;
        // A variable, or an image with a tag, port or digest.
        if (reference.find_first_of("$:@") != std::string_view::npos) continue;
        const auto alias = aliases.sole_resembling(lowered);
        if (!alias) continue;
        findings.push_back(kDf049.finding(
            flag->span,
            fmt::format("COPY --from={} is unresolved and resembles declared stage '{}'", reference, *alias),
            "This may be an intentional external image or named context, but it also looks like a stage-alias typo. "
            "Verify the reference before Docker tries to pull it."));
    }
    return findings;
}

// DF050: COPY --from naming the stage it belongs to.
std::vector<Finding> check_df050(const std::vector<Instruction>& instructions, std::string_view) {
    static const Regex from_flag(R"((?i)--from=(\S+))");
    StageWalk<std::monostate> walk(AliasCase::Unicode);
    std::vector<Finding> findings;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            const auto from = parse_from_arguments(instruction.arguments);
            walk.start_stage({}, from ? from->alias : std::nullopt);
            continue;
        }
        if (instruction.keyword != "COPY" || !walk.alias()) continue;
        if (!ascii_icontains(instruction.arguments, "--from=")) continue;
        const auto match = from_flag.captures(instruction.arguments);
        if (!match) continue;
        const std::string_view stage = match->get(1)->text;
        if (stage_key(stage, AliasCase::Unicode) != *walk.alias()) continue;
        findings.push_back(kDf050.finding_at_line(
            instruction.line,
            fmt::format("COPY --from={} references the current build stage \u2014 circular dependency", stage),
            fmt::format("COPY --from={} inside the same stage named {}. That's a circular reference. Docker cannot "
                        "copy from itself. This will fail at build time.",
                        stage, stage)));
    }
    return findings;
}

}  // namespace kilnar
