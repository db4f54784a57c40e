#pragma once
// Every catalogue check, grouped by the family file that defines it. Each
// takes the instruction list and the whole source text and returns new
// findings in the order it found them; the few that need what only the
// driver knows (the file's name, its build context) say so.
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"
#include "records/run_modes.hpp"

namespace kilnar {

// checks/structure_rules.cpp: which instructions a file has and in what order.
std::vector<Finding> check_df003(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df011(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df012(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df022(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df037(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df038(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df039(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df041(const std::vector<Instruction>& instructions, std::string_view source);

// checks/form_rules.cpp: how single instructions are written, EXPOSE ports and protocols, label keys.
std::vector<Finding> check_df018(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df019(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df025(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df040(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df068(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df076(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df078(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df082(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df088(const std::vector<Instruction>& instructions, std::string_view source);

// checks/syntax_rule.cpp: parser diagnostics as findings.
std::vector<Finding> check_df071(const std::vector<Instruction>& instructions, std::string_view source);
// The DF071 finding of a parser diagnostic: at the diagnostic's span, an
// error or a warning as the diagnostic is, with its message.
Finding parse_diagnostic_finding(const ParseDiagnostic& diagnostic);
// One such finding per diagnostic, in the same order.
std::vector<Finding> parse_diagnostic_findings(const std::vector<ParseDiagnostic>& diagnostics);
// The DF071 findings of what the builder refuses though the parser read it
// (an unknown flag, a missing argument, an invalid port, ...), in file order.
std::vector<Finding> builder_rejection_findings(const std::vector<Instruction>& instructions, std::string_view source);

// checks/base_image_rules.cpp: base image tags.
std::vector<Finding> check_df001(const std::vector<Instruction>& instructions, std::string_view source);

// checks/stage_naming_rules.cpp: stage aliases.
std::vector<Finding> check_df023(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df042(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df079(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df084(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df085(const std::vector<Instruction>& instructions, std::string_view source);

// checks/default_shell_rule.cpp: the default shell changed behind SHELL's back.
std::vector<Finding> check_df090(const std::vector<Instruction>& instructions, std::string_view source);

// checks/platform_rules.cpp: FROM --platform.
std::vector<Finding> check_df061(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df083(const std::vector<Instruction>& instructions, std::string_view source);

// checks/build_arg_rules.cpp: ARG and variable declarations.
std::vector<Finding> check_df086(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df087(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df091(const std::vector<Instruction>& instructions, std::string_view source);

// checks/stage_reference_rules.cpp: COPY --from references.
std::vector<Finding> check_df049(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df050(const std::vector<Instruction>& instructions, std::string_view source);

// checks/copy_rules.cpp: COPY and ADD sources.
std::vector<Finding> check_df006(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df007(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df026(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df048(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df089(const std::vector<Instruction>& instructions, std::string_view source);
// DF007's findings reworded for a build context whose ignore file keeps the
// usual bulky and secret paths out (the driver knows the context).
void use_protected_context_wording(std::vector<Finding>& findings);

// checks/user_rules.cpp: runtime user and privileges.
std::vector<Finding> check_df002(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df020(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df036(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df010(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df064(const std::vector<Instruction>& instructions, std::string_view source);

// checks/secret_rules.cpp: secrets and permissions.
std::vector<Finding> check_df013(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df014(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df034(const std::vector<Instruction>& instructions, std::string_view source);

// checks/workdir_python_rules.cpp: working directory and Python environment.
std::vector<Finding> check_df063(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df009(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df008(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df032(const std::vector<Instruction>& instructions, std::string_view source);

// checks/remote_script_rules.cpp: executing downloaded scripts.
std::vector<Finding> check_df021(const std::vector<Instruction>& instructions, std::string_view source);

// checks/downloader_rules.cpp: curl and wget options, container commands.
std::vector<Finding> check_df035(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df056(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df058(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df060(const std::vector<Instruction>& instructions, std::string_view source);

// checks/pipefail_rule.cpp: pipes without pipefail.
std::vector<Finding> check_df057(const std::vector<Instruction>& instructions, std::string_view source);

// checks/bash_syntax_rule.cpp: Bash-only syntax without SHELL.
std::vector<Finding> check_df066(const std::vector<Instruction>& instructions, std::string_view source);

// checks/containerfile_in_rule.cpp: a file that Podman preprocesses; the driver
// calls it with the target's name, since the instructions cannot tell.
std::vector<Finding> check_containerfile_in(std::string_view name, WorkflowEngine engine);

// checks/packages/go_install_rule.cpp: go install versions.
std::vector<Finding> check_df054(const std::vector<Instruction>& instructions, std::string_view source);

// checks/packages/apt_apk_cache_rules.cpp: apt and apk caches.
std::vector<Finding> check_df004(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df029(const std::vector<Instruction>& instructions, std::string_view source);

// checks/packages/apt_install_rules.cpp: non-interactive apt-get install.
std::vector<Finding> check_df015(const std::vector<Instruction>& instructions, std::string_view source);

// checks/packages/package_pinning_rules.cpp: OS package pinning.
std::vector<Finding> check_df005(const std::vector<Instruction>& instructions, std::string_view source);

// checks/packages/apt_recommends_rules.cpp: apt recommends and apk pinning.
std::vector<Finding> check_df016(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df052(const std::vector<Instruction>& instructions, std::string_view source);

// checks/packages/apt_command_rules.cpp: apt commands.
std::vector<Finding> check_df028(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df059(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df069(const std::vector<Instruction>& instructions, std::string_view source);

// checks/packages/dnf_yum_zypper_rules.cpp: dnf, yum and zypper.
std::vector<Finding> check_df027(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df043(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df044(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df045(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df046(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df047(const std::vector<Instruction>& instructions, std::string_view source);

// checks/packages/pip_cache_rules.cpp: pip and uv caches.
std::vector<Finding> check_df030(const std::vector<Instruction>& instructions, std::string_view source);

// checks/packages/npm_yarn_gem_rules.cpp: npm, yarn and gem.
std::vector<Finding> check_df031(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df055(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df053(const std::vector<Instruction>& instructions, std::string_view source);

// checks/packages/pip_pinning_rules.cpp: pip pinning and install order.
std::vector<Finding> check_df051(const std::vector<Instruction>& instructions, std::string_view source);
std::vector<Finding> check_df070(const std::vector<Instruction>& instructions, std::string_view source);

}  // namespace kilnar
