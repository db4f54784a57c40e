#include "output/unified_diff.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace kilnar {

namespace {

constexpr std::size_t kContext = 3;
// Beyond this many differing lines the shortest edit script costs too much
// (its trace grows with the square): the differing middle becomes one
// replacement, still a correct diff, only not the smallest.
constexpr std::int64_t kMaxEditDistance = 1000;

// Lines with their line feeds.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

enum class Op : std::uint8_t { Keep, Delete, Insert };

// The shortest edit script from a to b (Myers), or none when it is longer
// than kMaxEditDistance.
std::optional<std::vector<Op>> shortest_script(const std::vector<std::string_view>& a,
                                               const std::vector<std::string_view>& b) {
    const auto n = static_cast<std::int64_t>(a.size());
    const auto m = static_cast<std::int64_t>(b.size());
    const std::int64_t limit = std::min(n + m, kMaxEditDistance);
    // trace[d] holds the furthest x of each diagonal k (-d..d) after d edits.
    std::vector<std::vector<std::int64_t>> trace;
    std::vector<std::int64_t> previous{0};
    for (std::int64_t d = 0; d <= limit; ++d) {
        std::vector<std::int64_t> current(static_cast<std::size_t>(2 * d + 1));
        auto at = [](const std::vector<std::int64_t>& v, std::int64_t k, std::int64_t dd) {
            return v[static_cast<std::size_t>(k + dd)];
        };
        for (std::int64_t k = -d; k <= d; k += 2) {
            std::int64_t x = 0;
            if (d == 0) x = 0;
            else if (k == -d || (k != d && at(previous, k - 1, d - 1) < at(previous, k + 1, d - 1)))
                x = at(previous, k + 1, d - 1);
            else x = at(previous, k - 1, d - 1) + 1;
            std::int64_t y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            current[static_cast<std::size_t>(k + d)] = x;
            if (x >= n && y >= m) {
                trace.push_back(std::move(current));
                // Walk back from the end to the start.
                std::vector<Op> ops;
                std::int64_t cx = n;
                std::int64_t cy = m;
                for (std::int64_t dd = d; dd > 0; --dd) {
                    const std::vector<std::int64_t>& v = trace[static_cast<std::size_t>(dd - 1)];
                    const std::int64_t ck = cx - cy;
                    const bool down = ck == -dd || (ck != dd && at(v, ck - 1, dd - 1) < at(v, ck + 1, dd - 1));
                    const std::int64_t pk = down ? ck + 1 : ck - 1;
                    const std::int64_t px = at(v, pk, dd - 1);
                    const std::int64_t py = px - pk;
                    while (cx > (down ? px : px + 1) && cy > (down ? py + 1 : py)) {
                        ops.push_back(Op::Keep);
                        --cx;
                        --cy;
                    }
                    ops.push_back(down ? Op::Insert : Op::Delete);
                    cx = px;
                    cy = py;
                }
                while (cx > 0 && cy > 0) {
                    ops.push_back(Op::Keep);
                    --cx;
                    --cy;
                }
                std::reverse(ops.begin(), ops.end());
                return ops;
            }
        }
        trace.push_back(current);
        previous = std::move(current);
    }
    return std::nullopt;
}

// Keeps of the common start and end, the rest replaced: for texts too far apart.
std::vector<Op> replacement_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    std::vector<Op> ops(head, Op::Keep);
    ops.insert(ops.end(), a.size() - head - tail, Op::Delete);
    ops.insert(ops.end(), b.size() - head - tail, Op::Insert);
    ops.insert(ops.end(), tail, Op::Keep);
    return ops;
}

void add_line(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

// "start,count" of a hunk side; an empty side names the line before it.
std::string hunk_range(std::size_t start, std::size_t count) {
    if (count == 1) return fmt::format("{}", start + 1);
    return fmt::format("{},{}", count == 0 ? start : start + 1, count);
}

}  // namespace

std::string unified_diff(std::string_view name, std::string_view before, std::string_view after) {
    if (before == after) return {};
    const std::vector<std::string_view> a = split_lines(before);
    const std::vector<std::string_view> b = split_lines(after);
    std::vector<Op> ops;
    if (auto script = shortest_script(a, b)) ops = std::move(*script);
    else ops = replacement_script(a, b);

    std::string out = fmt::format("--- {}\n+++ {}\n", name, name);
    // Hunks: runs of changes with up to 2 * kContext kept lines inside.
    std::size_t i = 0;
    std::size_t ai = 0;  // line of a at ops[i]
    std::size_t bi = 0;
    while (i < ops.size()) {
        if (ops[i] == Op::Keep) {
            ++i;
            ++ai;
            ++bi;
            continue;
        }
        // A hunk: the changes from i on that fewer than 2 * kContext + 1
        // kept lines separate, with kContext kept lines around them.
        const std::size_t lead = std::min(kContext, i);
        const std::size_t start = i - lead;
        std::size_t last = i + 1;  // one past the hunk's last change
        for (std::size_t j = i; j < ops.size();) {
            if (ops[j] != Op::Keep) {
                last = ++j;
                continue;
            }
            std::size_t run_end = j;
            while (run_end < ops.size() && ops[run_end] == Op::Keep) ++run_end;
            if (run_end == ops.size() || run_end - j > 2 * kContext) break;
            j = run_end;
        }
        const std::size_t end = std::min(ops.size(), last + kContext);
        std::size_t a_start = ai - lead;
        std::size_t b_start = bi - lead;
        std::size_t a_count = 0;
        std::size_t b_count = 0;
        std::string body;
        std::size_t x = a_start;
        std::size_t y = b_start;
        for (std::size_t j = start; j < end; ++j) {
            switch (ops[j]) {
                case Op::Keep:
                    add_line(body, ' ', a[x++]);
                    ++y;
                    ++a_count;
                    ++b_count;
                    break;
                case Op::Delete:
                    add_line(body, '-', a[x++]);
                    ++a_count;
                    break;
                case Op::Insert:
                    add_line(body, '+', b[y++]);
                    ++b_count;
                    break;
            }
        }
        out += fmt::format("@@ -{} +{} @@\n", hunk_range(a_start, a_count), hunk_range(b_start, b_count));
        out += body;
        ai = x;
        bi = y;
        i = end;
    }
    return out;
}

}  // namespace kilnar
