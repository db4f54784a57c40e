/*
 * Builds the YAML texts that seed a message file: three named presets, chosen by message_preset,
 * and a reference catalogue written from a list of rule entries. Two presets put the guide
 * addresses into their help fields through fmt::format, so a literal brace in those texts would
 * have to be doubled; the friendly preset is a plain literal and has no help fields. An unknown
 * preset name comes back as an error value.
 */
#include "messages/message_presets.hpp"

#include <fmt/format.h>

#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kSecretsGuide = "https://wiki.example.com/security/container-secrets";
constexpr std::string_view kRuntimeGuide = "https://wiki.example.com/platform/container-runtime-baseline";

std::string default_preset() {
    // The single {} is filled with kSecretsGuide. The folded scalar >- joins the indented message
    // line into one string with no trailing line feed.
    return fmt::format(
        "# Optional terminal message overrides for kilnar.\n"
        "# Personal: kilnar messages init\n"
        "# Repository: kilnar messages init --project\n"
        "version: 1\n"
        "\n"
        "# modes: message (default), replace, append\n"
        "defaults:\n"
        "  mode: message\n"
        "\n"
        "rules:\n"
        "  DF013:\n"
        "    message: >-\n"
        "      Credentials in RUN commands persist in image layers and history. Use BuildKit secrets instead.\n"
        "    help: {}\n"
        "  DF021:\n"
        "    message: \"Piping curl to a shell is not an installation strategy.\"\n",
        kSecretsGuide);
}

std::string friendly_preset() {
    return "version: 1\n"
           "defaults:\n"
           "  mode: message\n"
           "rules:\n"
           "  DF013:\n"
           "    message: \"You put the password in the fossil record again.\"\n"
           "  DF021:\n"
           "    message: \"A download pipe is not a trust policy. Please verify it first.\"\n";
}

std::string onboarding_preset() {
    // The two placeholders are filled in order: the secrets guide goes to DF013 and the runtime
    // guide to DF020.
    return fmt::format(
        "version: 1\n"
        "defaults:\n"
        "  mode: message\n"
        "rules:\n"
        "  DF013:\n"
        "    message: \"Use BuildKit secrets for credentials. See the container security guide.\"\n"
        "    help: {}\n"
        "  DF020:\n"
        "    message: \"Production images must set a non-root USER. See the runtime baseline.\"\n"
        "    help: {}\n",
        kSecretsGuide, kRuntimeGuide);
}

}  // namespace

Result<std::string> message_preset(const std::optional<std::string>& name) {
    // Both an absent name and the explicit name "default" give the default preset. Matching is
    // exact, so "Friendly" falls through to the error.
    if (!name || *name == "default") return default_preset();
    if (*name == "friendly") return friendly_preset();
    if (*name == "onboarding") return onboarding_preset();
    return Error(fmt::format("Unknown message preset '{}'. Use friendly or onboarding.", *name));
}

std::string write_message_catalog(std::span<const CatalogEntry> rules) {
    std::string out = "version: 1\n\n# Reference catalog. Copy only the rules you want to override.\nrules:\n";
    for (const CatalogEntry& rule : rules) {
        // json_quoted turns each title into a double-quoted string, so quotes or colons in a title
        // stay inside its message value. With no entries, the text ends at the bare "rules:" key.
        out += fmt::format("  {}:\n    message: {}\n", rule.id, json_quoted(rule.title));
    }
    return out;
}

}  // namespace kilnar
