// The download scan: pipelines into interpreters, downloader outputs, later
// executions of downloaded files and checksum checks.
#include "rules/analysis/download_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kilnar {
namespace {

// Ranges are byte offsets with an exclusive end. Turning each into its text lets the cases be
// written as strings.
std::vector<std::string> range_texts(std::string_view text) {
    std::vector<std::string> texts;
    for (const ByteRange& range : remote_script_pipeline_ranges(text)) {
        texts.emplace_back(text.substr(range.start, range.end - range.start));
    }
    return texts;
}

TEST(DownloaderNeedles, FindsEitherForwardAndKeepsWhetherTheTextHoldsOne) {
    // curl starts at byte 2, WGET at 9 and the curl inside scurl at 17. next(from) returns the
    // first needle starting at or after from, whatever its case, even inside a longer word, and
    // npos past the last one.
    DownloaderNeedles needles("x curl y WGET z scurl");
    EXPECT_TRUE(needles.any());
    EXPECT_EQ(needles.next(0), 2u);
    EXPECT_EQ(needles.next(3), 9u);
    EXPECT_EQ(needles.next(9), 9u);
    EXPECT_EQ(needles.next(10), 17u);  // the "curl" of "scurl"
    EXPECT_EQ(needles.next(18), std::string_view::npos);
    // Still true once every needle is passed.
    EXPECT_TRUE(needles.any());
    // any() reports whether the whole text holds a needle, not what is left after next. "libcur1
    // wgt" holds neither.
    EXPECT_FALSE(DownloaderNeedles("libcur1 wgt").any());
}

TEST(RemoteScriptPipelineRanges, PipesIntoInterpreters) {
    struct Case {
        std::string text;
        std::vector<std::string> ranges;
    };
    // A range runs from the downloader word to the interpreter word, leaving out the interpreter's
    // arguments. sudo -E and env with assignments stay inside. A versioned name, a path or
    // ${PYTHON} counts as the interpreter, a path before the downloader is cut off, and escaped
    // line breaks stay inside. A command substitution under sh -c yields just "$(curl", and
    // PowerShell yields the iex or Invoke-Expression word.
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
    // "$(curl" starts at byte 11 and the piped curl at byte 13. Sorting by start puts the
    // substitution first.
    EXPECT_EQ(range_texts(text), (std::vector<std::string>{"$(curl", "curl -fsSL https://h/a | sh"}));
}

// Each downloader word used to rescan the rest of its command: thousands of
// them before one pipe took minutes.
TEST(RemoteScriptPipelineRanges, ManyDownloaderWordsBeforeOnePipe) {
    // 100000 alternating words check that the results stay right at this size. Only the last
    // downloader word before the pipe starts the range, which gives "scurl | sh". Separators keep
    // the earlier words out of the final range.
    std::string words;
    for (int i = 0; i < 100000; ++i) words += i % 2 == 0 ? "curl " : "-o/x/scurl ";
    EXPECT_EQ(range_texts(words + "| tar x"), std::vector<std::string>{});
    EXPECT_EQ(range_texts(words + "| sh"), std::vector<std::string>{"scurl | sh"});
    EXPECT_EQ(range_texts("RUN a; " + words + ";" + words + "| x; curl u | bash"),
              std::vector<std::string>{"curl u | bash"});
}

// Only the path of each output is kept.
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
    // The path comes from an -o, -O, --output or --output-document value, a > redirect, or the
    // URL's last segment without query or fragment. "-o -", "-qO-" and the bundled -fsSLo give
    // just x.sh, and curl -O gives the whole URL. A URL ending in "/" gives an empty path, and an
    // escaped line break before -o gives no output.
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
    // start and end mark the downloader word, path included, not the URL or the output.
    const std::string text = "RUN set -e; /usr/bin/wget -O x https://h/x";
    const std::vector<DownloadOutput> outputs = downloader_outputs(text);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(text.substr(outputs[0].start, outputs[0].end - outputs[0].start), "/usr/bin/wget");
}

TEST(DownloadFileName, StripsQuotesAndDirectories) {
    EXPECT_EQ(download_file_name("'/tmp/x.sh'"), "x.sh");
    EXPECT_EQ(download_file_name("C:\\tools\\x.ps1"), "x.ps1");
    EXPECT_EQ(download_file_name("x.sh"), "x.sh");
    EXPECT_EQ(download_file_name("https://h/"), "");
    EXPECT_EQ(download_file_name("\"\""), "");
}

// Returns the text from the matched offset on, so each case shows where the execution was found.
std::optional<std::string> executed_from(std::string_view text, std::string_view path) {
    const auto offset = downloaded_script_executed(text, path);
    if (!offset) return std::nullopt;
    return std::string(text.substr(*offset));
}

TEST(DownloadedScriptExecuted, InterpreterAndDirectRuns) {
    const std::string text = "curl -o /tmp/i.sh URL && sh /tmp/i.sh";
    // The offset is that of the separator character just before the runner, here the second & of
    // &&.
    EXPECT_EQ(downloaded_script_executed(text, "/tmp/i.sh"), text.find("& sh"));
    EXPECT_EQ(executed_from("curl -o i.sh URL && ./i.sh", "i.sh"), "& ./i.sh");
    // Neither a bare i.sh after chmod nor source counts. An interpreter or a ./ prefix before the
    // name does.
    EXPECT_EQ(executed_from("curl -o i.sh URL && chmod +x i.sh && i.sh", "i.sh"), std::nullopt);
    EXPECT_EQ(executed_from("curl -o i.sh URL && source i.sh", "i.sh"), std::nullopt);
    // File names only, and nothing is needed after the name.
    EXPECT_EQ(executed_from("x && sh /opt/i.sh", "/tmp/i.sh"), "& sh /opt/i.sh");
    EXPECT_EQ(executed_from("x && bash i.sh.orig", "/tmp/i.sh"), "& bash i.sh.orig");
    // Case is ignored, also for KELVIN SIGN.
    EXPECT_EQ(executed_from("x; SUDO -E Python3 I.SH", "i.sh"), "; SUDO -E Python3 I.SH");
    // U+212A KELVIN SIGN folds to k, so it matches k.sh.
    EXPECT_EQ(executed_from("x; sh \u212A.sh", "k.sh"), "; sh \u212A.sh");
    // A URL ending in the name is no execution; a later real one is.
    EXPECT_EQ(executed_from("curl -o /x.sh https://h/x.sh; \"/opt/x.sh\" run", "x.sh"), "; \"/opt/x.sh\" run");
    EXPECT_EQ(executed_from("RUN https://h/x.sh", "x.sh"), std::nullopt);
    EXPECT_EQ(executed_from("RUN curl -O https://h/x.sh\nRUN ./x.sh", "x.sh"), "RUN ./x.sh");
    // The `.` runner is none, and the direct run needs a command start before the path.
    EXPECT_EQ(executed_from("curl https://h/i.sh -o i.sh && . ./i.sh", "i.sh"), std::nullopt);
}

// An empty name never matches, whether it comes from a URL or path ending in "/" or from an empty
// quoted pair.
TEST(DownloadedScriptExecuted, EmptyFileNameMatchesNoExecution) {
    EXPECT_EQ(downloaded_script_executed("curl https://h/ && python3 app.py", ""), std::nullopt);
    EXPECT_EQ(downloaded_script_executed("curl -o /tmp/d/ https://h/ && sh x", "/tmp/d/"), std::nullopt);
    EXPECT_EQ(downloaded_script_executed("x && sh ''", "''"), std::nullopt);
}

TEST(DownloadedScriptExecuted, NamesOutsideAsciiAndWithBlanks) {
    // Case folding goes beyond ASCII (Ü against ü), and a blank inside a quoted path stays part of
    // the name.
    EXPECT_EQ(executed_from("x && bash /tmp/Ünï.sh", "ünï.sh"), "& bash /tmp/Ünï.sh");
    EXPECT_EQ(executed_from("x && bash \"/tmp/a b.sh\"", "/tmp/a b.sh"), "& bash \"/tmp/a b.sh\"");
}

TEST(HasChecksumVerification, NeedsTheFileNameAndACheckBeforeTheOffset) {
    // The check must come before the offset: placing the offset at sha256sum itself fails.
    // sha256sum without -c and an upper-case SHA256SUM both fail, yet shasum -a 256 naming the
    // file passes.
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
    // A pipe into an interpreter counts, and so does a saved script run later with no check in
    // between. An unpacked archive, a checked script or a download with an empty name does not.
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
