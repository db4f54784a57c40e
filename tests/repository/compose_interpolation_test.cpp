/*
 * Checks interpolate_compose_value, which expands $NAME and ${...} references from a variables map
 * and then a leading tilde from an optional home directory, returning nullopt for anything it
 * cannot resolve.
 */
#include "repository/compose_interpolation.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

// SET, EMPTY and UNSET exercise each modifier. ":-" replaces when unset or empty, "-" only when
// unset, and the "+" forms give the word when set. The "?" forms fail as nullopt where the "-"
// forms would replace. Unsupported forms, a stray "$" and an unclosed or empty brace also fail,
// while "$$" stands for "$".
TEST(ComposeInterpolation, EveryFormForSetEmptyAndUnsetVariables) {
    const ComposeVariables variables{{"SET", "value"}, {"EMPTY", ""}, {"APP_DIR", "services/web"}, {"_1", "one"}};
    struct Case {
        const char* text;
        std::optional<std::string> expected;  // none: cannot be resolved
    };
    const Case cases[] = {
        {"plain/path", "plain/path"},
        {"${SET}", "value"},
        {"${EMPTY}", ""},
        {"${UNSET}", std::nullopt},
        {"${SET:-word}", "value"},
        {"${EMPTY:-word}", "word"},
        {"${UNSET:-word}", "word"},
        {"${SET-word}", "value"},
        {"${EMPTY-word}", ""},
        {"${UNSET-word}", "word"},
        {"${SET:+word}", "word"},
        {"${EMPTY:+word}", ""},
        {"${UNSET:+word}", ""},
        {"${SET+word}", "word"},
        {"${EMPTY+word}", "word"},
        {"${UNSET+word}", ""},
        {"${SET:?err}", "value"},
        {"${EMPTY:?err}", std::nullopt},
        {"${UNSET:?err}", std::nullopt},
        {"${SET?err}", "value"},
        {"${EMPTY?err}", ""},
        {"${UNSET?err}", std::nullopt},
        {"${APP_DIR:-./app}/src", "services/web/src"},
        {"${UNSET:-${SET}}", "${SET}"},  // the word is literal and the first "}" ends the braces
        {"$SET/x", "value/x"},
        {"$_1$SET", "onevalue"},
        {"$UNSET", std::nullopt},
        {"$$HOME", "$HOME"},
        {"$$", "$"},
        {"cost$", std::nullopt},
        {"$-x", std::nullopt},
        {"${", std::nullopt},
        {"${SET", std::nullopt},
        {"${}", std::nullopt},
        {"${SET/x}", std::nullopt},
        {"${SET:=x}", std::nullopt},
        {"${SET:}", std::nullopt},
        {"é${SET}ü", "évalueü"},
    };
    for (const Case& c : cases) {
        // Without a home directory no tilde is expanded, which keeps these cases about variables
        // only.
        EXPECT_EQ(interpolate_compose_value(c.text, variables, std::nullopt), c.expected) << c.text;
    }
}

// Only a "~" that stands alone or is followed by "/" expands. A lone "~" becomes the home with a
// trailing slash. Named-user, mid-path and home-less tildes stay as written.
TEST(ComposeInterpolation, ALeadingTildeBecomesHome) {
    const ComposeVariables none;
    EXPECT_EQ(interpolate_compose_value("~/src/app", none, "/home/me"), "/home/me/src/app");
    EXPECT_EQ(interpolate_compose_value("~", none, "/home/me"), "/home/me/");
    EXPECT_EQ(interpolate_compose_value("~/src/app", none, std::nullopt), "~/src/app");
    EXPECT_EQ(interpolate_compose_value("~user/src", none, "/home/me"), "~user/src");
    EXPECT_EQ(interpolate_compose_value("a/~/b", none, "/home/me"), "a/~/b");
    // The tilde may come from a variable: expansion follows interpolation.
    EXPECT_EQ(interpolate_compose_value("${D:-~/x}", none, "/home/me"), "/home/me/x");
}

}  // namespace
}  // namespace kilnar
