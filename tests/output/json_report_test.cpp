// The JSON report: exact bytes for one file, several files and none.
#include "output/json_report.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

// Every position piece is non-zero, so all four position keys appear in the report.
const Finding kWarning{"DF014", "Use WORKDIR", "cd is so 1970", 3, 1, 3, 20, Severity::Warning};

// The writer shows the fingerprints the report carries.
Sha256Digest fake_digest(std::uint8_t byte) {
    // Fills every byte with one value, so the printed fingerprint is that hex digit pair repeated.
    Sha256Digest digest{};
    digest.fill(byte);
    return digest;
}

TEST(JsonReport, OneFileIsABareObjectInDeclarationOrder) {
    const std::vector<Finding> findings{kWarning};
    const std::vector<Sha256Digest> fingerprints{fake_digest(0xaa)};
    // The 0xaa digest prints as 64 'a' characters after the prefix.
    const std::string fingerprint = "sha256:" + std::string(64, 'a');
    // A single view renders as a bare object rather than a one-element array.
    EXPECT_EQ(render_json_reports(std::vector<ReportView>{{"Dockerfile", findings, fingerprints}}),
              "{\n"
              "  \"file\": \"Dockerfile\",\n"
              "  \"total\": 1,\n"
              "  \"errors\": 0,\n"
              "  \"warnings\": 1,\n"
              "  \"infos\": 0,\n"
              "  \"findings\": [\n"
              "    {\n"
              "      \"rule\": \"DF014\",\n"
              "      \"fingerprint\": \"" +
                  fingerprint +
                  "\",\n"
                  "      \"severity\": \"WARN\",\n"
                  "      \"line\": 3,\n"
                  "      \"column\": 1,\n"
                  "      \"end_line\": 3,\n"
                  "      \"end_column\": 20,\n"
                  "      \"message\": \"Use WORKDIR\",\n"
                  "      \"gribe\": \"cd is so 1970\"\n"
                  "    }\n"
                  "  ]\n"
                  "}\n");
}

TEST(JsonReport, NoFilesSeveralFilesAndPartialPositions) {
    // No views gives an empty array.
    EXPECT_EQ(render_json_reports({}), "[]\n");
    const std::vector<Finding> none;
    // The line key is always written, even when it is 0. Column, end line and end column are left
    // out when they are zero, as both findings show.
    const std::vector<Finding> partial{
        {"DF072", "whole file", "", 0, 0, 0, 0, Severity::Error},
        {"DF033", "line and column", "g", 4, 3, 0, 0, Severity::Info},
    };
    const std::vector<Sha256Digest> fingerprints{fake_digest(0x11), fake_digest(0x22)};
    const std::string first_print = "sha256:" + std::string(64, '1');
    const std::string second_print = "sha256:" + std::string(64, '2');
    // The backslash in the path is escaped in the output. A view with no findings still writes its
    // counts and an empty findings array.
    const std::vector<ReportView> views{{"a\\Dockerfile", none, {}}, {"<stdin>", partial, fingerprints}};
    EXPECT_EQ(render_json_reports(views),
              "[\n"
              "  {\n"
              "    \"file\": \"a\\\\Dockerfile\",\n"
              "    \"total\": 0,\n"
              "    \"errors\": 0,\n"
              "    \"warnings\": 0,\n"
              "    \"infos\": 0,\n"
              "    \"findings\": []\n"
              "  },\n"
              "  {\n"
              "    \"file\": \"<stdin>\",\n"
              "    \"total\": 2,\n"
              "    \"errors\": 1,\n"
              "    \"warnings\": 0,\n"
              "    \"infos\": 1,\n"
              "    \"findings\": [\n"
              "      {\n"
              "        \"rule\": \"DF072\",\n"
              "        \"fingerprint\": \"" +
                  first_print +
                  "\",\n"
                  "        \"severity\": \"ERROR\",\n"
                  "        \"line\": 0,\n"
                  "        \"message\": \"whole file\",\n"
                  "        \"gribe\": \"\"\n"
                  "      },\n"
                  "      {\n"
                  "        \"rule\": \"DF033\",\n"
                  "        \"fingerprint\": \"" +
                  second_print +
                  "\",\n"
                  "        \"severity\": \"INFO\",\n"
                  "        \"line\": 4,\n"
                  "        \"column\": 3,\n"
                  "        \"message\": \"line and column\",\n"
                  "        \"gribe\": \"g\"\n"
                  "      }\n"
                  "    ]\n"
                  "  }\n"
                  "]\n");
}

// Each file's object is rendered as an element of the run's array; the only
// file's moves to the top level. Line feeds and blanks inside strings must
// survive the move.
TEST(JsonReport, OnlyPartMovesToTheTopLevelUnchanged) {
    // Line feeds followed by blanks sit in the message, gribe and path, so any re-indenting of the
    // part's text would show up in the comparison.
    const std::vector<Finding> findings{
        {"DF001", "two\n  lines", "\n  ", 1, 2, 0, 0, Severity::Info},
        kWarning,
    };
    const std::vector<Sha256Digest> fingerprints{fake_digest(0xaa), fake_digest(0xbb)};
    const ReportView view{"dir/\n  Dockerfile", findings, fingerprints};
    TextStore store;
    // The part is rendered through the store; a one-part list must render exactly as the view
    // rendered directly.
    const std::vector<JsonReportPart> parts{json_report_part(view, store)};
    EXPECT_EQ(render_json_parts(parts), render_json_report(view));
}

// Written to a stream, the parts go out from where the store keeps them: the
// bytes are those of the document rendered whole, for many files and for one.
TEST(JsonReport, PrintedDocumentIsTheRenderedDocument) {
    const std::vector<Finding> findings{kWarning, kWarning};
    const std::vector<Sha256Digest> fingerprints{fake_digest(0xaa), fake_digest(0xbb)};
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) names.push_back("d" + std::to_string(i) + "/Dockerfile");
    TextStore store;
    std::vector<JsonReportPart> parts;
    for (const std::string& name : names) parts.push_back(json_report_part({name, findings, fingerprints}, store));
    // The loop checks two forms: the array of all parts, and the bare object when only the first
    // part is printed.
    for (const std::size_t count : {parts.size(), std::size_t{1}}) {
        const std::span<const JsonReportPart> some = std::span(parts).first(count);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        print_json_parts(some, out);
        const std::string rendered = render_json_parts(some);
        std::rewind(out);
        // The buffer holds 64 bytes more than expected, so extra output would be read back and
        // fail the comparison instead of being cut off.
        std::string written(rendered.size() + 64, '\0');
        written.resize(std::fread(written.data(), 1, written.size(), out));
        std::fclose(out);
        EXPECT_EQ(written, rendered) << count;
    }
}

TEST(JsonReport, FileStaysAsGiven) {
    const std::vector<Finding> findings{kWarning};
    const std::vector<Sha256Digest> fingerprints{fake_digest(0xaa)};
    // The report object keeps the backslash in the file name as given; only the rendered text
    // escapes it.
    EXPECT_EQ(json_file_report({"sub\\Dockerfile", findings, fingerprints}).file, "sub\\Dockerfile");
}

TEST(JsonReport, EscapesOnlyWhatJsonRequires) {
    // The message mixes non-ASCII text, a quote, a backslash, a slash and C0 controls. The gribe
    // is a lone 0xff byte, which is not UTF-8.
    const std::vector<Finding> findings{{"DF001", "caf\u00e9 \U0001F433 \"q\" \\ / \b\f\n\r\t\x01\x1f",
                                         std::string("\xff"), 1, 0, 0, 0, Severity::Info}};
    const std::vector<Sha256Digest> fingerprints{fake_digest(0xaa)};
    const std::string text = render_json_report({"Dockerfile", findings, fingerprints});
    EXPECT_NE(text.find(R"("message": "café 🐳 \"q\" \\ / \b\f\n\r\t\u0001\u001f",)"), std::string::npos) << text;
    // Bytes that are not UTF-8 cannot be written in JSON: they become U+FFFD.
    EXPECT_NE(text.find("\"gribe\": \"\uFFFD\""), std::string::npos) << text;
}

}  // namespace
}  // namespace kilnar
