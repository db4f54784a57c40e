#include "rules/catalogue.hpp"

#include "rules/checks.hpp"

namespace kilnar {

namespace {

// The catalogue order is the run order and the listing order.
constexpr Rule kCatalogue[] = {
    {"DF001", "Use specific base image tags instead of 'latest'", check_df001, Severity::Warning},
    {"DF002", "Do not run as root", check_df002, Severity::Error},
    {"DF011", "Use multi-stage builds to reduce image size", check_df011, Severity::Info},
    {"DF013", "Avoid hardcoded credentials in RUN commands", check_df013, Severity::Error},
    {"DF014", "Avoid hardcoding passwords or tokens in ARG/ENV", check_df014, Severity::Error},
    {"DF020", "Set explicit non-root USER", check_df020, Severity::Info},
    {"DF003", "Combine RUN commands to reduce layers", check_df003, Severity::Info},
    {"DF004", "Clean apt/apk cache before it reaches the final image", check_df004, Severity::Warning},
    {"DF005", "Pin package versions for reproducibility", check_df005, Severity::Info},
    {"DF006", "Avoid ADD for local files; prefer COPY", check_df006, Severity::Warning},
    {"DF007", "Do not copy the entire build context (COPY . .)", check_df007, Severity::Warning},
    {"DF008", "Use WORKDIR instead of inline cd commands", check_df008, Severity::Info},
    {"DF009", "Use absolute paths in WORKDIR", check_df009, Severity::Warning},
    {"DF010", "Avoid using sudo inside containers", check_df010, Severity::Warning},
    {"DF012", "Set HEALTHCHECK for long-running services", check_df012, Severity::Info},
    {"DF017", "Use ENTRYPOINT with CMD for flexible images", no_findings, Severity::Warning},
    {"DF018", "Avoid using shell form for ENTRYPOINT", check_df018, Severity::Warning},
    {"DF019", "Do not use deprecated MAINTAINER; use LABEL instead", check_df019, Severity::Warning},
    {"DF022", "Specify EXPOSE for documented ports", check_df022, Severity::Info},
    {"DF023", "Name intermediate stages instead of relying on numeric indexes", check_df023, Severity::Info},
    {"DF024", "Avoid using :latest in FROM even with aliases", no_findings, Severity::Warning},
    {"DF025", "Use JSON array syntax for CMD/ENTRYPOINT", check_df025, Severity::Warning},
    {"DF026", "Avoid broad local COPY to the filesystem root", check_df026, Severity::Warning},
    {"DF030", "Avoid using pip without --no-cache-dir", check_df030, Severity::Info},
    {"DF031", "Avoid npm install without ci/--production for prod images", check_df031, Severity::Info},
    {"DF032", "Set PYTHONDONTWRITEBYTECODE and PYTHONUNBUFFERED for Python images", check_df032, Severity::Info},
    {"DF033", "Use an effective .dockerignore for each build context", no_findings, Severity::Info},
    {"DF034", "Avoid persistent world-writable chmod modes", check_df034, Severity::Error},
    {"DF035", "Avoid using curl without --fail flags", check_df035, Severity::Info},
    {"DF036", "Avoid Dockerfile with no CMD or ENTRYPOINT", check_df036, Severity::Info},
    {"DF015", "Avoid using apt-get without -y flag", check_df015, Severity::Error},
    {"DF016", "Use --no-install-recommends with apt-get", check_df016, Severity::Info},
    {"DF021", "Avoid executing unverified remote scripts", check_df021, Severity::Error},
    {"DF027", "Do not use yum without -y flag", check_df027, Severity::Error},
    {"DF028", "Cache-bust apt-get update", check_df028, Severity::Warning},
    {"DF029", "Avoid apk add without --no-cache", check_df029, Severity::Warning},
    {"DF037", "Dockerfile must begin with FROM, ARG, or a comment", check_df037, Severity::Error},
    {"DF038", "Multiple CMD instructions — only the last one takes effect", check_df038, Severity::Warning},
    {"DF039", "Multiple ENTRYPOINT instructions — only the last one takes effect", check_df039, Severity::Error},
    {"DF040", "EXPOSE port must be in valid range 0-65535", check_df040, Severity::Error},
    {"DF041", "Multiple HEALTHCHECK instructions — only the last one applies", check_df041, Severity::Error},
    {"DF042", "FROM stage aliases must be unique", check_df042, Severity::Error},
    {"DF043", "zypper install without non-interactive flag", check_df043, Severity::Warning},
    {"DF044", "Avoid zypper dist-upgrade in Dockerfiles", check_df044, Severity::Warning},
    {"DF045", "Run zypper clean after zypper install", check_df045, Severity::Info},
    {"DF046", "Run dnf clean all after dnf install", check_df046, Severity::Warning},
    {"DF047", "Run yum clean all after yum install", check_df047, Severity::Warning},
    {"DF048", "COPY with multiple sources requires destination to end with /", check_df048, Severity::Error},
    {"DF049", "Review unresolved COPY --from references resembling stage aliases", check_df049, Severity::Info},
    {"DF050", "COPY --from cannot reference the current stage", check_df050, Severity::Error},
    {"DF051", "Pin versions in pip install", check_df051, Severity::Warning},
    {"DF052", "Pin versions in apk add", check_df052, Severity::Info},
    {"DF053", "Pin versions in gem install", check_df053, Severity::Warning},
    {"DF054", "Pin versions in go install with @version", check_df054, Severity::Warning},
    {"DF055", "Run yarn cache clean after yarn install", check_df055, Severity::Info},
    {"DF056", "Use wget --progress=dot:giga to avoid bloated build logs", check_df056, Severity::Info},
    {"DF057", "Set -o pipefail before RUN commands that use pipes", check_df057, Severity::Warning},
    {"DF058", "Use either wget or curl consistently, not both", check_df058, Severity::Info},
    {"DF059", "Use apt-get or apt-cache instead of apt in scripts", check_df059, Severity::Warning},
    {"DF060", "Avoid running pointless interactive commands inside containers", check_df060, Severity::Info},
    {"DF061", "Do not use --platform in FROM unless required", check_df061, Severity::Info},
    {"DF062", "ENV references may use inherited values", no_findings, Severity::Info},
    {"DF063", "COPY to relative destination requires WORKDIR to be set first", check_df063, Severity::Warning},
    {"DF064", "Use useradd -l with explicitly high UIDs", check_df064, Severity::Warning},
    {"DF065", "Enforce configured approved registries", no_findings, Severity::Warning},
    {"DF066", "Bash-specific syntax used without a SHELL instruction", check_df066, Severity::Warning},
    {"DF067", "Reserved: archive extraction policy is context-dependent", no_findings, Severity::Info},
    {"DF068", "FROM, ONBUILD, and MAINTAINER are forbidden as ONBUILD triggers", check_df068, Severity::Error},
    {"DF069", "Avoid apt-get upgrade / dist-upgrade — makes builds non-reproducible", check_df069, Severity::Warning},
    {"DF070", "Avoid broad COPY before package install — invalidates Docker layer cache", check_df070, Severity::Warning},
    {"DF071", "Dockerfile syntax must be valid", check_df071, Severity::Error},
    {"DF072", "Suppression directives must satisfy policy", no_findings, Severity::Error},
    {"DF073", "Base images must satisfy the approved image policy", no_findings, Severity::Error},
    {"DF074", "Image labels must satisfy the configured schema", no_findings, Severity::Error},
    {"DF075", "Containerfile.in must be linted after Podman CPP preprocessing", no_findings, Severity::Info},
    {"DF076", "Use a consistent casing style for Dockerfile instructions", check_df076, Severity::Warning},
    {"DF077", "Do not COPY or ADD files excluded from the build context", no_findings, Severity::Error},
    {"DF078", "Use lowercase protocol names in EXPOSE", check_df078, Severity::Warning},
    {"DF079", "Match AS casing to FROM in multi-stage builds", check_df079, Severity::Warning},
    {"DF082", "Use key=value syntax for ENV and LABEL", check_df082, Severity::Info},
    {"DF083", "Do not set FROM --platform to the default target platform", check_df083, Severity::Warning},
    {"DF084", "Avoid reserved Dockerfile stage names", check_df084, Severity::Warning},
    {"DF085", "Use lowercase multi-stage build names", check_df085, Severity::Warning},
    {"DF086", "Declare ARG variables used by FROM before the first FROM", check_df086, Severity::Error},
    {"DF087", "Declare Dockerfile variables before using them", check_df087, Severity::Error},
};

static_assert(std::size(kCatalogue) == 85);

}  // namespace

std::span<const Rule> rule_catalogue() { return kCatalogue; }

std::vector<Finding> no_findings(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<const Instruction*> instructions_with_keyword(const std::vector<Instruction>& instructions,
                                                          std::string_view keyword) {
    std::vector<const Instruction*> matching;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == keyword) matching.push_back(&instruction);
    }
    return matching;
}

std::vector<std::optional<std::size_t>> stage_index_by_instruction(const std::vector<Instruction>& instructions) {
    std::vector<std::optional<std::size_t>> stages;
    stages.reserve(instructions.size());
    std::optional<std::size_t> current;
    std::size_t next = 0;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") current = next++;
        stages.push_back(current);
    }
    return stages;
}

}  // namespace kilnar
