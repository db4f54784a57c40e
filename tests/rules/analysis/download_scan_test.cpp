// The download scan: pipelines into interpreters, downloader outputs, later
// executions of downloaded files and checksum checks.
#include "rules/analysis/download_scan.hpp"
#include "rules/analysis/command_segments.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/random_text.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

std::vector<std::string> range_texts(std::string_view text) {
    std::vector<std::string> texts;
    for (const ByteRange& range : remote_script_pipeline_ranges(text)) {
        texts.emplace_back(text.substr(range.start, range.end - range.start));
    }
    return texts;
}

TEST(DownloaderNeedles, FindsEitherForwardAndKeepsWhetherTheTextHoldsOne) {
    DownloaderNeedles needles("x curl y WGET z scurl");
    EXPECT_TRUE(needles.any());
    EXPECT_EQ(needles.next(0), 2u);
    EXPECT_EQ(needles.next(3), 9u);
    EXPECT_EQ(needles.next(9), 9u);
    EXPECT_EQ(needles.next(10), 17u);  // the "curl" of "scurl"
    EXPECT_EQ(needles.next(18), std::string_view::npos);
    // Still true once every needle is passed.
    EXPECT_TRUE(needles.any());
    EXPECT_FALSE(DownloaderNeedles("libcur1 wgt").any());
}

TEST(RemoteScriptPipelineRanges, PipesIntoInterpreters) {
    struct Case {
        std::string text;
        std::vector<std::string> ranges;
    };
    const std::vector<Case> cases = {
        {"RUN curl -fsSL https://h/install.sh | sh", {"curl -fsSL https://h/install.sh | sh"}},
        {"RUN wget -qO- https://h/i.sh | sudo -E bash -s", {"wget -qO- https://h/i.sh | sudo -E bash"}},
        {"RUN curl -s https://h/x | python3.11 -", {"curl -s https://h/x | python3.11"}},
        {"RUN curl -o a https://h/a && wget -qO- https://h/b | sh", {"wget -qO- https://h/b | sh"}},
        {"RUN curl https://h/x | tee out", {}},
        {"RUN curl https://h/x; sh local.sh", {}},
        {"RUN curl -fsSL URL \\\n  | bash", {"curl -fsSL URL \\\n  | bash"}},
        {"RUN curl -fsSL URL | \\\n  bash", {"curl -fsSL URL | \\\n  bash"}},
        {"RUN curl -sL URL | env FOO=1 BAR=2 /usr/bin/php8.2 -- x", {"curl -sL URL | env FOO=1 BAR=2 /usr/bin/php8.2"}},
        {"RUN CURL URL | ${PYTHON}", {"CURL URL | ${PYTHON}"}},
        {"RUN /opt/bin/scurl URL | sh", {"scurl URL | sh"}},
        {"RUN sh -c \"$(curl -fsSL https://h/i.sh)\"", {"$(curl"}},
        {"RUN echo $(curl -s https://h/v)", {}},
        {"RUN python3 -c \"$(curl -fsSL https://h/i.py)\"", {}},
        {"RUN bash <(curl -fsSL https://h/i.sh)", {}},
        {"RUN iex (New-Object Net.WebClient).DownloadString('https://h/i.ps1')", {"iex"}},
        {"RUN Invoke-WebRequest https://h/i.ps1 -UseBasicParsing\n | Invoke-Expression", {"Invoke-Expression"}},
        {"RUN curl -fsSL https://h/a | sh\nRUN wget -qO- https://h/b | bash",
         {"curl -fsSL https://h/a | sh", "wget -qO- https://h/b | bash"}},
    };
    for (const Case& c : cases) EXPECT_EQ(range_texts(c.text), c.ranges) << c.text;
}

TEST(RemoteScriptPipelineRanges, SortsAndDropsRepeats) {
    // The pipeline and the substitution start at different places; both stay, by start.
    const std::string text = "RUN sh -c \"$(curl -fsSL https://h/a | sh)\"";
    EXPECT_EQ(range_texts(text), (std::vector<std::string>{"$(curl", "curl -fsSL https://h/a | sh"}));
}

// The ranges as the patterns give them when every match is searched for in
// the plain way, from each start in turn.
std::vector<ByteRange> reference_pipeline_ranges(std::string_view text) {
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

TEST(RemoteScriptPipelineRanges, AgreesWithThePatternsOnGeneratedScripts) {
    const std::vector<std::string> pieces = {
        "curl ", "wget ", "CURL", "scurl ", "/opt/bin/scurl ", "x/scurl", "-fsSL ", "https://h/i.sh ", "| ", "|", "||",
        "; ", ";", "&& ", "&", " ", "\u00A0", "\n", "\\\n  ", "sh", "bash ", "/bin/sh ", "python3.11 ", "php ", "node ",
        "/usr/bin/perl ", "ruby", "nodejs ", "${PYTHON} ", "sudo -E ", "env ", "A=1 ", "tee ", "x", "sh -c ", "\"$(",
        "$( curl", ")\"", "-c",
        // Letters outside ASCII that match "s" and "k" ignoring case, and other white space.
        "\u017Fcurl ", "\u212A/scurl ", "wGeT ", "\t", "\v",
        // Words that hold a downloader name but are no downloader.
        "libcurl4 ", "curlx", "xwget", "\u00e9curl "};
    std::mt19937 random(20241214);
    int pipelines = 0;
    for (int round = 0; round < 30000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 1, 16);
        const std::vector<ByteRange> expected = reference_pipeline_ranges(text);
        ASSERT_EQ(remote_script_pipeline_ranges(text), expected) << "[" << text << "]";
        pipelines += static_cast<int>(expected.size());
    }
    EXPECT_GT(pipelines, 1000);
}

// The PowerShell ranges as the pattern gives them with no screen before it.
std::vector<ByteRange> reference_powershell_ranges(std::string_view text) {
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

TEST(RemoteScriptPipelineRanges, PowerShellAgreesWithThePatternOnGeneratedScripts) {
    const std::vector<std::string> pieces = {
        "iex ", "IEX", "Invoke-Expression ", "invoke-", "expression", "(New-Object Net.WebClient).DownloadString('u')",
        "downloadstring ", "Invoke-WebRequest ", "invoke-restmethod ", "| ", "; ", " ", "\n", "x", "X", "-ex ", "ie",
        "e", "E", "-", "set -ex ", "(", ")",
        // KELVIN SIGN matches "k" and LONG S "s" ignoring case; dotted and
        // dotless I match no ASCII letter.
        "invo\u212Ae-", "expre\u017F\u017Fion", "download\u017Ftring", "\u0130ex ", "\u0131ex "};
    std::mt19937 random(1512);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 1, 12);
        const std::vector<ByteRange> expected = reference_powershell_ranges(text);
        ASSERT_EQ(remote_script_pipeline_ranges(text), expected) << "[" << text << "]";
        found += static_cast<int>(expected.size());
    }
    EXPECT_GT(found, 1000);
}

// Each downloader word used to rescan the rest of its command: thousands of
// them before one pipe took minutes.
TEST(RemoteScriptPipelineRanges, ManyDownloaderWordsBeforeOnePipe) {
    std::string words;
    for (int i = 0; i < 100000; ++i) words += i % 2 == 0 ? "curl " : "-o/x/scurl ";
    EXPECT_EQ(range_texts(words + "| tar x"), std::vector<std::string>{});
    EXPECT_EQ(range_texts(words + "| sh"), std::vector<std::string>{"scurl | sh"});
    EXPECT_EQ(range_texts("RUN a; " + words + ";" + words + "| x; curl u | bash"),
              std::vector<std::string>{"curl u | bash"});
}

std::vector<std::string> output_paths(std::string_view text) {
    std::vector<std::string> paths;
    for (const DownloadOutput& output : downloader_outputs(text)) paths.push_back(output.path);
    return paths;
}

TEST(DownloaderOutputs, ReadsOptionsRedirectsAndUrls) {
    struct Case {
        std::string text;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"RUN curl -fsSL -o /tmp/install.sh https://h/install.sh", {"/tmp/install.sh"}},
        {"RUN wget https://h/setup.sh?v=1", {"setup.sh"}},
        {"RUN wget https://h/setup.sh#frag", {"setup.sh"}},
        {"RUN curl https://h/a.sh > a.sh", {"a.sh"}},
        {"RUN curl -o - https://h/a.sh", {"a.sh"}},
        {"RUN apt-get install -y curl", {}},
        {"RUN curl -fsSLo /tmp/x.sh https://h/x.sh", {"x.sh"}},
        {"RUN wget -qO- https://h/x.sh", {"x.sh"}},
        {"RUN curl -o/tmp/x.sh https://h/x.sh", {"/tmp/x.sh"}},
        {"RUN curl -O https://h/x.sh", {"https://h/x.sh"}},
        {"RUN wget --output-document=/opt/y.sh https://h/y", {"/opt/y.sh"}},
        {"RUN curl --output \"/opt/z.sh\" https://h/z", {"/opt/z.sh"}},
        {"RUN curl -fsSL \\\n  -o /tmp/x.sh https://h/x.sh", {}},
        {"RUN curl https://h/ && python3 app.py", {""}},
        {"RUN curl -o a https://h/a && wget -O b https://h/b; curl https://h/c.sh | sh", {"a", "b", "c.sh"}},
        {"RUN echo curl", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(output_paths(c.text), c.paths) << c.text;
}

TEST(DownloaderOutputs, LocatesTheDownloaderWord) {
    const std::string text = "RUN set -e; /usr/bin/wget -O x https://h/x";
    const std::vector<DownloadOutput> outputs = downloader_outputs(text);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(text.substr(outputs[0].start, outputs[0].end - outputs[0].start), "/usr/bin/wget");
}

// The downloader pattern tried from the start of every segment, as a
// reference for the scan that starts it near the downloader word.
std::vector<DownloadOutput> reference_downloader_outputs(std::string_view text) {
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

TEST(DownloaderOutputs, AgreesWithThePatternTriedFromEachSegmentStart) {
    const std::vector<std::string> pieces = {"curl ",
                                             "wget ",
                                             "CuRl",
                                             "scurl ",
                                             "/opt/bin/curl ",
                                             "x/wget",
                                             "libcurl4 ",
                                             "curlx ",
                                             "-o /tmp/a.sh ",
                                             "-O ",
                                             "--output=",
                                             "--OUTPUT-document ",
                                             "\u3000-o",
                                             "x-O",
                                             "https://h/i.sh?x ",
                                             "> out ",
                                             "- ",
                                             "| ",
                                             "; ",
                                             "&& ",
                                             " ",
                                             "\u00A0",
                                             "\n",
                                             "\t",
                                             "\v",
                                             "\"",
                                             "'",
                                             "\\",
                                             "\u017Fcurl ",
                                             "\u212A/curl ",
                                             "\u00e9curl ",
                                             "x"};
    std::mt19937 random(1215);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 1, 16);
        const std::vector<DownloadOutput> expected = reference_downloader_outputs(text);
        ASSERT_EQ(downloader_outputs(text), expected) << "[" << text << "]";
        found += static_cast<int>(expected.size());
    }
    EXPECT_GT(found, 1000);
}

TEST(DownloadFileName, StripsQuotesAndDirectories) {
    EXPECT_EQ(download_file_name("'/tmp/x.sh'"), "x.sh");
    EXPECT_EQ(download_file_name("C:\\tools\\x.ps1"), "x.ps1");
    EXPECT_EQ(download_file_name("x.sh"), "x.sh");
    EXPECT_EQ(download_file_name("https://h/"), "");
    EXPECT_EQ(download_file_name("\"\""), "");
}

std::optional<std::string> executed_from(std::string_view text, std::string_view path) {
    const auto offset = downloaded_script_executed(text, path);
    if (!offset) return std::nullopt;
    return std::string(text.substr(*offset));
}

TEST(DownloadedScriptExecuted, InterpreterAndDirectRuns) {
    const std::string text = "curl -o /tmp/i.sh URL && sh /tmp/i.sh";
    EXPECT_EQ(downloaded_script_executed(text, "/tmp/i.sh"), text.find("& sh"));
    EXPECT_EQ(executed_from("curl -o i.sh URL && ./i.sh", "i.sh"), "& ./i.sh");
    EXPECT_EQ(executed_from("curl -o i.sh URL && chmod +x i.sh && i.sh", "i.sh"), std::nullopt);
    EXPECT_EQ(executed_from("curl -o i.sh URL && source i.sh", "i.sh"), std::nullopt);
    // File names only, and nothing is needed after the name.
    EXPECT_EQ(executed_from("x && sh /opt/i.sh", "/tmp/i.sh"), "& sh /opt/i.sh");
    EXPECT_EQ(executed_from("x && bash i.sh.orig", "/tmp/i.sh"), "& bash i.sh.orig");
    // Case is ignored, also for KELVIN SIGN.
    EXPECT_EQ(executed_from("x; SUDO -E Python3 I.SH", "i.sh"), "; SUDO -E Python3 I.SH");
    EXPECT_EQ(executed_from("x; sh \u212A.sh", "k.sh"), "; sh \u212A.sh");
    // A URL ending in the name is no execution; a later real one is.
    EXPECT_EQ(executed_from("curl -o /x.sh https://h/x.sh; \"/opt/x.sh\" run", "x.sh"), "; \"/opt/x.sh\" run");
    EXPECT_EQ(executed_from("RUN https://h/x.sh", "x.sh"), std::nullopt);
    EXPECT_EQ(executed_from("RUN curl -O https://h/x.sh\nRUN ./x.sh", "x.sh"), "RUN ./x.sh");
    // The `.` runner is none, and the direct run needs a command start before the path.
    EXPECT_EQ(executed_from("curl https://h/i.sh -o i.sh && . ./i.sh", "i.sh"), std::nullopt);
}

TEST(DownloadedScriptExecuted, EmptyFileNameMatchesNoExecution) {
    EXPECT_EQ(downloaded_script_executed("curl https://h/ && python3 app.py", ""), std::nullopt);
    EXPECT_EQ(downloaded_script_executed("curl -o /tmp/d/ https://h/ && sh x", "/tmp/d/"), std::nullopt);
    EXPECT_EQ(downloaded_script_executed("x && sh ''", "''"), std::nullopt);
}

TEST(DownloadedScriptExecuted, NamesOutsideAsciiAndWithBlanks) {
    EXPECT_EQ(executed_from("x && bash /tmp/Ünï.sh", "ünï.sh"), "& bash /tmp/Ünï.sh");
    EXPECT_EQ(executed_from("x && bash \"/tmp/a b.sh\"", "/tmp/a b.sh"), "& bash \"/tmp/a b.sh\"");
}

TEST(HasChecksumVerification, NeedsTheFileNameAndACheckBeforeTheOffset) {
    const std::string verified = "curl -o i.sh URL && echo 'SUM  i.sh' | sha256sum -c && sh i.sh";
    EXPECT_TRUE(has_checksum_verification(verified, "i.sh", verified.rfind('&')));
    EXPECT_TRUE(has_checksum_verification(verified, "/tmp/i.sh", verified.rfind('&')));
    EXPECT_FALSE(has_checksum_verification(verified, "i.sh", verified.find("sha256sum")));
    const std::string no_check = "sha256sum i.sh && sh i.sh";
    EXPECT_FALSE(has_checksum_verification(no_check, "i.sh", no_check.rfind('&')));
    const std::string upper = "echo 'SUM  i.sh' | SHA256SUM -c && sh i.sh";
    EXPECT_FALSE(has_checksum_verification(upper, "i.sh", upper.rfind('&')));
    const std::string shasum = "shasum -a 256 x.sh && sh x.sh";
    EXPECT_TRUE(has_checksum_verification(shasum, "x.sh", shasum.rfind('&')));
    // A file with no name names nothing a check could verify.
    EXPECT_FALSE(has_checksum_verification(verified, "https://h/", verified.size()));
}

TEST(DownloadsAndExecutes, AnyShape) {
    EXPECT_TRUE(downloads_and_executes("curl -sSL https://h/i.sh | sh"));
    EXPECT_TRUE(downloads_and_executes("curl -sSL -o i.sh https://h/i.sh && bash i.sh"));
    EXPECT_FALSE(
        downloads_and_executes("curl -sSL -o i.sh https://h/i.sh && echo 'S  i.sh' | sha256sum --check && bash i.sh"));
    EXPECT_FALSE(downloads_and_executes("curl -sSL -o a.tgz https://h/a.tgz && tar xzf a.tgz"));
    // A download whose file name is empty executes nothing.
    EXPECT_FALSE(downloads_and_executes("curl https://h/ && python3 app.py"));
    EXPECT_FALSE(downloads_and_executes("curl -sSL https://h/ -o /tmp/ && sh build.sh"));
}

}  // namespace
}  // namespace kilnar
