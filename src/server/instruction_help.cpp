/*
 * Holds the built-in help for every Dockerfile instruction and its flags, as static tables, and
 * looks entries up by name. Each instruction refers to its flag table through a span. The flag
 * tables and the instruction table are constexpr arrays with static storage, so the spans and the
 * pointers the lookups return stay valid for the whole program. Both lookups scan linearly and
 * ignore ASCII case. Each returns the first entry that matches, or null when none does.
 */
#include "server/instruction_help.hpp"

#include <algorithm>
#include <array>

#include "support/text.hpp"

namespace kilnar {

namespace {

// FROM takes only this one flag. Its snippet's placeholder default is what completion fills in
// until the user types over it.
constexpr std::array kFromFlags = {
    FlagHelp{"platform", "platform=${1:linux/amd64}",
             "The platform of the base image to pull, such as linux/amd64, when the image has several."},
};

// The RUN flags, in the order completion offers them. Each snippet starts after the "--" that the
// user has typed.
constexpr std::array kRunFlags = {
    FlagHelp{"mount", "mount=type=${1:cache},target=${2:/root/.cache}",
             "Mounts a cache, secret, SSH agent, bind or tmpfs for this command only; nothing of it stays in the "
             "layer."},
    FlagHelp{"network", "network=${1:none}", "The network the command runs in: default, none or host."},
    FlagHelp{"security", "security=${1:sandbox}", "Runs the command sandboxed (the default) or insecure."},
};

// The COPY flags. Names repeated in kAddFlags ("chown", "chmod", "link", "exclude") are separate
// entries with their own text, because each instruction's lookup searches only its own table.
constexpr std::array kCopyFlags = {
    FlagHelp{"from", "from=${1:stage}",
             "Copies from a build stage, an image or a named context instead of the "
             "build context."},
    FlagHelp{"chown", "chown=${1:user}:${2:group}", "The owner of the copied files (they belong to root otherwise)."},
    FlagHelp{"chmod", "chmod=${1:644}", "The permissions of the copied files."},
    FlagHelp{"link", "link",
             "Copies into a layer of its own, independent of the layers below, so that it can be "
             "reused when they change."},
    FlagHelp{"parents", "parents", "Keeps the source paths' parent directories under the destination."},
    FlagHelp{"exclude", "exclude=${1:pattern}", "Leaves out the sources that match a pattern."},
};

// The ADD flags. "checksum" and "keep-git-dir" appear only here, so find_flag_help finds them
// under ADD and never under COPY.
constexpr std::array kAddFlags = {
    FlagHelp{"chown", "chown=${1:user}:${2:group}", "The owner of the added files (they belong to root otherwise)."},
    FlagHelp{"chmod", "chmod=${1:644}", "The permissions of the added files."},
    FlagHelp{"link", "link", "Adds into a layer of its own, independent of the layers below."},
    FlagHelp{"checksum", "checksum=${1:sha256:}", "The checksum a remote source must have."},
    FlagHelp{"keep-git-dir", "keep-git-dir", "Keeps the .git directory of a Git source."},
    FlagHelp{"exclude", "exclude=${1:pattern}", "Leaves out the sources that match a pattern."},
};

// The HEALTHCHECK flags. The durations in the snippets are placeholder defaults that completion
// offers; this code applies none of them.
constexpr std::array kHealthcheckFlags = {
    FlagHelp{"interval", "interval=${1:30s}", "Time between two checks (30s when not given)."},
    FlagHelp{"timeout", "timeout=${1:30s}", "How long one check may take before it counts as failed."},
    FlagHelp{"start-period", "start-period=${1:0s}", "Time the container gets to start before failures count."},
    FlagHelp{"start-interval", "start-interval=${1:5s}", "Time between checks during the start period."},
    FlagHelp{"retries", "retries=${1:3}", "Failed checks in a row before the container is unhealthy."},
};

// Kept in alphabetical order, as the header promises instruction_helps() returns them. An entry
// written as `{}` has an empty flag span, so find_flag_help returns null for any name under it.
constexpr std::array kInstructions = {
    InstructionHelp{"ADD", "ADD ${1:source} ${2:destination}",
                    "Adds files to the image: from the build context, a URL or a Git repository; local archives are "
                    "unpacked. COPY is the plainer choice for local files.",
                    kAddFlags},
    InstructionHelp{"ARG",
                    "ARG ${1:name}",
                    "Declares a build argument, set with --build-arg. Before the first FROM "
                    "it serves the FROM lines; a stage must declare it again to use it.",
                    {}},
    InstructionHelp{"CMD",
                    "CMD [\"${1:executable}\"]",
                    "The default command of a container, or the default arguments of the ENTRYPOINT. Only the last "
                    "CMD of the final stage counts.",
                    {}},
    InstructionHelp{"COPY", "COPY ${1:source} ${2:destination}",
                    "Copies files from the build context, or from a stage or image with --from, into the image.",
                    kCopyFlags},
    InstructionHelp{"ENTRYPOINT",
                    "ENTRYPOINT [\"${1:executable}\"]",
                    "The program a container runs; CMD and the run's arguments are passed to it.",
                    {}},
    InstructionHelp{"ENV",
                    "ENV ${1:name}=${2:value}",
                    "Sets environment variables for the rest of the stage, the stages built on it, and the "
                    "containers.",
                    {}},
    InstructionHelp{"EXPOSE", "EXPOSE ${1:port}", "Documents the ports the container listens on (it opens none).", {}},
    InstructionHelp{"FROM", "FROM ${1:image}:${2:tag}",
                    "Starts a build stage on a base image, or on an earlier stage; `AS name` names the stage.",
                    kFromFlags},
    InstructionHelp{"HEALTHCHECK", "HEALTHCHECK CMD ${1:command}",
                    "How to test that the container still works; `HEALTHCHECK NONE` turns off the base image's.",
                    kHealthcheckFlags},
    InstructionHelp{"LABEL", "LABEL ${1:key}=\"${2:value}\"", "Adds metadata to the image as key-value pairs.", {}},
    InstructionHelp{"MAINTAINER",
                    "MAINTAINER ${1:name}",
                    "Names the image's author; deprecated, a LABEL such as org.opencontainers.image.authors says it.",
                    {}},
    InstructionHelp{"ONBUILD",
                    "ONBUILD ${1:INSTRUCTION}",
                    "An instruction that runs later, when another build uses this image as its base.",
                    {}},
    InstructionHelp{"RUN", "RUN ${1:command}",
                    "Runs a command in a new layer: in a shell, or as given in the JSON "
                    "form.",
                    kRunFlags},
    InstructionHelp{"SHELL",
                    "SHELL [\"${1:/bin/sh}\", \"${2:-c}\"]",
                    "The shell that the shell form of the later RUN, CMD and ENTRYPOINT instructions uses.",
                    {}},
    InstructionHelp{"STOPSIGNAL", "STOPSIGNAL ${1:SIGTERM}", "The signal that asks the container to stop.", {}},
    InstructionHelp{
        "USER", "USER ${1:user}", "The user (and group) the later instructions and the container run as.", {}},
    InstructionHelp{"VOLUME",
                    "VOLUME ${1:/data}",
                    "Marks a path as a volume; what later steps write there is not kept in the image.",
                    {}},
    InstructionHelp{"WORKDIR",
                    "WORKDIR ${1:/app}",
                    "The working directory of the later instructions and the container; created when missing.",
                    {}},
};

}  // namespace

// Returns a view of the static table itself, so nothing is copied and the view never dangles.
std::span<const InstructionHelp> instruction_helps() { return kInstructions; }

// Returns null for any word that is not one of the table's keywords, for example an empty string.
const InstructionHelp* find_instruction_help(std::string_view keyword) {
    // Matching ignores case because the table's keywords are upper case and a Dockerfile may write
    // them in any case, so "from" finds the FROM entry.
    const auto it = std::find_if(kInstructions.begin(), kInstructions.end(),
                                 [&](const InstructionHelp& help) { return ascii_iequals(help.keyword, keyword); });
    // Returns the address inside the static array, which stays valid after the call.
    return it == kInstructions.end() ? nullptr : &*it;
}

// Searches only `instruction`'s own flags. `name` must come without the leading "--", the same way
// FlagHelp::name is stored.
const FlagHelp* find_flag_help(const InstructionHelp& instruction, std::string_view name) {
    // With an empty flag span, begin equals end and the search ends at once.
    const auto it = std::find_if(instruction.flags.begin(), instruction.flags.end(),
                                 [&](const FlagHelp& flag) { return ascii_iequals(flag.name, name); });
    // Null when the instruction has no flag by that name, for example "from" under ADD.
    return it == instruction.flags.end() ? nullptr : &*it;
}

}  // namespace kilnar
