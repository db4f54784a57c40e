/*
 * Tests the image-policy helpers. registry_of picks the registry host out of an image reference.
 * matches_any_pattern does case-insensitive whole-value globbing. collect_policy_images gathers
 * the external images named by FROM and COPY --from. check_policy turns those images and the
 * labels into DF065, DF073 and DF074 findings, depending on which LintOptions are set and which
 * rules are skipped. Small helpers parse text straight into images and reduce findings to
 * comparable rule, line and message triples.
 */
#include "policy/image_policy.hpp"

#include <gtest/gtest.h>

#include "parser/parser.hpp"
#include "policy/policy_checks.hpp"

namespace kilnar {
namespace {

// Parses and collects in one call so each case can be written as plain Dockerfile text.
std::vector<PolicyImage> images_of(std::string_view text) {
    return collect_policy_images(parse_dockerfile_instructions(text));
}

// Compares findings on rule, line and message only; the stream operator lets gtest print a
// readable mismatch.
struct Summary {
    std::string rule;
    std::uint64_t line;
    std::string message;

    friend bool operator==(const Summary&, const Summary&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Summary& s) {
        return out << s.rule << "@" << s.line << " " << s.message;
    }
};

std::vector<Summary> summaries(const std::vector<Finding>& findings) {
    std::vector<Summary> out;
    for (const Finding& f : findings) {
        // Every policy finding is expected to leave the column at zero, so this helper checks that
        // for each finding it converts.
        EXPECT_EQ(f.column, 0u);  // post-processing completes the location
        out.push_back({f.rule.str(), f.line, f.message.str()});
    }
    return out;
}

TEST(RegistryOf, TakesTheFirstComponentOnlyWhenItNamesAHost) {
    // By these cases, the first component is taken only when more components follow and it is
    // localhost in any letter case or holds a dot or colon, kept as written. Variable references,
    // an empty first component and bare names fall back to docker.io.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"alpine:3.19", "docker.io"},
        {"library/alpine", "docker.io"},
        {"team/app:1.0", "docker.io"},
        {"app@sha256:0123", "docker.io"},
        {"myhost:5000/team/app@sha256:0123", "myhost:5000"},
        {"localhost/app", "localhost"},
        {"LocalHost:5000/app", "LocalHost:5000"},
        {"LOCALHOST/app", "LOCALHOST"},
        {"ghcr.io/org/app:1", "ghcr.io"},
        {"Registry.Example.com/app", "Registry.Example.com"},
        {"team/app@sha256:a/b.c", "docker.io"},  // the digest is cut off before the first "/"
        {"${BASE}", "docker.io"},
        {"${REGISTRY}/app", "docker.io"},
        {"", "docker.io"},
        {"/app", "docker.io"},  // an empty first component
    };
    for (const auto& [image, registry] : cases) EXPECT_EQ(registry_of(image), registry) << image;
}

TEST(MatchesAnyPattern, IgnoresAsciiCaseAndLetsStarCrossSlashes) {
    struct Case {
        std::string_view value;
        std::vector<std::string> patterns;
        bool matches;
    };
    const Case cases[] = {
        {"docker.io", {"docker.io"}, true},
        {"MyHost:5000", {"myhost:*"}, true},
        {"myhost:5000/team/app:1.0", {"myhost:5000/*"}, true},
        {"python:3.12-slim", {"python:3.12-*"}, true},
        {"python:3.12", {"python"}, false},   // the whole value must match
        {"ÉCOLE/app", {"école/app"}, false},  // only ASCII letters fold
        {"ghcr.io", {"[", "ghcr.io"}, true},  // a pattern that does not compile is skipped
        {"ghcr.io", {"["}, false},
        {"anything", {}, false},
        {"gcr.io", {"docker.io", "*.io"}, true},
        {"a/b/c", {"a/**/c"}, true},
        {"a/c", {"a/**/c"}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(matches_any_pattern(c.value, c.patterns), c.matches) << c.value;
}

TEST(CollectPolicyImages, SkipsScratchAndEarlierStages) {
    // Scratch is skipped in any case. FROM builder is dropped because it names the earlier stage
    // Builder, with alias matching ignoring case. Each PolicyImage pairs a line with the image
    // text.
    EXPECT_EQ(images_of("FROM scratch\nFROM SCRATCH\n"), std::vector<PolicyImage>{});
    EXPECT_EQ(images_of("FROM golang:1.22 AS Builder\nFROM builder\nFROM --platform=linux/amd64 node:20 AS build\n"),
              (std::vector<PolicyImage>{{1, "golang:1.22"}, {3, "node:20"}}));
    // A stage named later is examined as an image; its alias still counts afterwards.
    EXPECT_EQ(images_of("FROM later\nFROM alpine AS later\nFROM later\n"),
              (std::vector<PolicyImage>{{1, "later"}, {2, "alpine"}}));
    // A variable reference is kept as written, and a FROM with no argument adds nothing.
    EXPECT_EQ(images_of("FROM ${BASE}\nFROM\n"), (std::vector<PolicyImage>{{1, "${BASE}"}}));
}

TEST(CollectPolicyImages, TakesTheFirstFromFlagOfCopy) {
    const std::string text =
        "FROM alpine AS build\n"
        "COPY --from=0 a b\n"
        "COPY --from=+1 a b\n"
        "COPY --from=BUILD a b\n"
        "COPY --from=nginx:1.25 a b\n"
        "COPY --from=-1 a b\n"
        "COPY --FROM=redis --from=build a b\n"
        "COPY --from a b\n"
        "COPY --from= a b\n"
        "COPY --from=99999999999999999999 a b\n"
        "ADD --from=ignored a b\n";
    EXPECT_EQ(images_of(text),
              (std::vector<PolicyImage>{
                  {1, "alpine"}, {5, "nginx:1.25"}, {6, "-1"}, {7, "redis"}, {9, ""}, {10, "99999999999999999999"}}));
}

TEST(CheckPolicy, RegistriesThenBaseImagesThenLabelsEachOnlyWhenSetAndSelected) {
    const auto instructions = parse_dockerfile_instructions(
        "FROM alpine:3.19\nFROM ghcr.io/org/tool:1 AS tool\nCOPY --from=nginx:1.25 a b\nLABEL a=1\n");
    LintOptions options;
    // With default options no policy is configured, so no check runs.
    EXPECT_TRUE(check_policy(instructions, options).empty());

    // An empty list differs from an unset one: it approves nothing, so the implicit docker.io
    // registry of alpine and nginx fails too.
    options.approved_registries = std::vector<std::string>{};  // set but empty: approves nothing
    options.approved_base_images = std::vector<std::string>{"ALPINE:*", "ghcr.io/*"};
    options.strict_labels = true;
    // Expected order: all registry findings, then base images, then labels, each group in line
    // order.
    EXPECT_EQ(summaries(check_policy(instructions, options)),
              (std::vector<Summary>{
                  {"DF065", 1, "FROM registry 'docker.io' is not in approved-registries"},
                  {"DF065", 2, "FROM registry 'ghcr.io' is not in approved-registries"},
                  {"DF065", 3, "FROM registry 'docker.io' is not in approved-registries"},
                  {"DF073", 3, "External image 'nginx:1.25' is not approved"},
                  {"DF074", 4, "Image label 'a' is not allowed by the strict schema"},
              }));

    // GHCR.IO approves ghcr.io because registry matching ignores case.
    options.approved_registries = std::vector<std::string>{"docker.io", "GHCR.IO"};
    // Skip entries match rule IDs in any case, so df073 silences DF073.
    options.skip = {"df073", "DF074"};
    EXPECT_TRUE(check_policy(instructions, options).empty());
}

TEST(CheckPolicy, FindingsCarryTheirSeverityAndGribe) {
    LintOptions options;
    options.approved_registries = std::vector<std::string>{"ghcr.io"};
    // With an empty base-image list, alpine fails both checks: a registry Warning and a base-image
    // Error, in that order.
    options.approved_base_images = std::vector<std::string>{};
    const std::vector<Finding> findings = check_policy(parse_dockerfile_instructions("FROM alpine\n"), options);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].severity, Severity::Warning);
    EXPECT_EQ(findings[0].gribe,
              "The registry 'docker.io' is outside the approved supply chain. Add it only after review.");
    EXPECT_EQ(findings[1].severity, Severity::Error);
    EXPECT_EQ(findings[1].gribe,
              "That external image is not on the approved menu. Use a reviewed image or update the policy with a "
              "reason.");
}

}  // namespace
}  // namespace kilnar
