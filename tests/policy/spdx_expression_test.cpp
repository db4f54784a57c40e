/*
 * Tests is_valid_spdx_expression and the identifier lookups behind it. Names must match exactly,
 * including letter case: licences and exceptions must be found by is_spdx_license_id and
 * is_spdx_exception_id, and AND, OR and WITH must be upper case. WITH may follow only a single
 * licence, not a parenthesised group. LicenseRef- and DocumentRef-…:LicenseRef- names take the
 * place of listed licences but cannot carry '+'.
 */
#include "policy/spdx_expression.hpp"

#include <gtest/gtest.h>

#include "policy/spdx_identifiers.hpp"

namespace kilnar {
namespace {

struct Case {
    const char* text;
    bool valid;
};

TEST(SpdxExpression, AcceptsTheStrictGrammarOnly) {
    // A single trailing '+' is accepted after a listed licence. Blanks around the whole expression
    // are allowed, but only ASCII blanks separate tokens. Parentheses must balance and enclose an
    // expression.
    const Case cases[] = {
        {"MIT", true},
        {"Apache-2.0", true},
        {"GPL-2.0", true},  // deprecated, still on the list
        {"GPL-2.0-or-later", true},
        {"GPL-2.0+", true},
        {"MIT OR Apache-2.0", true},
        {"MIT AND BSD-3-Clause", true},
        {"GPL-2.0-only WITH Classpath-exception-2.0", true},
        {"(MIT OR Apache-2.0) AND BSD-2-Clause", true},
        {"((MIT))", true},
        {"(MIT)AND(Apache-2.0)", true},  // parentheses need no blanks
        {"MIT OR Apache-2.0 AND GPL-3.0-only WITH GCC-exception-3.1", true},
        {"  MIT\t", true},
        {"LicenseRef-my-licence.1", true},
        {"DocumentRef-spdx-tool-1.2:LicenseRef-MIT-Style-2", true},
        {"LicenseRef-x WITH Classpath-exception-2.0", true},
        // Wrong case: operators and identifiers are exact.
        {"MIT or Apache-2.0", false},
        {"MIT And Apache-2.0", false},
        {"GPL-2.0-only with Classpath-exception-2.0", false},
        {"mit", false},
        {"apache-2.0", false},
        {"GPL-2.0-only WITH classpath-exception-2.0", false},
        {"licenseref-x", false},
        // Not expressions.
        {"", false},
        {"   ", false},
        {"MIT/Apache-2.0", false},
        {"MIT /Apache-2.0", false},
        {"NotALicence", false},
        {"MIT OR", false},
        {"OR MIT", false},
        {"MIT Apache-2.0", false},
        {"MIT AND AND Apache-2.0", false},
        {"(MIT", false},
        {"MIT)", false},
        {"()", false},
        {"(MIT OR Apache-2.0) WITH Classpath-exception-2.0", false},  // WITH follows a licence only
        {"MIT WITH", false},
        {"MIT WITH MIT", false},
        {"Classpath-exception-2.0", false},
        {"MIT WITH Classpath-exception-2.0 WITH Classpath-exception-2.0", false},
        {"LicenseRef-", false},
        {"LicenseRef-a_b", false},
        {"LicenseRef-x+", false},
        {"DocumentRef-:LicenseRef-x", false},
        {"DocumentRef-a:MIT", false},
        {"MIT++", false},
        {"+", false},
        {"MIT\xc2\xa0OR Apache-2.0", false},  // a no-break space is no separator
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_spdx_expression(c.text), c.valid) << '"' << c.text << '"';
}

TEST(SpdxExpression, DeepNestingNeedsNoRecursion) {
    // Wraps MIT in a million opening and a million closing parentheses, so depth must be handled
    // without one stack frame per level; one extra ')' must still make the expression fail.
    const std::size_t depth = 1'000'000;
    const std::string nested = std::string(depth, '(') + "MIT" + std::string(depth, ')');
    EXPECT_TRUE(is_valid_spdx_expression(nested));
    EXPECT_FALSE(is_valid_spdx_expression(nested + ")"));
}

TEST(SpdxIdentifiers, ComeFromTheLicenceAndExceptionLists) {
    // Licence and exception identifiers form separate sets: an exception is not a licence and a
    // licence is not an exception, while deprecated identifiers such as AGPL-3.0 still count as
    // licences.
    EXPECT_TRUE(is_spdx_license_id("0BSD"));
    EXPECT_TRUE(is_spdx_license_id("Zlib"));
    EXPECT_TRUE(is_spdx_license_id("AGPL-3.0"));  // deprecated list
    EXPECT_FALSE(is_spdx_license_id("Classpath-exception-2.0"));
    EXPECT_TRUE(is_spdx_exception_id("Classpath-exception-2.0"));
    EXPECT_TRUE(is_spdx_exception_id("389-exception"));
    EXPECT_FALSE(is_spdx_exception_id("MIT"));
    EXPECT_FALSE(is_spdx_license_id(""));
}

}  // namespace
}  // namespace kilnar
