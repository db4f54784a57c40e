/*
 * Checks that DF090 reports a RUN whose ln relinks /bin/sh, whether it follows other commands,
 * goes through sudo or a full ln path, or stands in a heredoc or in exec form. It stays quiet when
 * /bin/sh is only the target a link points to, an echo argument or a cp source.
 */
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

const RuleUnderTest kDf090{check_df090, "DF090", Severity::Warning,
                           "Swapping /bin/sh under the whole image to get bash in your RUN lines: every script in the "
                           "image now runs under a shell it was not written for. SHELL exists for exactly this."};

TEST(DF090, LinkReplacingBinSh) {
    const ExpectedFinding replaced{line_only(2),
                                   "RUN replaces /bin/sh with ln; use SHELL to change the shell of the instructions"};
    // The first and fifth cases differ only in link direction: /bin/sh as the link's own path is
    // reported, as what it points to is not.
    const FindingCase cases[] = {
        {{"FROM debian", "RUN ln -sf /bin/bash /bin/sh"}, {replaced}},
        {{"FROM debian", "RUN apt-get update && ln -s -f bash '/bin/sh' && echo done"}, {replaced}},
        {{"FROM debian", "RUN sudo /bin/ln -sf /bin/dash /bin/sh"}, {replaced}},
        {{"FROM debian", "RUN <<EOF", "echo hi", "ln -sf /bin/bash /bin/sh", "EOF"}, {replaced}},
        // /bin/sh as the target of a link elsewhere, or not as a link at all.
        {{"FROM debian", "RUN ln -s /bin/sh /usr/local/bin/sh"}, {}},
        {{"FROM debian", "RUN echo ln -sf /bin/bash /bin/sh"}, {}},
        {{"FROM debian", "RUN cp /bin/bash /bin/sh.bak"}, {}},
        {{"FROM debian", "RUN [\"ln\", \"-sf\", \"/bin/bash\", \"/bin/sh\"]"}, {replaced}},
    };
    expect_finding_cases(kDf090, cases);
}

}  // namespace
}  // namespace kilnar
