#pragma once
// Which instructions does the container builder refuse before it runs a
// single step, though the parser read them without complaint? A flag the
// instruction does not know, a flag without its value or given twice, too
// few or too many arguments, an invalid stage name, HEALTHCHECK type,
// duration or retry count, an invalid EXPOSE port or protocol, a blank
// ARG, ENV or LABEL name, an empty VOLUME, a here-document as a COPY or ADD
// destination. The builder stops at the first problem of an instruction,
// and so does this analysis; an IP address or host port in EXPOSE, which the
// builder only warns that it ignores, is reported without stopping it.
//
// What cannot be known before the build is accepted: a word or flag value
// holding a variable reference, ONBUILD triggers (judged in the build that
// runs them), the flags of ARG, SHELL and STOPSIGNAL (the builder drops them
// unread), unknown instructions, and an instruction without arguments or
// with invalid JSON (the parser reports those). Flags are matched by name
// as written, in its letter case, as the builder does.
//
// Typical use:
//   for (const BuilderRejection& rejection : builder_rejections(instructions))
//       report(rejection.span, rejection.message, rejection.refused);
#include <string>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

struct BuilderRejection {
    Span span;  // the offending flag or word, else the keyword
    std::string message;
    bool refused = true;  // false: the builder warns and goes on
};

std::vector<BuilderRejection> builder_rejections(const std::vector<Instruction>& instructions);

}  // namespace kilnar
