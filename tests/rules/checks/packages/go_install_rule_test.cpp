// DF054: go install and go get without a pinned version.
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::ExpectedFinding;
using testing_util::TextFindingCase;
using testing_util::location_in;

// kMessage is the short message of every DF054 finding expected in this file; kGribe is the
// explanation text that expect_finding_table checks alongside it.
constexpr std::string_view kMessage = "go install without @version \u2014 use go install package@version";
constexpr std::string_view kGribe =
    "This external Go package is not governed by the current module. Add an explicit @version for reproducibility.";

// Returns a builder that takes the rendered Dockerfile text and yields the one expected finding.
// It finds the given occurrence of the needle, counting from 0, and covers the two columns of "go"
// on that line. If "go install" starts at column 5, the finding spans columns 5 to 7.
auto go_at(std::string needle = "go", std::size_t occurrence = 0) {
    // needle and occurrence are captured by value, so the lambda stays valid after go_at returns
    // and the case table has been built.
    return [needle, occurrence](std::string_view text) {
        // Only the line and start column of the needle's location are used; its end is replaced by
        // column + 2.
        const testing_util::Location whole = location_in(text, needle, occurrence);
        // The finding covers only the "go" word where the needle begins.
        return std::vector<ExpectedFinding>{
            {{whole.line, whole.column, whole.line, whole.column + 2}, std::string(kMessage)}};
    };
}

// Every DF054 case shares the check, rule id, Warning severity and kGribe, so only the case table
// is passed in.
void expect_cases(const std::vector<TextFindingCase>& cases) {
    testing_util::expect_finding_table(check_df054, "DF054", Severity::Warning, kGribe, cases);
}

// A package in a directory of the build takes no version (the go tool
// rejects one), so only the remote packages beside it count.
TEST(CheckDf054, LocalPackagesTakeNoVersion) {
    // Each case is a name, the Dockerfile text built by dockerfile from its lines, and either
    // nullptr for no finding or a go_at builder. A remote package listed beside a local one is
    // reported, and so is @latest on a local path.
    expect_cases({
        {"relative directory", dockerfile({"FROM golang", "RUN go install ./cmd/app"}), nullptr},
        {"every package below", dockerfile({"FROM golang", "RUN go install -v ./..."}), nullptr},
        {"parent directory", dockerfile({"FROM golang", "RUN go install ../tools/gen"}), nullptr},
        {"absolute directory", dockerfile({"FROM golang", "RUN go install /src/cmd/app"}), nullptr},
        {"quoted directory", dockerfile({"FROM golang", "RUN go install \"./cmd/app\""}), nullptr},
        {"the current directory", dockerfile({"FROM golang", "RUN cd /src && go install ."}), nullptr},
        {"a remote package beside it still counts", dockerfile({"FROM golang", "RUN go install ./cmd/app x/tool"}),
         go_at("go install")},
        {"a remote package whose name holds a dot", dockerfile({"FROM golang", "RUN go install golang.org/x/lint"}),
         go_at("go install")},
        {"@latest on a local package is still reported", dockerfile({"FROM golang", "RUN go install ./cmd@latest"}),
         go_at("go install")},
    });
}

// The build context copied under GOPATH's src as package P: `go install P`
// and the packages below it build that copy.
TEST(CheckDf054, TheContextCopiedUnderGopathIsLocal) {
    // A package at or below the copied path counts as local, but github.com/a/bc does not match
    // github.com/a/b, so the match is on whole path segments. "COPY . ." under a WORKDIR inside
    // /go/src also counts. A stage started FROM the alias src inherits the copy made in that
    // stage.
    expect_cases({
        {"$GOPATH/src/P",
         dockerfile({"FROM golang:1.10", "COPY . $GOPATH/src/github.com/a/b", "RUN go install github.com/a/b/cmd/x"}),
         nullptr},
        {"${GOPATH}/src/P itself",
         dockerfile({"FROM golang:1.10", "COPY . ${GOPATH}/src/github.com/a/b/", "RUN go install github.com/a/b"}),
         nullptr},
        {"/go/src/P through the WORKDIR",
         dockerfile({"FROM golang:1.10", "WORKDIR /go/src/github.com/a/b", "COPY . .",
                     "RUN go install -v github.com/a/b/..."}),
         nullptr},
        {"through an earlier stage",
         dockerfile({"FROM golang:1.10 AS src", "ADD . /go/src/example.com/app", "FROM src",
                     "RUN go install example.com/app/cmd/server"}),
         nullptr},
        // Controls: another package, a name that only begins like P, and no copy.
        {"another package",
         dockerfile({"FROM golang:1.10", "COPY . /go/src/github.com/a/b", "RUN go install github.com/a/c"}),
         go_at("go install")},
        {"a longer name",
         dockerfile({"FROM golang:1.10", "COPY . /go/src/github.com/a/b", "RUN go install github.com/a/bc"}),
         go_at("go install")},
        {"not under GOPATH",
         dockerfile({"FROM golang:1.10", "COPY . /src/github.com/a/b", "RUN go install github.com/a/b"}),
         go_at("go install")},
    });
}

// An @version pins a package, but @latest and @LATEST do not, even with module files present. A
// module makes remote packages fine too. It can come from go.mod or go.sum copied by COPY or
// exec-form ADD, from "go mod" in the same or an earlier RUN, or from a stage inherited through an
// alias. A fresh FROM starts without one. Values of flags such as -ldflags are not packages, and
// "sudo go install" and a GOBIN=/path prefix give no finding. Several offending commands in one
// RUN still give a single finding.
TEST(CheckDf054, GoInstall) {
    expect_cases({
        {"no version", dockerfile({"FROM golang", "RUN go install tools/cmd/lint"}), go_at("go install")},
        {"pinned", dockerfile({"FROM golang", "RUN go install tools/cmd/lint@v1.2.3"}), nullptr},
        {"@latest", dockerfile({"FROM golang", "RUN go install tools/cmd/lint@latest"}), go_at("go install")},
        {"@LATEST even with a module",
         dockerfile({"FROM golang", "COPY go.mod go.sum ./", "RUN go install x/y@LATEST"}), go_at("go install")},
        {"module files make local packages fine",
         dockerfile({"FROM golang", "COPY go.mod go.sum ./", "RUN go install ./cmd/app"}), nullptr},
        {"module command in the same RUN", dockerfile({"FROM golang", "RUN go mod download && go install example/cmd"}),
         nullptr},
        {"module command in an earlier RUN",
         dockerfile({"FROM golang", "RUN go mod tidy", "RUN go install example/cmd"}), nullptr},
        {"ADD of go.sum in exec form",
         dockerfile({"FROM golang", "ADD [\"src/go.sum\", \"/w/\"]", "RUN go install example/cmd"}), nullptr},
        {"inherited through an alias",
         dockerfile({"FROM golang:1.22 AS deps", "COPY go.mod ./", "FROM deps", "RUN go install example/cmd"}),
         nullptr},
        {"an outside image starts without a module",
         dockerfile({"FROM golang:1.22 AS deps", "COPY go.mod ./", "FROM golang:1.22", "RUN go install example/cmd"}),
         go_at("go install")},
        {"a flag's value is no package", dockerfile({"FROM golang", "RUN go install -ldflags -s example/cmd@v1.0.0"}),
         nullptr},
        {"a flag without value", dockerfile({"FROM golang", "RUN go install -v example/cmd"}), go_at("go install")},
        {"go install tool", dockerfile({"FROM golang", "RUN go install tool"}), nullptr},
        {"assignments before the command", dockerfile({"FROM golang", "RUN CGO_ENABLED=0 GOOS=linux go install x/cmd"}),
         go_at("go install")},
        {"an assignment with a path is no assignment",
         dockerfile({"FROM golang", "RUN GOBIN=/usr/local/bin go install example/cmd"}), nullptr},
        {"after sudo", dockerfile({"FROM golang", "RUN sudo go install example/cmd"}), nullptr},
        {"second package without a version", dockerfile({"FROM golang", "RUN go install a/b@v1.0.0 c/d"}),
         go_at("go install")},
        {"one package at latest", dockerfile({"FROM golang", "RUN go install a/b@latest c/d@v1"}), go_at("go install")},
        {"quoted package", dockerfile({"FROM golang", "RUN go install \"a/b c\"@v1"}), nullptr},
        {"two offending commands, one finding", dockerfile({"FROM golang", "RUN go install a/b && go install c/d"}),
         go_at("go install")},
        {"one finding per RUN", dockerfile({"FROM golang", "RUN go install a/b", "RUN go install c/d"}),
         [](std::string_view text) {
             // Two separate RUN lines each get a finding, so this builder expects one finding for
             // each "go install" occurrence.
             std::vector<ExpectedFinding> expected;
             for (std::size_t i = 0; i < 2; ++i) {
                 const testing_util::Location at = location_in(text, "go install", i);
                 // Like go_at, the finding spans only the two columns of "go".
                 expected.push_back({{at.line, at.column, at.line, at.column + 2}, std::string(kMessage)});
             }
             return expected;
         }},
    });
}

// Unlike go install, "sudo go get" is reported. A copied go.sum, local patterns such as ./... and
// ".", and -u without a package give no finding.
TEST(CheckDf054, GoGet) {
    expect_cases({
        {"remote package", dockerfile({"FROM golang", "RUN go get lib/pkg"}), go_at("go get")},
        {"pinned", dockerfile({"FROM golang", "RUN go get lib/pkg@v1.4.0"}), nullptr},
        {"local packages", dockerfile({"FROM golang", "RUN go get ./... && go get -u ."}), nullptr},
        {"a module", dockerfile({"FROM golang", "COPY go.sum .", "RUN go get lib/pkg"}), nullptr},
        {"flags only", dockerfile({"FROM golang", "RUN go get -u"}), nullptr},
        {"go anywhere in the segment", dockerfile({"FROM golang", "RUN sudo go get lib/pkg"}), go_at("go get")},
        // A package word at the start of a continuation line is no command.
        {"a package named go on a continuation line",
         dockerfile({"FROM golang", "RUN apk add --no-cache \\", "      go \\", "      git \\",
                     " && GOPATH=/tmp/g go get example.com/tool"}),
         go_at("go get")},
    });
}

}  // namespace
}  // namespace kilnar
