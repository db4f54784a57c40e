#pragma once
// Whether an instruction's arguments are in exec form (a JSON array of
// strings), and the P007 message where the form is wrong: an array that does
// not read as one, a SHELL without one. Only ADD, CMD, COPY, ENTRYPOINT,
// SHELL, VOLUME and RUN are read as arrays.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

struct ExecFormResult {
    ExecForm::Kind kind = ExecForm::Kind::Shell;
    std::vector<std::string> json;  // the array's strings when kind is Json
    // The P007 message, when one is raised.
    std::optional<std::string> diagnostic;
};

// Decides whether `arguments_without_flags` of an instruction with `keyword`
// is a JSON array, and reads it.
ExecFormResult read_exec_form(std::string_view keyword, std::string_view arguments_without_flags);

}  // namespace kilnar
