#pragma once
// Where a script installs Python packages: the one expression for `uv pip
// install`, `pip install`, `python -m pip install` (and `pipx install` when
// asked for), its matches found without the expression's slow paths, and the
// source span of each match's installer word.
//
// Offsets are bytes of the text that was passed in. Typical use:
//     const Regex& expression = python_install_expression(PipxInstalls::Excluded);
//     for (const PythonInstallMatch& match : python_install_matches(expression, script)) ...
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/analysis/byte_range.hpp"
#include "support/regex.hpp"

namespace kilnar {

// One match of a Python install expression: where it starts, and its
// installer word, the first of the groups "uv", "pip", "pipx", "python" that
// took part (none when none of them did).
struct PythonInstallMatch {
    std::size_t start = 0;
    std::optional<ByteRange> installer;
    bool uv = false;  // the installer is the "uv" group

    friend bool operator==(const PythonInstallMatch&, const PythonInstallMatch&) = default;
};

// Whether a Python install expression also counts `pipx install`. The
// pinning check does: pipx names packages to pin as pip does. The cache check
// does not: it judges an install by pip's and uv's no-cache options, which
// pipx does not take.
enum class PipxInstalls { Excluded, Included };

// The one Python install expression: `uv pip install`, `pip`/`pip3 install`
// and `python[N[.N]] ... -m pip install`, with `pipx install` when asked for,
// in the groups "uv", "pip", "pipx" and "python". Compiled once per choice.
const Regex& python_install_expression(PipxInstalls pipx);

// The matches of a Python install `expression` (one of
// python_install_expression: a "python" branch that runs to "-m pip install"
// on the same line) in `text`, left to right, exactly as the expression finds them.
// A "python" word that cannot reach such an install before the next ";",
// "&", "|" or line feed is hidden from the search first, so a long line of
// them costs linear time instead of a scan to the line's end per word.
std::vector<PythonInstallMatch> python_install_matches(const Regex& expression, std::string_view text);

// The span of the installer word of each match of a Python install
// `expression` in the instruction's `raw` text, in match order: the first of
// the groups "uv", "pip", "pipx", "python" that took part (a group the
// expression lacks takes no part), else the instruction's whole `span`.
std::vector<Span> install_match_spans(std::string_view source, const Instruction& instruction, const Regex& expression);

// The span of the `n`-th (from 0) of those matches; the instruction's whole
// `span` when there are not that many.
Span install_match_span(std::string_view source, const Instruction& instruction, const Regex& expression,
                        std::size_t n);

}  // namespace kilnar
