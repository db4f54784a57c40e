// The rule help pages through the real binary: every example of every page
// linted as a user would (the bad one must give the rule's finding, the
// good one must not), and `kilnar rule` printing the pages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "common/kilnar_process.hpp"
#include "common/rule_help_blocks.hpp"
#include "common/temp_dir.hpp"
#include "rules/catalogue.hpp"
#include "rules/rule_help.hpp"
#include "support/process.hpp"

namespace kilnar {
namespace {

struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;
};

Outcome run_kilnar(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
    auto result = run_process(testing::kilnar_request(cwd, args, false));
    if (!result) {
        ADD_FAILURE() << "cannot run kilnar: " << result.error().message();
        return {};
    }
    EXPECT_EQ(result->signal, 0);
    return {result->exit_code, result->output, result->errors};
}

// The rules an example's run reported, from the JSON report of one file.
std::set<std::string> reported_rules(const Outcome& run, const std::string& what) {
    std::set<std::string> rules;
    const auto report = nlohmann::json::parse(run.output, nullptr, false);
    if (report.is_discarded() || !report.contains("findings")) {
        ADD_FAILURE() << what << ": no JSON report\n" << run.output << run.errors;
        return rules;
    }
    for (const auto& finding : report["findings"]) rules.insert(finding["rule"].get<std::string>());
    return rules;
}

// Lints one example of `id` in a fresh directory: its Dockerfile, the
// page's configuration and the extra files for this side ("bad" or "good").
std::set<std::string> lint_example(std::string_view id, const testing::PageParts& parts, const std::string& side) {
    testing::TempDir dir;
    const std::string dockerfile = parts.file_name.value_or("Dockerfile");
    std::vector<std::string> args = {"--no-fail", "--shellcheck", "off", "-f", "json", "--only", std::string(id)};
    for (const testing::FencedBlock& block : parts.blocks) {
        if (block.info == "dockerfile " + side) dir.write(dockerfile, block.content);
        if (block.info == "toml kilnar.toml") {
            dir.write("kilnar.toml", block.content);
            args.insert(args.end(), {"--config", "kilnar.toml"});
        }
        if (block.info.starts_with("text ")) {
            std::string file = block.info.substr(5);
            if (file.starts_with("bad:") || file.starts_with("good:")) {
                if (!file.starts_with(side + ":")) continue;
                file = file.substr(side.size() + 1);
            }
            dir.write(file, block.content);
        }
    }
    args.insert(args.end(), parts.options.begin(), parts.options.end());
    args.push_back(dockerfile);
    const std::string what = "docs/rules/" + std::string(id) + ".md, " + side + " example";
    const Outcome run = run_kilnar(dir.path(), args);
    EXPECT_EQ(run.status, 0) << what << "\n" << run.errors;
    return reported_rules(run, what);
}

// One test per rule, so that the test shards share the runs.
class RuleHelpExamples : public ::testing::TestWithParam<std::string_view> {};

TEST_P(RuleHelpExamples, BadExampleGivesTheRuleAndGoodOneDoesNot) {
    const std::string id(GetParam());
    const testing::PageParts parts = testing::page_parts(rule_help_page(id));
    EXPECT_TRUE(lint_example(id, parts, "bad").contains(id))
        << "docs/rules/" << id << ".md: the bad example gives no " << id << " finding";
    EXPECT_FALSE(lint_example(id, parts, "good").contains(id))
        << "docs/rules/" << id << ".md: the good example gives a " << id << " finding";
}

// The rules whose pages show examples: all but those that never report
// (the format test checks which).
std::vector<std::string_view> rules_with_examples() {
    std::vector<std::string_view> ids;
    for (const Rule& rule : rule_catalogue()) {
        const testing::PageParts parts = testing::page_parts(rule_help_page(rule.id));
        const bool examples = std::any_of(parts.blocks.begin(), parts.blocks.end(),
                                          [](const auto& block) { return block.info == "dockerfile bad"; });
        if (examples) ids.push_back(rule.id);
    }
    return ids;
}

INSTANTIATE_TEST_SUITE_P(EveryRule, RuleHelpExamples, ::testing::ValuesIn(rules_with_examples()),
                         [](const ::testing::TestParamInfo<std::string_view>& info) {
                             return std::string(info.param);
                         });

TEST(RuleCommand, PrintsThePagesAsReadersSeeThem) {
    testing::TempDir dir;
    const Outcome one = run_kilnar(dir.path(), {"rule", "df021"});
    EXPECT_EQ(one.status, 0) << one.errors;
    EXPECT_EQ(one.output, rule_help_text(rule_help_page("DF021")));
    EXPECT_EQ(one.errors, "");

    std::string all;
    for (const Rule& rule : rule_catalogue()) {
        if (!all.empty()) all += '\n';
        all += rule_help_text(rule_help_page(rule.id));
    }
    const Outcome every = run_kilnar(dir.path(), {"rule", "--all"});
    EXPECT_EQ(every.status, 0) << every.errors;
    EXPECT_EQ(every.output, all);
}

// The parse tests hold the wording; here the process's status and streams.
TEST(RuleCommand, UnknownRuleIsAUsageErrorNamingIt) {
    testing::TempDir dir;
    const Outcome run = run_kilnar(dir.path(), {"rule", "DF999"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("DF999"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace kilnar
