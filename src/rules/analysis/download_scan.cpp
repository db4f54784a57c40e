#include "rules/analysis/download_scan.hpp"

#include <algorithm>

#include "fast/fast_path.hpp"
#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "rules/analysis/quoted_text.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/script_execution.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

bool is_outside_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// The pipeline pattern in two pieces: the downloader word it starts at, and
// the rest: the command up to a "|" (no ";" between) and the interpreter fed.
constexpr std::string_view kPipelineHead = R"re((?:\b(?:curl|wget)\b|(?:^|[\s;&|])(?:[./A-Za-z0-9_-]+/)?scurl\b))re";
constexpr std::string_view kPipelineRest =
    R"re([^|;]*\|\s*(?:\\\r?\n\s*)*(?:sudo(?:\s+-\S+)*\s+)?(?:(?:/usr/bin/)?env\s+)?)re"
    R"re((?:[A-Za-z_][A-Za-z0-9_]*=\S+\s+)*(?:(?:/[^\s]*/)?(?:ba|a|z|fi)?sh\b|)re"
    R"re((?:/[^\s]*/)?python(?:[0-9]+(?:\.[0-9]+)?)?\b|(?:/[^\s]*/)?php(?:[0-9]+(?:\.[0-9]+)?)?\b|)re"
    R"re((?:/[^\s]*/)?(?:node|perl|ruby)\b|\$\{?(?:PYTHON|PYTHON_BIN|PYTHON_EXECUTABLE)\}?))re";

// A caseless pattern in two pieces, compiled twice: its head alone, to find
// where a match may start, and the whole pattern matched only at the search
// start, to match from there.
struct HeadedPattern {
    HeadedPattern(std::string_view head_piece, std::string_view rest)
        : head("(?i)" + std::string(head_piece)), anchored("(?i)\\G" + std::string(head_piece) + std::string(rest)) {}

    Regex head;
    Regex anchored;
};

const HeadedPattern& pipeline_pattern() {
    static const HeadedPattern pattern(kPipelineHead, kPipelineRest);
    return pattern;
}

// Where a search for the next pipeline head from `from` may begin and end
// without missing one; none when none can follow. A head holds "curl" or
// "wget" (letters no character outside ASCII matches ignoring case) and
// starts at that word or at the separator before the word that ends in
// "scurl", so the search starts one byte before the word around the first
// such needle: any byte but ASCII white space and separators counts as part
// of the word, a superset of what the pattern takes. A head holds no such
// byte either, so one starting there ends by the end of that word, where the
// search stops: a word that holds a needle but no head (`libcurl4`) costs the
// pattern only its own stretch, not the rest of the script.
struct HeadWindow {
    std::size_t start;
    std::size_t end;
};

std::optional<HeadWindow> pipeline_head_window(std::string_view text, DownloaderNeedles::Cursor& needles,
                                               std::size_t from) {
    const std::size_t needle = needles.next(from);
    if (needle == std::string_view::npos) return std::nullopt;
    const auto is_boundary = [](char c) {
        return c == ';' || c == '&' || c == '|' || c == '\v' || is_ascii_white_space(c);
    };
    std::size_t start = needle;
    while (start > from && !is_boundary(text[start - 1])) --start;
    std::size_t end = needle + 4;
    while (end < text.size() && !is_boundary(text[end])) ++end;
    return HeadWindow{start > from ? start - 1 : from, end};
}

// The non-overlapping matches of the pipeline pattern, left to right. From a
// downloader word the match can only go on through the first "|" or ";" after
// it, so when one start fails every later start before that separator fails
// the same way: the search resumes at the separator instead of scanning the
// same stretch again from every word (a RUN of thousands of `curl` words).
// With `first_only`, the search stops at the first match.
std::vector<RegexMatch> pipeline_matches(std::string_view text, const DownloaderNeedles& all_needles, bool first_only) {
    std::vector<RegexMatch> matches;
    DownloaderNeedles::Cursor needles = all_needles.cursor();
    std::size_t pos = 0;
    while (true) {
        const std::optional<HeadWindow> window = pipeline_head_window(text, needles, pos);
        if (!window) break;
        // A byte loop: find_first_of would look each byte up in the set with a call.
        static constexpr ByteSet kPipelineEnds("|;");
        // A head in the window ends by its end, and the word holds neither
        // separator: the first one after the word is the first one after
        // any head in it. Unless it is a "|", no head here or before it can
        // start a match, and the search resumes there without a pattern.
        const std::size_t after_word = kPipelineEnds.next_in(text, window->end);
        if (after_word == text.size()) break;
        if (text[after_word] != '|') {
            pos = after_word;
            continue;
        }
        // The text after the window's end is left out: the byte there is a
        // boundary or the text ends, so a word boundary reads the same.
        const auto head = pipeline_pattern().head.find(text.substr(0, window->end), window->start);
        if (!head) {
            pos = window->end;
            continue;
        }
        // The rest of the pattern needs a "|" as the first separator after
        // the head, which is the one after the word.
        if (const auto match = pipeline_pattern().anchored.find(text, head->start)) {
            matches.push_back(*match);
            if (first_only) break;
            pos = match->end;
            continue;
        }
        pos = after_word;
    }
    return matches;
}

const Regex& downloader_word_pattern() {
    static const Regex pattern(R"re((?i)\b(?:curl|wget|scurl)\b)re");
    return pattern;
}

// A download piped into an interpreter: from the downloader word that feeds
// the pipe to the end of the interpreter word.
void add_pipeline_ranges(std::string_view text, const DownloaderNeedles& needles, bool first_only,
                         std::vector<ByteRange>& ranges) {
    if (!needles.any() || !contains(text, "|")) return;
    for (const RegexMatch& match : pipeline_matches(text, needles, first_only)) {
        const std::string_view feeding = match.text.substr(0, match.text.find('|'));
        const std::vector<RegexMatch> words = downloader_word_pattern().find_all(feeding);
        const std::size_t word = words.empty() ? 0 : words.back().start;
        ranges.push_back({match.start + word, match.end});
    }
}

// Whether "$(" stands before some "curl" or "wget" with only white space and
// path bytes between, as in every match of the substitution pattern: any
// byte outside ASCII may be white space or, ignoring case, a path's letter.
// The stretch back from a needle that reaches the needle before has that
// one's answer, so each byte is crossed once.
bool may_substitute_download(std::string_view text, const DownloaderNeedles& all_needles) {
    static constexpr ByteSet kBetween(" \t\n\v\f\r./_-0123456789",
                                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    std::size_t previous = 0;
    DownloaderNeedles::Cursor needles = all_needles.cursor();
    for (std::size_t at = needles.next(0); at != std::string_view::npos; at = needles.next(at + 1)) {
        std::size_t before = at;
        while (before > previous && (kBetween.has(text[before - 1]) || is_outside_ascii(text[before - 1]))) --before;
        if (before >= 2 && text[before - 2] == '$' && text[before - 1] == '(') return true;
        previous = at;
    }
    return false;
}

// "$(curl ..." in a text that also runs a shell with -c.
void add_substitution_ranges(std::string_view text, const DownloaderNeedles& needles, std::vector<ByteRange>& ranges) {
    static const Regex substitution(R"re((?i)\$\(\s*(?:(?:[./A-Za-z0-9_-]+/)?scurl|curl|wget)\b)re");
    static const Regex shell_option(R"re((?i)(?:^|\s)(?:/[^\s]*/)?(?:ba|a|z|fi)?sh\s+(?:[^;]*\s)?-c\b)re");
    // The look back from each needle costs less than a search for "-c".
    if (!needles.any() || !contains(text, "$(") || !may_substitute_download(text, needles)) return;
    if (!ascii_icontains(text, "-c")) return;
    // The substitutions start at "$(" and are cheap to find; the shell's -c
    // is looked for only when there is one.
    const std::vector<RegexMatch> substitutions = substitution.find_all(text);
    if (substitutions.empty() || !shell_option.is_match(text)) return;
    for (const RegexMatch& match : substitutions) ranges.push_back({match.start, match.end});
}

// Which of "iex" and "invoke-ex" the text holds, ignoring case: every match
// of the PowerShell pattern holds one ("iex" or "invoke-expression"), and no
// character outside ASCII matches "i", "e" or "x" ignoring case. Looked for
// from the "x" bytes, which are rare in scripts: a text without one costs two
// memchr passes, not the searches for whole words.
struct ExpressionWords {
    bool iex = false;
    bool invoke_ex = false;
};

// Whether `text` ends as "invoke" does ignoring case, whose "k" may be
// KELVIN SIGN.
bool ends_as_invoke(std::string_view text) {
    if (text.empty() || ascii_lower_char(text.back()) != 'e') return false;
    text.remove_suffix(1);
    if (text.ends_with("\u212A")) {
        text.remove_suffix(3);
    } else if (!text.empty() && ascii_lower_char(text.back()) == 'k') {
        text.remove_suffix(1);
    } else {
        return false;
    }
    return ascii_iends_with(text, "invo");
}

ExpressionWords expression_words(std::string_view text) {
    ExpressionWords words;
    for (const char x : {'x', 'X'}) {
        for (std::size_t at = text.find(x, 2); at != std::string_view::npos; at = text.find(x, at + 1)) {
            if (ascii_lower_char(text[at - 1]) != 'e') continue;
            words.iex = words.iex || ascii_lower_char(text[at - 2]) == 'i';
            // Only as part of "invoke-expression" (`find -exec` is common).
            words.invoke_ex = words.invoke_ex || (text[at - 2] == '-' && ends_as_invoke(text.substr(0, at - 2)));
            if (words.iex && words.invoke_ex) return words;
        }
    }
    return words;
}

// PowerShell's download-and-invoke, located at the iex or invoke-expression word.
void add_powershell_ranges(std::string_view text, std::vector<ByteRange>& ranges) {
    static const Regex remote_execution(
        R"re((?is)\b(?:downloadstring|invoke-webrequest|invoke-restmethod)\b.*?\b(?:iex|invoke-expression)\b|)re"
        R"re(\b(?:iex|invoke-expression)\b.*?\b(?:downloadstring|invoke-webrequest|invoke-restmethod)\b)re");
    static const Regex invoke(R"re((?i)\b(?:iex|invoke-expression)\b)re");
    // A match holds "iex" or "invoke-expression", and "downloadstring" or
    // another "invoke-" word: one screen for "invoke-" (whose "k" lets KELVIN
    // SIGN through) stands for all three "invoke-" words.
    const ExpressionWords words = expression_words(text);
    if (!words.iex && !words.invoke_ex) return;
    const bool has_invoke = may_contain_ignoring_case(text, "invoke-");
    if (!has_invoke && !words.iex) return;
    if (!has_invoke && !may_contain_ignoring_case(text, "downloadstring")) return;
    for (const RegexMatch& match : remote_execution.find_all(text)) {
        const auto word = invoke.find(match.text);
        ranges.push_back(word ? ByteRange{match.start + word->start, match.start + word->end}
                              : ByteRange{match.start, match.end});
    }
}

// The downloader word and the rest of its line.
constexpr std::string_view kInvocationHead = R"re((?:^|\s)(?P<tool>(?:[./A-Za-z0-9_-]+/)?(?:scurl|curl|wget))\b)re";
constexpr std::string_view kInvocationBody = R"re((?P<body>.*))re";

const HeadedPattern& invocation_pattern() {
    static const HeadedPattern pattern(kInvocationHead, kInvocationBody);
    return pattern;
}

// The first match of the invocation pattern in the segment [start, end) of
// `text`, as the segment's own captures. Its tool holds "curl" or "wget" (any
// case), so the pattern is tried only on the word around each such needle,
// from the byte before it: any byte but ASCII white space counts as part of
// the word, a superset of what the tool takes, and the match starts at the
// white space before the tool. The byte after the word is white space or the
// segment's end, so a word boundary there reads the same when the search
// stops at it. A word that holds a needle but no tool (`libcurl4`) costs the
// pattern only its own stretch, not the rest of a long segment.
//
// In a word of ASCII bytes other than "\v" only the byte before it (or the
// segment's start) can begin a match, so the whole pattern (whose body
// always matches) is tried there at once; a word with other bytes, which
// may be white space to the pattern, is searched for the head first.
// A downloader command's tool word and the rest of its line, in the segment.
struct Invocation {
    std::size_t tool_start = 0;
    std::size_t tool_end = 0;
    std::string_view body;
};

Invocation invocation_of(const RegexCaptures& captures) {
    const auto tool = captures.name("tool");
    return {tool->start, tool->end, captures.name("body")->text};
}

bool is_ascii_word_byte(char c) { return is_ascii_alphanumeric(c) || c == '_'; }

// The invocation pattern anchored at the white space before the word
// [word, word_end) of the segment (or at the segment's start, the word's),
// for a word of ASCII bytes other than "\v": the tool starts at the word,
// after a directory of the pattern's bytes when one ends in a "/" right
// before a name (the last such "/" first: the directory is greedy), else
// with the name itself. The body runs to the line's end.
std::optional<Invocation> invocation_at_plain_word(std::string_view segment, std::size_t word, std::size_t word_end) {
    static constexpr ByteSet kDirectoryBytes("./_-0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The end of a name at `at` with a word boundary after it; npos when none.
    const auto name_end = [&](std::size_t at) {
        const std::string_view rest = segment.substr(at, word_end - at);
        const std::size_t length = ascii_istarts_with(rest, "scurl")                                      ? 5
                                   : ascii_istarts_with(rest, "curl") || ascii_istarts_with(rest, "wget") ? 4
                                                                                                          : 0;
        const std::size_t end = at + length;
        if (length == 0 || (end < segment.size() && is_ascii_word_byte(segment[end]))) return std::string_view::npos;
        return end;
    };
    std::size_t directory_end = word;
    while (directory_end < word_end && kDirectoryBytes.has(segment[directory_end])) ++directory_end;
    std::size_t tool_end = std::string_view::npos;
    for (std::size_t slash = directory_end; tool_end == std::string_view::npos && slash > word + 1;) {
        --slash;
        if (segment[slash] == '/') tool_end = name_end(slash + 1);
    }
    if (tool_end == std::string_view::npos) tool_end = name_end(word);
    if (tool_end == std::string_view::npos) return std::nullopt;
    const std::size_t line_end = std::min(segment.find('\n', tool_end), segment.size());
    return Invocation{word, tool_end, segment.substr(tool_end, line_end - tool_end)};
}

// The first match of the invocation pattern in the segment [start, end) of
// `text`, in the segment's offsets. Its tool holds "curl" or "wget" (any
// case), so the pattern is tried only on the word around each such needle,
// from the byte before it: any byte but ASCII white space counts as part of
// the word, a superset of what the tool takes, and the match starts at the
// white space before the tool. The byte after the word is white space or the
// segment's end, so a word boundary there reads the same when the search
// stops at it. A word that holds a needle but no tool (`libcurl4`) costs the
// pattern only its own stretch, not the rest of a long segment.
//
// In a word of ASCII bytes other than "\v" only the byte before it (or the
// segment's start) can begin a match, which is read without the pattern; a
// word with other bytes, which may be white space to the pattern, is
// searched for the head first.
std::optional<Invocation> find_invocation(std::string_view text, DownloaderNeedles::Cursor& needles, std::size_t start,
                                          std::size_t end) {
    const std::string_view segment = text.substr(start, end - start);
    std::size_t from = start;
    while (true) {
        const std::size_t needle = needles.next(from);
        if (needle == std::string_view::npos || needle + 4 > end) return std::nullopt;
        std::size_t word = needle - start;
        while (word > 0 && !is_ascii_white_space(segment[word - 1])) --word;
        std::size_t word_end = needle - start + 4;
        while (word_end < segment.size() && !is_ascii_white_space(segment[word_end])) ++word_end;
        const std::size_t word_start = word > 0 ? word - 1 : 0;
        const std::string_view window = segment.substr(word_start, word_end - word_start);
        const auto may_be_white_space = [](char c) { return c == '\v' || is_outside_ascii(c); };
        if (std::none_of(window.begin(), window.end(), may_be_white_space)) {
            if (auto found = invocation_at_plain_word(segment, word, word_end)) return found;
        } else {
            if (const auto found = invocation_pattern().anchored.captures(segment, word_start)) {
                return invocation_of(*found);
            }
            if (const auto head = invocation_pattern().head.find(segment.substr(0, word_end), word_start)) {
                if (const auto found = invocation_pattern().anchored.captures(segment, head->start)) {
                    return invocation_of(*found);
                }
                return std::nullopt;
            }
        }
        from = start + word_end;
    }
}

std::string_view clean_download_path(std::string_view path) {
    const std::size_t last = path.find_last_not_of("\\;");
    path = last == std::string_view::npos ? std::string_view{} : path.substr(0, last + 1);
    return trim_quotes(path);
}

// The last component of a URL, without its query or fragment.
std::string_view url_file_name(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    return url.substr(url.rfind('/') + 1);
}

// The output option's match in a downloader command's body. Every match
// holds "-o" (any case; no character outside ASCII matches "o" ignoring
// case) one or two bytes after the white space character (at most three
// bytes) or the start it begins at, so the pattern is tried from the
// character at or before four bytes ahead of the first copy: a body without
// one is only searched.
std::optional<RegexCaptures> find_output_option(std::string_view body, const Regex& pattern) {
    const std::size_t dash = ascii_ifind(body, "-o");
    if (dash == std::string_view::npos) return std::nullopt;
    std::size_t start = dash < 4 ? 0 : dash - 4;
    while (start > 0 && (static_cast<unsigned char>(body[start]) & 0xC0) == 0x80) --start;
    return pattern.captures(body, start);
}

// The last "curl" or "wget" of the text that may give an output, npos when
// none. A command's body is the rest of its line after the downloader word,
// which ends with the needle, and every output comes from an output option
// (which holds "-o", any case), a redirect (">") or a URL ("://") in it: a
// needle with none of them after it on its line gives none. The needles are
// tried from the last: the stretch after each up to the next needle or the
// line's end is searched once (no such text crosses a needle, whose letters
// are none of its bytes).
std::size_t last_needle_with_output_text(std::string_view text, const DownloaderNeedles& needles) {
    const std::vector<std::size_t>& positions = needles.positions();
    std::size_t stretch_end = text.size();
    for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
        const std::size_t from = *at + 4;
        std::string_view stretch = text.substr(from, stretch_end - from);
        stretch = stretch.substr(0, stretch.find('\n'));
        if (stretch.find('>') != std::string_view::npos || contains(stretch, "://") || ascii_icontains(stretch, "-o")) {
            return *at;
        }
        stretch_end = *at;
    }
    return std::string_view::npos;
}

// The file the downloader command in the segment [start, end) of `text`
// writes: the value of an output option, else a redirect target, else (also
// for "-") the last component of the first URL.
std::optional<DownloadOutput> download_command_scan(std::string_view text, const DownloaderPatterns& patterns,
                                                    DownloaderNeedles::Cursor& needles, std::size_t start,
                                                    std::size_t end) {
    const auto invocation = find_invocation(text, needles, start, end);
    if (!invocation) return std::nullopt;
    const std::string_view body = invocation->body;

    std::optional<std::string_view> candidate;
    if (const auto option = find_output_option(body, patterns.output_option)) {
        candidate = option->name("path")->text;
    } else if (const auto redirect = patterns.redirect.captures(body)) {
        candidate = redirect->name("path")->text;
    }
    if (!candidate || *candidate == "-") {
        const auto url = patterns.url.find(body);
        if (!url) return std::nullopt;
        candidate = url_file_name(url->text);
    }
    return DownloadOutput{std::string(clean_download_path(*candidate)), start + invocation->tool_start,
                          start + invocation->tool_end};
}

}  // namespace

const DownloaderPatterns& DownloaderPatterns::get() {
    static const DownloaderPatterns patterns{
        Regex("(?i)" + std::string(kInvocationHead) + std::string(kInvocationBody)),
        Regex(R"re((?i)(?:^|\s)(?:-o|--output(?:=|\s+)|-O|--output-document(?:=|\s+))\s*["']?(?P<path>[^\s"']+))re"),
        Regex(R"re(>\s*["']?(?P<path>[^\s"']+))re"),
        Regex(R"re(https?://[^\s"']+)re"),
    };
    return patterns;
}

std::string_view download_file_name(std::string_view path) {
    const std::string_view trimmed = trim_quotes(path);
    const std::size_t separator = trimmed.find_last_of("/\\");
    return separator == std::string_view::npos ? trimmed : trimmed.substr(separator + 1);
}

DownloaderNeedles::DownloaderNeedles(std::string_view text) {
    std::size_t curl = ascii_ifind(text, "curl");
    std::size_t wget = ascii_ifind(text, "wget");
    // Neither overlaps itself or the other: each is searched on from its end.
    while (curl != std::string_view::npos || wget != std::string_view::npos) {
        if (curl < wget) {
            positions_.push_back(curl);
            curl = ascii_ifind(text, "curl", curl + 4);
        } else {
            positions_.push_back(wget);
            wget = ascii_ifind(text, "wget", wget + 4);
        }
    }
}

std::vector<ByteRange> remote_script_pipeline_ranges(std::string_view text) {
    return remote_script_pipeline_ranges(text, DownloaderNeedles(text));
}

// Fast path kept: the plain patterns search on from each downloader word to the end, quadratic in them.
std::vector<ByteRange> remote_script_pipeline_ranges(std::string_view text, const DownloaderNeedles& needles) {
    std::vector<ByteRange> ranges;
    add_pipeline_ranges(text, needles, false, ranges);
    add_substitution_ranges(text, needles, ranges);
    add_powershell_ranges(text, ranges);
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    return ranges;
}

std::vector<DownloadOutput> downloader_outputs(std::string_view text) {
    return downloader_outputs(text, DownloaderNeedles(text));
}

// Fast path kept: the pattern on every command segment makes a corpus run cost 45% more.
std::vector<DownloadOutput> downloader_outputs(std::string_view text, const DownloaderNeedles& needles) {
    std::vector<DownloadOutput> outputs;
    const std::size_t last = last_needle_with_output_text(text, needles);
    if (last == std::string_view::npos) return outputs;
    outputs.reserve(4);
    const DownloaderPatterns& patterns = DownloaderPatterns::get();
    // Only a segment that holds "curl" or "wget" whole (any case) can name a
    // downloader (a separator is neither's letter, so a needle never crosses
    // a segment's end), and only one whose first downloader word has output
    // text after it gives an output: the segments after the last such word
    // are not needed.
    DownloaderNeedles::Cursor list = needles.cursor();
    for (const ByteRange& segment : command_segment_ranges(text, last)) {
        const std::size_t first = list.next(segment.start);
        if (first == std::string_view::npos) break;
        if (first + 4 > segment.end) continue;
        if (auto output = download_command_scan(text, patterns, list, segment.start, segment.end)) {
            outputs.push_back(std::move(*output));
        }
    }
    return outputs;
}

std::optional<std::size_t> downloaded_script_executed(std::string_view text, std::string_view path) {
    const std::string_view name = download_file_name(path);
    if (name.empty()) return std::nullopt;
    FileNameSet names;
    names.add(name);
    const auto offsets = script_execution_offsets(text, names);
    const auto found = offsets.find(FileNameSet::key_of(name));
    if (found == offsets.end()) return std::nullopt;
    return found->second;
}

ChecksumChecks::ChecksumChecks(std::string_view text) : text_(text), first_check_end_(std::string_view::npos) {
    for (const std::string_view check : {"sha256sum -c", "sha256sum --check", "shasum -a 256"}) {
        // Screened by first and last byte: "s" alone is common in a script.
        const std::size_t at = find_screened(text, check);
        if (at != std::string_view::npos) first_check_end_ = std::min(first_check_end_, at + check.size());
    }
}

bool ChecksumChecks::verify(std::string_view path, std::size_t offset) const {
    if (first_check_end_ == std::string_view::npos || first_check_end_ > offset) return false;
    const std::string_view name = download_file_name(path);
    return !name.empty() && contains(text_.substr(0, std::min(offset, text_.size())), name);
}

bool has_checksum_verification(std::string_view text, std::string_view path, std::size_t offset) {
    return ChecksumChecks(text).verify(path, offset);
}

bool downloads_and_executes(std::string_view text) {
    const DownloaderNeedles needles(text);
    // Only whether there is a range counts: the cheapest shapes first, and
    // the pipelines only up to the first.
    std::vector<ByteRange> ranges;
    add_pipeline_ranges(text, needles, true, ranges);
    if (ranges.empty()) add_substitution_ranges(text, needles, ranges);
    if (ranges.empty()) add_powershell_ranges(text, ranges);
    if (!ranges.empty()) return true;
    const std::vector<DownloadOutput> outputs = downloader_outputs(text, needles);
    FileNameSet names;
    for (const DownloadOutput& output : outputs) names.add(download_file_name(output.path));
    if (names.empty()) return false;
    const auto offsets = script_execution_offsets(text, names);
    // Most downloads are never run: the checksum checks are looked for only
    // once one is.
    if (offsets.empty()) return false;
    const ChecksumChecks checks(text);
    return std::any_of(outputs.begin(), outputs.end(), [&](const DownloadOutput& output) {
        const std::string_view name = download_file_name(output.path);
        if (name.empty()) return false;
        const auto found = offsets.find(FileNameSet::key_of(name));
        return found != offsets.end() && !checks.verify(output.path, found->second);
    });
}

bool run_downloads_and_executes(const Instruction& run) {
    return LintScope::per_instruction(
        run, +[](const Instruction& instruction) { return downloads_and_executes(RunScriptView(instruction).text()); });
}

namespace {

// The plain forms. The pipeline ranges as the patterns give them when every
// match is searched for in the plain way, from each start in turn.
std::vector<ByteRange> pipeline_ranges_by_patterns(std::string_view text) {
    static const Regex pipeline(
        R"re((?i)(?:\b(?:curl|wget)\b|(?:^|[\s;&|])(?:[./A-Za-z0-9_-]+/)?scurl\b)[^|;]*\|\s*(?:\\\r?\n\s*)*(?:sudo(?:\s+-\S+)*\s+)?(?:(?:/usr/bin/)?env\s+)?(?:[A-Za-z_][A-Za-z0-9_]*=\S+\s+)*(?:(?:/[^\s]*/)?(?:ba|a|z|fi)?sh\b|(?:/[^\s]*/)?python(?:[0-9]+(?:\.[0-9]+)?)?\b|(?:/[^\s]*/)?php(?:[0-9]+(?:\.[0-9]+)?)?\b|(?:/[^\s]*/)?(?:node|perl|ruby)\b|\$\{?(?:PYTHON|PYTHON_BIN|PYTHON_EXECUTABLE)\}?))re");
    static const Regex downloader(R"re((?i)\b(?:curl|wget|scurl)\b)re");
    static const Regex substitution(R"re((?i)\$\(\s*(?:(?:[./A-Za-z0-9_-]+/)?scurl|curl|wget)\b)re");
    static const Regex shell_option(R"re((?i)(?:^|\s)(?:/[^\s]*/)?(?:ba|a|z|fi)?sh\s+(?:[^;]*\s)?-c\b)re");
    std::vector<ByteRange> ranges;
    for (const RegexMatch& match : pipeline.find_all(text)) {
        const std::vector<RegexMatch> words = downloader.find_all(match.text.substr(0, match.text.find('|')));
        ranges.push_back({match.start + (words.empty() ? 0 : words.back().start), match.end});
    }
    if (shell_option.is_match(text)) {
        for (const RegexMatch& match : substitution.find_all(text)) ranges.push_back({match.start, match.end});
    }
    std::stable_sort(ranges.begin(), ranges.end(), [](ByteRange a, ByteRange b) { return a.start < b.start; });
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    return ranges;
}

// The PowerShell ranges as the pattern gives them with no screen before it.
std::vector<ByteRange> powershell_ranges_by_pattern(std::string_view text) {
    static const Regex remote_execution(
        R"re((?is)\b(?:downloadstring|invoke-webrequest|invoke-restmethod)\b.*?\b(?:iex|invoke-expression)\b|)re"
        R"re(\b(?:iex|invoke-expression)\b.*?\b(?:downloadstring|invoke-webrequest|invoke-restmethod)\b)re");
    static const Regex invoke(R"re((?i)\b(?:iex|invoke-expression)\b)re");
    std::vector<ByteRange> ranges;
    for (const RegexMatch& match : remote_execution.find_all(text)) {
        const auto word = invoke.find(match.text);
        ranges.push_back(word ? ByteRange{match.start + word->start, match.start + word->end}
                              : ByteRange{match.start, match.end});
    }
    return ranges;
}

// The downloader pattern tried from the start of every segment, which the
// scan starts near the downloader word.
std::vector<DownloadOutput> downloader_outputs_by_pattern(std::string_view text) {
    const DownloaderPatterns& patterns = DownloaderPatterns::get();
    std::vector<DownloadOutput> outputs;
    for (const ByteRange& range : command_segment_ranges(text)) {
        const std::string_view segment = text.substr(range.start, range.end - range.start);
        const auto invocation = patterns.invocation.captures(segment);
        if (!invocation) continue;
        const RegexMatch tool = *invocation->name("tool");
        const std::string_view body = invocation->name("body")->text;
        std::optional<std::string_view> path;
        if (const auto option = patterns.output_option.captures(body)) {
            path = option->name("path")->text;
        } else if (const auto redirect = patterns.redirect.captures(body)) {
            path = redirect->name("path")->text;
        }
        if (!path || *path == "-") {
            const auto url = patterns.url.find(body);
            if (!url) continue;
            path = url->text.substr(0, url->text.find_first_of("?#"));
            path = path->substr(path->rfind('/') + 1);
        }
        const std::size_t last = path->find_last_not_of("\\;");
        const std::string_view cleaned = last == std::string_view::npos ? std::string_view{}
                                                                        : path->substr(0, last + 1);
        outputs.push_back({std::string(trim_quotes(cleaned)), range.start + tool.start, range.start + tool.end});
    }
    return outputs;
}

// Both kinds of ranges, in the order the scan gives them.
std::vector<ByteRange> remote_script_ranges_by_patterns(std::string_view text) {
    std::vector<ByteRange> ranges = pipeline_ranges_by_patterns(text);
    const std::vector<ByteRange> powershell = powershell_ranges_by_pattern(text);
    ranges.insert(ranges.end(), powershell.begin(), powershell.end());
    std::stable_sort(ranges.begin(), ranges.end(), [](ByteRange a, ByteRange b) { return a.start < b.start; });
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    return ranges;
}

constexpr auto kRemoteRanges = [](std::string_view text) { return remote_script_pipeline_ranges(text); };
constexpr auto kRemoteRangesByPatterns = [](std::string_view text) { return remote_script_ranges_by_patterns(text); };

// Downloads piped into interpreters, and substitutions a shell runs.
const FastPathPair kRemoteScriptPipelineRangesPair(
    "RemoteScriptPipelineRanges", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"curl ",
                                        "wget ",
                                        "CURL",
                                        "scurl ",
                                        "/opt/bin/scurl ",
                                        "x/scurl",
                                        "-fsSL ",
                                        "https://h/i.sh ",
                                        "| ",
                                        "sh",
                                        "bash ",
                                        "/bin/sh ",
                                        "python3.11 ",
                                        "php ",
                                        "node ",
                                        "/usr/bin/perl ",
                                        "ruby",
                                        "${PYTHON} ",
                                        "sudo -E ",
                                        "env ",
                                        "A=1 ",
                                        "sh -c ",
                                        "\"$(",
                                        "$( curl",
                                        ")\"",
                                        "-c",
                                        "$(\u3000",
                                        "/a\u212A/"};
    },
    kRemoteRanges, kRemoteRangesByPatterns);

// PowerShell downloads run as expressions.
const FastPathPair kRemotePowerShellRangesPair(
    "RemotePowerShellRanges", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"iex ",
                                        "IEX",
                                        "Invoke-Expression ",
                                        "invoke-",
                                        "INVO\u212AE-",
                                        "expression",
                                        "(New-Object Net.WebClient).DownloadString('u')",
                                        "downloadstring ",
                                        "Invoke-WebRequest ",
                                        "invoke-restmethod ",
                                        "-ex ",
                                        "ie",
                                        "e",
                                        "E"};
    },
    kRemoteRanges, kRemoteRangesByPatterns);

const FastPathPair kDownloaderOutputsPair(
    "DownloaderOutputs", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"curl ",
                                        "wget ",
                                        "CuRl",
                                        "scurl ",
                                        "/opt/bin/curl ",
                                        "x/wget",
                                        "a/wget/curl",
                                        "./_-9/",
                                        "-o /tmp/a.sh ",
                                        "-O ",
                                        "--output=",
                                        "--OUTPUT-document ",
                                        "\u3000-o",
                                        "x-O",
                                        "https://h/i.sh?x ",
                                        "> out ",
                                        "- "};
    },
    [](std::string_view text) { return downloader_outputs(text); },
    [](std::string_view text) { return downloader_outputs_by_pattern(text); });

}  // namespace

}  // namespace kilnar
