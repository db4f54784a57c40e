/*
 * Tests the secret and permission rules DF013, DF014 and DF034 by running each check on small
 * Dockerfiles built from line lists. Each finding is compared, in order, with an expected needle:
 * a line number and the exact text that the finding's span must cover. Table tests go through
 * expect_needle_cases, which takes a RuleUnderTest (check, id, severity and gribe) and a message
 * shared by cases that list none of their own. Cases whose messages vary give them per case. The
 * DF034 tests also call run_check directly to check gribes that differ by instruction and one
 * exact multi-line location.
 */
#include <gtest/gtest.h>

#include <random>
#include <span>

#include "common/finding_cases.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"

namespace kilnar {
namespace {

using testing_util::At;
using testing_util::dockerfile;
using testing_util::expect_needle_cases;
using testing_util::Location;
using testing_util::location_of;
using testing_util::NeedleCase;
using testing_util::run_check;

// Cases cover SQL-style WITH PASSWORD literals and --pin or --so-pin flag values. Variable
// references, empty or blank quotes and near-miss spellings such as WITHPASSWORD or x--pin must
// yield nothing.
TEST(DF013, LiteralCredentialsInRun) {
    const NeedleCase cases[] = {
        {{"RUN psql -c \"CREATE USER app WITH PASSWORD 'hunter2'\""}, {{1, "hunter2"}}},
        {{"RUN mysql -e 'CREATE USER a with password \"s3cret\"'"}, {{1, "s3cret"}}},
        {{"RUN psql -c \"ALTER USER a WITH PASSWORD '$PW'\""}, {}},
        {{"RUN psql -c \"ALTER USER a WITH PASSWORD ''\""}, {}},
        {{"RUN psql -c \"ALTER USER a WITH PASSWORD '  '\""}, {}},
        {{"RUN psql -c \"ALTER USER a WITHPASSWORD 'x'\""}, {}},
        {{"RUN psql -c \"ALTER USER a WITH \t PassWord 'x'\""}, {{1, "x"}}},
        {{"RUN psql -c \"ALTER USER a WITH\u00a0PASSWORD 'x'\""}, {{1, "x"}}},       // white space outside ASCII
        {{"RUN psql -c \"ALTER USER a WITH PA\u017f\u017fWORD 'x'\""}, {{1, "x"}}},  // "s" matches U+017F caselessly
        {{"RUN psql -c \"ALTER USER a PASSWORD 'x' WITH\""}, {}},
        {{"RUN pkcs11-tool --pin 1234 --so-pin=5678"}, {{1, "1234"}, {1, "5678"}}},
        {{"RUN tool --pin '1234'"}, {{1, "'1234'"}}},  // a quoted value's span keeps its quotes
        {{"RUN tool --PIN=\"42\""}, {{1, "\"42\""}}},
        {{"RUN tool --pin \"$PIN\" --pin '${SO}'"}, {}},
        {{"RUN tool --pin \"\" --pin ''"}, {}},
        {{"RUN tool --pin-file /run/pin"}, {}},
        {{"RUN tool x--pin 1234"}, {}},
        {{"RUN tool --pin 12;34"}, {{1, "12"}}},
        {{"RUN tool \\", "  --pin 42"}, {{2, "42"}}},
        {{"RUN <<EOF", "tool --so-pin 42", "EOF"}, {{2, "42"}}},
        // Within one RUN every password finding precedes every --pin finding.
        {{"RUN tool --pin 1 && psql -c \"WITH PASSWORD 'x'\" && psql -c \"WITH PASSWORD 'y'\""},
         {{1, "x"}, {1, "y"}, {1, "1"}}},
        {{"ENV X=\"WITH PASSWORD 'x'\""}, {}},
    };
    // Every DF013 finding is expected to carry this one message, so none of the cases list their
    // own.
    expect_needle_cases({check_df013, "DF013", Severity::Error,
                         "This RUN command embeds a credential directly in an image layer. Use a build secret or "
                         "runtime injection instead."},
                        "Hardcoded credential detected in RUN command", cases);
}

// For KEY=value forms the finding spans the whole pair, while the space-separated ENV form spans
// only the value, as the first two cases show.
TEST(DF014, SecretLookingNamesWithLiteralValues) {
    // Builds the expected message, which names the key with its quotes removed: ENV "Api_Key"=k is
    // reported as Api_Key.
    const auto in = [](std::string_view key) { return "Hardcoded secret value detected in " + std::string(key); };
    const NeedleCase cases[] = {
        {{"ENV DB_PASSWORD=hunter2"}, {{1, "DB_PASSWORD=hunter2"}}, {in("DB_PASSWORD")}},
        {{"ENV DB_PASSWORD hunter2"}, {{1, "hunter2"}}, {in("DB_PASSWORD")}},
        {{"ARG GITHUB_TOKEN=ghp_x"}, {{1, "GITHUB_TOKEN=ghp_x"}}, {in("GITHUB_TOKEN")}},
        {{"ENV \"Api_Key\"=k"}, {{1, "\"Api_Key\"=k"}}, {in("Api_Key")}},
        {{"ENV A=1 MY_API_KEY=k SECRET=s"}, {{1, "MY_API_KEY=k"}, {1, "SECRET=s"}}, {in("MY_API_KEY"), in("SECRET")}},
        {{"ENV aws_access_key_id=AKIA HSM_PIN=1 SO_PIN=2 db-pass=p"},
         {{1, "aws_access_key_id=AKIA"}, {1, "HSM_PIN=1"}, {1, "SO_PIN=2"}, {1, "db-pass=p"}},
         {in("aws_access_key_id"), in("HSM_PIN"), in("SO_PIN"), in("db-pass")}},
        {{"ENV passwd=a apikey=b private.key=c ENCRYPTION_KEY=d"},
         {{1, "passwd=a"}, {1, "apikey=b"}, {1, "private.key=c"}, {1, "ENCRYPTION_KEY=d"}},
         {in("passwd"), in("apikey"), in("private.key"), in("ENCRYPTION_KEY")}},
        // Names that point to a secret, and words that only contain a secret word.
        {{"ENV PASSWORD_FILE=/run/p SECRET_NAME=s TOKEN_LABEL=t API_KEY_File=f"}, {}},
        {{"ENV PASSPHRASE=x DBPASSWORD=x TOKENS=x KEYS=x API=x PRIVATE=x"}, {}},
        // Values that are no literal.
        {{"ENV DB_PASSWORD=$PW API_TOKEN=${T:-x} SECRET=\"\" TOKEN='\"\"' PASSWORD=\" \""}, {}},
        {{"ARG DB_PASSWORD"}, {}},
        {{"ARG DB_PASSWORD="}, {}},
        // PostHog project keys are public.
        {{"ENV POSTHOG_TOKEN=phc_abc posthog_token=\"phc_def\""}, {}},
        {{"ENV POSTHOG_TOKEN=abc"}, {{1, "POSTHOG_TOKEN=abc"}}, {in("POSTHOG_TOKEN")}},
        {{"ENV POSTHOG_API_TOKEN=phc_abc"}, {{1, "POSTHOG_API_TOKEN=phc_abc"}}, {in("POSTHOG_API_TOKEN")}},
        {{"LABEL SECRET=s", "RUN SECRET=s make"}, {}},
    };
    // The shared message is empty because every case that expects findings gives its own per-key
    // messages.
    expect_needle_cases({check_df014, "DF014", Severity::Error,
                         "A hardcoded secret is preserved in source and image metadata. Use build secrets or runtime "
                         "injection instead."},
                        "", cases);
}

// Only the mode is the needle for both chmod and --chmod findings, and one command or flag list
// with several offending modes yields one finding for each.
TEST(DF034, WorldWritableModes) {
    // Messages differ by source: a RUN chmod is quoted as chmod MODE and a COPY flag as COPY
    // --chmod=MODE, and both end with an em dash.
    const auto run = [](std::string_view mode) {
        return "chmod " + std::string(mode) + " grants world-writable permissions \u2014 overly permissive";
    };
    const auto copy = [](std::string_view mode) {
        return "COPY --chmod=" + std::string(mode) + " grants world-writable permissions \u2014 overly permissive";
    };
    // Non-findings include the sticky-bit 1777, 7777, group-only or read/execute grants, 666,
    // capital O+W, chmod glued to other text, and --chmod on ADD or placed after a COPY source.
    const NeedleCase cases[] = {
        {{"RUN chmod 777 /app"}, {{1, "777"}}, {run("777")}},
        {{"RUN chmod -R 0777 /data"}, {{1, "0777"}}, {run("0777")}},
        {{"RUN chmod --recursive a+rwx /d"}, {{1, "a+rwx"}}, {run("a+rwx")}},
        {{"RUN chmod o+w f; chmod ugo+w g"}, {{1, "o+w"}, {1, "ugo+w"}}, {run("o+w"), run("ugo+w")}},
        {{"RUN chmod +x f && chmod a+Xxw g"}, {{1, "a+Xxw"}}, {run("a+Xxw")}},  // the "w" after other letters
        {{"RUN chmod 777 a && chmod o+w b"}, {{1, "777"}, {1, "o+w"}}, {run("777"), run("o+w")}},
        {{"RUN chmod 1777 /tmp && chmod 7777 x && chmod g+w f && chmod a+rx f && chmod 666 f"}, {}},
        {{"RUN chmod 777x f && chmod u+w f && chmod O+W f && xchmod 777 f"}, {}},
        {{"RUN mkdir /app && \\", "  chmod 777 /app"}, {{2, "777"}}, {run("777")}},
        {{"COPY --chmod=777 app /app"}, {{1, "777"}}, {copy("777")}},
        {{"COPY --chown=app --CHMOD=a+w app /app"}, {{1, "a+w"}}, {copy("a+w")}},
        {{"COPY --chmod=\"0777\" app /app"}, {{1, "0777"}}, {copy("0777")}},
        {{"COPY --chmod=755 app /app", "ADD --chmod=777 app /app", "COPY app --chmod=777 /app"}, {}},
        // Several flags of one COPY, across continuation lines, each at its own place.
        {{"COPY --chmod=777 --chmod=o+w \\", "  --chmod=a+w --chmod=0777 a /a"},
         {{1, "777"}, {1, "o+w"}, {2, "a+w"}, {2, "0777"}},
         {copy("777"), copy("o+w"), copy("a+w"), copy("0777")}},
        // RUN findings and COPY findings are ordered by position together.
        {{"FROM a", "COPY --chmod=777 a /a", "RUN chmod 777 /x", "COPY --chmod=o+w b /b"},
         {{2, "777"}, {3, "777"}, {4, "o+w"}},
         {copy("777"), run("777"), copy("o+w")}},
    };
    // The gribe is left empty here because COPY and chmod findings carry different gribes, which
    // are checked against the direct run below.
    expect_needle_cases({check_df034, "DF034", Severity::Error, {}}, "", cases);
    const auto findings = run_check(check_df034, dockerfile({"COPY --chmod=777 a /a", "RUN chmod 777 /x"}));
    // ASSERT rather than EXPECT, so that findings[0] and findings[1] below are never read out of
    // range.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].gribe,
              "COPY creates this path with world-writable permissions in the image. Use the minimum mode required "
              "by the runtime user.");
    EXPECT_EQ(findings[1].gribe,
              "chmod 777? Giving everyone read, write, and execute access is the filesystem equivalent of leaving "
              "your front door open with a sign that says 'free stuff inside'. Minimum permissions, please.");
}

// A comment line inside the flag hides its value from the flag text: the
// finding starts at the flag and never ends inside a character.
TEST(DF034, HiddenCopyValueEndsOnACharacterBoundary) {
    // The flag's value runs past a backslash and a comment line of two-byte é characters onto the
    // fourth line.
    const std::string text = dockerfile(
        {"FROM a", "COPY --chmod=o+wwwwwwwwwwwwwwwwwwwwwwwwwwwww\\", "# éééééé", "wwwwwwwwwwwwwwwwwww a b/"});
    const auto findings = run_check(check_df034, text);
    ASSERT_EQ(findings.size(), 1u) << text;
    // Columns count bytes from 1. "# " takes columns 1-2 and three é take 3-8, so column 9 starts
    // the fourth é, and column 10 would fall between its two bytes.
    EXPECT_EQ(location_of(findings[0]), (Location{2, 6, 3, 9})) << text;  // not 3:10, inside the fourth "é"
}

// Whether a chmod is exempt depends on what follows it on its own physical line. A mktemp -d
// variable must be assigned before the chmod and removed by rm -r or rm -rf naming it after the
// chmod. A continuation line, a plain mktemp, or an rm of another path breaks the exemption.
TEST(DF034, ScratchDirectoriesMadeByMktempAreExempt) {
    const NeedleCase rows[] = {
        {{"RUN D=$(mktemp -d) && chmod 777 \"$D\" && rm -rf \"$D\""}, {}},
        {{"RUN D=\"$(mktemp -d -t x.XXXX)\" && chmod 0777 ${D}/sub && rm -r ${D}"}, {}},
        {{"RUN D=$(mktemp -d) && chmod 777 \"$D\""}, {{1, "777"}}},                      // never removed
        {{"RUN chmod 777 \"$D\" && D=$(mktemp -d) && rm -rf $D"}, {{1, "777"}}},         // assigned after
        {{"RUN D=$(mktemp) && chmod 777 \"$D\" && rm -rf \"$D\""}, {{1, "777"}}},        // not a directory
        {{"RUN D=$(mktemp -d) && chmod 777 /x \\", "  $D && rm -rf $D"}, {{1, "777"}}},  // not on its line
        {{"RUN D=$(mktemp -d) && chmod 777 $D && rm -rf /tmp; echo $D"}, {{1, "777"}}},  // rm and $D split
        {{"RUN D=$(mktemp -d) && chmod 777 $D && rm -rf $DX"}, {{1, "777"}}},
        {{"RUN D=$(mktemp -d) && chmod 777 $DX && rm -rf $D"}, {}},           // $D need not end at a word boundary here
        {{"RUN D=$(mktemp -d) && rm -rf $D && chmod 777 $D"}, {{1, "777"}}},  // removed before, not after
        // The rest of the chmod's line counts, not only its own command.
        {{"RUN A=$(mktemp -d) B=$(mktemp -d) && chmod 777 $B && chmod 777 $A && rm -r $A"}, {}},
        {{"RUN A=$(mktemp -d) B=$(mktemp -d) && chmod 777 $B && \\", "  chmod 777 $A && rm -r $A"}, {{1, "777"}}},
    };
    // Rows that list needles but no messages all expect this chmod 777 message.
    expect_needle_cases({check_df034, "DF034", Severity::Error, {}},
                        "chmod 777 grants world-writable permissions \u2014 overly permissive", rows);
}

}  // namespace
}  // namespace kilnar
