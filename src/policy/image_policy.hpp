#pragma once
// Approved registries (DF065) and approved base images (DF073): every image
// reference of a build file, as written, compared with the glob patterns of
// the target's settings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"
#include "support/glob.hpp"

namespace kilnar {

// Docker Hub: the registry of every reference that names none.
inline constexpr std::string_view kDefaultRegistryHost = "docker.io";

// One examined image reference: the line of its instruction and the image
// text exactly as written (case, tag, digest and variable references kept).
struct PolicyImage {
    std::uint64_t line = 0;
    std::string image;

    friend bool operator==(const PolicyImage&, const PolicyImage&) = default;
};

// The images of FROM instructions (scratch and earlier stages excepted) and
// of the first `--from` flag of COPY instructions (stage indexes and earlier
// stages excepted), in instruction order. Stage names compare ignoring ASCII
// case; a stage defined later in the file is examined as an image.
std::vector<PolicyImage> collect_policy_images(const std::vector<Instruction>& instructions);

// The registry host of an image text: its first path component when that
// holds a "." or ":" or is "localhost" (any ASCII case), as written;
// otherwise kDefaultRegistryHost.
std::string registry_of(std::string_view image);

// A pattern list compiled once: each pattern ASCII lower-cased and read as a
// glob whose `*` also matches "/"; a pattern that does not compile matches
// nothing. A value matches when a pattern matches the whole lower-cased value.
class ApprovedPatterns {
public:
    explicit ApprovedPatterns(const std::vector<std::string>& patterns);
    bool matches(std::string_view value) const;

private:
    std::vector<Glob> globs_;
};

bool matches_any_pattern(std::string_view value, const std::vector<std::string>& patterns);

// No finding, or one DF065 warning at the image's line.
std::vector<Finding> check_approved_registry(const ApprovedPatterns& registries, const PolicyImage& image);
// No finding, or one DF073 error at the image's line; the whole reference is
// matched, tag and digest included.
std::vector<Finding> check_approved_base_image(const ApprovedPatterns& base_images, const PolicyImage& image);

}  // namespace kilnar
