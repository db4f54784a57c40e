#include "rules/analysis/builder_rejections.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/corpus.hpp"
#include "parser/parser.hpp"

namespace kilnar {
namespace {

std::vector<BuilderRejection> rejections_of(std::string_view text) {
    return builder_rejections(parse_dockerfile_instructions(text));
}

// What cannot be judged before the build is accepted: each of these would be
// refused (or could be) with other values.
TEST(BuilderRejections, AcceptsWhatOnlyTheBuildKnows) {
    const std::string_view texts[] = {
        "FROM a\nCOPY --link=$LINK a b\n",       // a variable in a value
        "FROM a AS $NAME\n",                     // or in a stage name
        "FROM a\nEXPOSE $PORT ${A}:80 80/$P\n",  // or in a port
        "FROM a\nVOLUME $EMPTY\n",
        "FROM a\nONBUILD COPY --bogus onlyone\n",  // judged in the build that runs it
        "FROM a\nARG --bogus x\n",                 // flags dropped unread
        "FROM a\nSHELL --bogus [\"sh\"]\n",
        "FROM a\nSTOPSIGNAL --bogus 9\n",
        "FROM a\nFROBNICATE --bogus\n",        // an unknown instruction: the parser's
        "FROM a\nCOPY [\"a\"\n",               // broken JSON: the parser's
        "FROM a\nCOPY \"--bogus\" a b\n",      // a quoted flag is an argument to the builder
        "FROM a\nEXPOSE \"80 81\"\n",          // split again after expansion
        "FROM a\nHEALTHCHECK --bogus NONE\n",  // NONE reads no flags
    };
    for (const std::string_view text : texts) EXPECT_TRUE(rejections_of(text).empty()) << text;
}

TEST(BuilderRejections, HostMappingsWarnWithoutStopping) {
    const std::vector<BuilderRejection> found = rejections_of("FROM a\nEXPOSE 1:80 2:81/x 3:82\n");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_FALSE(found[0].refused);
    EXPECT_FALSE(found[1].refused);
    EXPECT_TRUE(found[2].refused);
    EXPECT_EQ(found[2].message, "invalid EXPOSE protocol 'x' \u2014 use tcp, udp or sctp");
}

// The real Dockerfiles all build: not one refusal, nor a warning. The
// templates they are generated from are no Dockerfiles to the builder.
TEST(BuilderRejections, NoneOnTheCorpus) {
    const std::filesystem::path directory = testing::corpus_directory();
    if (!std::filesystem::is_directory(directory)) GTEST_SKIP() << "no corpus at " << directory;
    for (const std::filesystem::path& path : testing::corpus_files()) {
        if (path.filename() == "LICENSE" || path.extension() == ".template") continue;
        for (const BuilderRejection& rejection : rejections_of(testing::read_file(path))) {
            ADD_FAILURE() << path << ":" << rejection.span.start_line << ": " << rejection.message;
        }
    }
}

}  // namespace
}  // namespace kilnar
