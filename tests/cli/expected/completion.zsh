#compdef kilnar

_kilnar() {
    local cur prev word cmd i positionals=0 after_positional=0 only_positionals=0
    cur="${words[CURRENT]}"
    prev="${words[CURRENT - 1]}"
    # "--option=value": complete the value after the "=".
    if [[ ${cur} == -*=* ]]; then
        prev="${cur%%=*}"
        cur="${cur#*=}"
        compset -P '*='
    fi
    cmd='kilnar'
    for (( i = 2; i < CURRENT; i++ )); do
        word="${words[i]}"
        if (( only_positionals )); then
            positionals=$((positionals + 1)); after_positional=1; continue
        fi
        case "${cmd}:${word}" in
            'kilnar:--config'|'kilnar:--messages'|'kilnar:--preset'|'kilnar:--category'|'kilnar:--skip-category'|'kilnar:-f'|'kilnar:--format'|'kilnar:-s'|'kilnar:--min-severity'|'kilnar:--fail-on'|'kilnar:--skip'|'kilnar:--only'|'kilnar:--stdin-filename'|'kilnar:--color'|'kilnar:--check-ignorefile'|'kilnar:--check-dockerignore'|'kilnar:--engine'|'kilnar:--exclude'|'kilnar:--shellcheck'|'kilnar:--cache-dir'|'kilnar:--baseline'|'kilnar__messages__init:--preset')
                i=$((i + 1))
                if [[ "${words[i]}" == "=" ]]; then i=$((i + 1)); fi
                after_positional=0; continue ;;
            'kilnar__init:--from-hadolint')
                if [[ "${words[i + 1]}" == "=" ]]; then i=$((i + 2))
                elif [[ "${words[i + 1]}" != -?* ]]; then i=$((i + 1)); fi
                after_positional=0; continue ;;
        esac
        case "${word}" in
            --) only_positionals=1; continue ;;
            -?*) after_positional=0; continue ;;
        esac
        if (( ! after_positional )); then
            case "${cmd}:${word}" in
                'kilnar:completion') cmd='kilnar__completion'; positionals=0; continue ;;
                'kilnar:init') cmd='kilnar__init'; positionals=0; continue ;;
                'kilnar:messages') cmd='kilnar__messages'; positionals=0; continue ;;
                'kilnar:rule') cmd='kilnar__rule'; positionals=0; continue ;;
                'kilnar:server') cmd='kilnar__server'; positionals=0; continue ;;
                'kilnar:help') cmd='kilnar__help'; positionals=0; continue ;;
                'kilnar__messages:init') cmd='kilnar__messages__init'; positionals=0; continue ;;
                'kilnar__messages:show') cmd='kilnar__messages__show'; positionals=0; continue ;;
                'kilnar__messages:dump') cmd='kilnar__messages__dump'; positionals=0; continue ;;
                'kilnar__messages:validate') cmd='kilnar__messages__validate'; positionals=0; continue ;;
                'kilnar__messages:help') cmd='kilnar__messages__help'; positionals=0; continue ;;
                'kilnar__messages__help:init') cmd='kilnar__messages__help__init'; positionals=0; continue ;;
                'kilnar__messages__help:show') cmd='kilnar__messages__help__show'; positionals=0; continue ;;
                'kilnar__messages__help:dump') cmd='kilnar__messages__help__dump'; positionals=0; continue ;;
                'kilnar__messages__help:validate') cmd='kilnar__messages__help__validate'; positionals=0; continue ;;
                'kilnar__help:completion') cmd='kilnar__help__completion'; positionals=0; continue ;;
                'kilnar__help:init') cmd='kilnar__help__init'; positionals=0; continue ;;
                'kilnar__help:messages') cmd='kilnar__help__messages'; positionals=0; continue ;;
                'kilnar__help:rule') cmd='kilnar__help__rule'; positionals=0; continue ;;
                'kilnar__help:server') cmd='kilnar__help__server'; positionals=0; continue ;;
                'kilnar__help__messages:init') cmd='kilnar__help__messages__init'; positionals=0; continue ;;
                'kilnar__help__messages:show') cmd='kilnar__help__messages__show'; positionals=0; continue ;;
                'kilnar__help__messages:dump') cmd='kilnar__help__messages__dump'; positionals=0; continue ;;
                'kilnar__help__messages:validate') cmd='kilnar__help__messages__validate'; positionals=0; continue ;;
            esac
        fi
        positionals=$((positionals + 1))
        after_positional=1
    done
    case "${cmd}" in
        'kilnar')
            case "${prev}" in
                --config) _files; return 0 ;;
                --messages) _files; return 0 ;;
                --preset) local -a vals; vals=('minimal' 'security' 'performance' 'production' 'strict'); _describe -t values 'NAME' vals; return 0 ;;
                --category) local -a vals; vals=('security' 'reliability' 'supply-chain' 'correctness' 'reproducibility' 'performance' 'maintainability'); _describe -t values 'CATEGORY' vals; return 0 ;;
                --skip-category) local -a vals; vals=('security' 'reliability' 'supply-chain' 'correctness' 'reproducibility' 'performance' 'maintainability'); _describe -t values 'CATEGORY' vals; return 0 ;;
                -f|--format) local -a vals; vals=('terminal' 'json' 'github' 'compact' 'sarif' 'gitlab' 'junit' 'checkstyle'); _describe -t values 'FORMAT' vals; return 0 ;;
                -s|--min-severity) local -a vals; vals=('error' 'warning' 'info'); _describe -t values 'MIN_SEVERITY' vals; return 0 ;;
                --fail-on) local -a vals; vals=('error' 'warning' 'info'); _describe -t values 'FAIL_ON' vals; return 0 ;;
                --skip) local -a vals; vals=('DF001' 'DF002' 'DF003' 'DF004' 'DF005' 'DF006' 'DF007' 'DF008' 'DF009' 'DF010' 'DF011' 'DF012' 'DF013' 'DF014' 'DF015' 'DF016' 'DF017' 'DF018' 'DF019' 'DF020' 'DF021' 'DF022' 'DF023' 'DF024' 'DF025' 'DF026' 'DF027' 'DF028' 'DF029' 'DF030' 'DF031' 'DF032' 'DF033' 'DF034' 'DF035' 'DF036' 'DF037' 'DF038' 'DF039' 'DF040' 'DF041' 'DF042' 'DF043' 'DF044' 'DF045' 'DF046' 'DF047' 'DF048' 'DF049' 'DF050' 'DF051' 'DF052' 'DF053' 'DF054' 'DF055' 'DF056' 'DF057' 'DF058' 'DF059' 'DF060' 'DF061' 'DF062' 'DF063' 'DF064' 'DF065' 'DF066' 'DF067' 'DF068' 'DF069' 'DF070' 'DF071' 'DF072' 'DF073' 'DF074' 'DF075' 'DF076' 'DF077' 'DF078' 'DF079' 'DF082' 'DF083' 'DF084' 'DF085' 'DF086' 'DF087' 'DF088' 'DF089' 'DF090' 'DF091'); _describe -t values 'RULE' vals; return 0 ;;
                --only) local -a vals; vals=('DF001' 'DF002' 'DF003' 'DF004' 'DF005' 'DF006' 'DF007' 'DF008' 'DF009' 'DF010' 'DF011' 'DF012' 'DF013' 'DF014' 'DF015' 'DF016' 'DF017' 'DF018' 'DF019' 'DF020' 'DF021' 'DF022' 'DF023' 'DF024' 'DF025' 'DF026' 'DF027' 'DF028' 'DF029' 'DF030' 'DF031' 'DF032' 'DF033' 'DF034' 'DF035' 'DF036' 'DF037' 'DF038' 'DF039' 'DF040' 'DF041' 'DF042' 'DF043' 'DF044' 'DF045' 'DF046' 'DF047' 'DF048' 'DF049' 'DF050' 'DF051' 'DF052' 'DF053' 'DF054' 'DF055' 'DF056' 'DF057' 'DF058' 'DF059' 'DF060' 'DF061' 'DF062' 'DF063' 'DF064' 'DF065' 'DF066' 'DF067' 'DF068' 'DF069' 'DF070' 'DF071' 'DF072' 'DF073' 'DF074' 'DF075' 'DF076' 'DF077' 'DF078' 'DF079' 'DF082' 'DF083' 'DF084' 'DF085' 'DF086' 'DF087' 'DF088' 'DF089' 'DF090' 'DF091'); _describe -t values 'RULE' vals; return 0 ;;
                --stdin-filename) _message -e values 'NAME'; return 0 ;;
                --color) local -a vals; vals=('auto' 'always' 'never'); _describe -t values 'WHEN' vals; return 0 ;;
                --check-ignorefile|--check-dockerignore) local -a vals; vals=('true' 'false'); _describe -t values 'CHECK_DOCKERIGNORE' vals; return 0 ;;
                --engine) local -a vals; vals=('docker' 'podman'); _describe -t values 'ENGINE' vals; return 0 ;;
                --exclude) _message -e values 'PATTERN'; return 0 ;;
                --shellcheck) local -a vals; vals=('off' 'auto' 'required'); _describe -t values 'SHELLCHECK' vals; return 0 ;;
                --cache-dir) _files; return 0 ;;
                --baseline) _files; return 0 ;;
            esac
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('--config:Load project configuration from this path instead of discovering kilnar.toml <PATH>' '--messages:Load optional terminal message overrides from this YAML file <PATH>' '--preset:Apply a built-in preset: minimal, security, performance, production, or strict <NAME>' '--category:Run rules in these categories (comma-separated) <CATEGORY>' '--skip-category:Skip rules in these categories (comma-separated) <CATEGORY>' '-f:Output format <FORMAT>' '--format:Output format <FORMAT>' '-s:Minimum severity to report [default: info] <MIN_SEVERITY>' '--min-severity:Minimum severity to report [default: info] <MIN_SEVERITY>' '--fail-on:Exit unsuccessfully when a finding reaches this severity <FAIL_ON>' '--skip:Skip these comma-separated rule IDs <RULE>' '--only:Run only these comma-separated rule IDs <RULE>' '--stdin-filename:The path standard input ("-") stands for: its name in reports, and the path per-path overrides match <NAME>' '--no-gribe:Show technical messages without gribe text' '--color:When to color the output; by default the terminal, NO_COLOR, CLICOLOR and CLICOLOR_FORCE decide <WHEN>' '--check-ignorefile:Check the effective build-context ignore file for every build context <CHECK_DOCKERIGNORE>' '--engine:Build-context conventions to use <ENGINE>' '--exclude:Leave out paths matching these comma-separated gitignore-style patterns, beside the exclude lists of kilnar.toml <PATTERN>' '--force-exclude:Leave out excluded paths even when they are named on the command line' '--shellcheck:ShellCheck integration <SHELLCHECK>' '--cache-dir:Keep ShellCheck results between runs in this directory [default: $XDG_CACHE_HOME/kilnar, else ~/.cache/kilnar] <DIR>' '--no-cache:Neither read nor write the ShellCheck result cache' '--no-fail:Always exit successfully after linting' '--fix:Apply the safe fixes of the findings, rewriting the files, and report what remains; standard input'\''s fixed text goes to standard output' '--unsafe-fixes:Apply fixes that may change what the build does too' '--diff:Print a unified diff of what --fix would change and change nothing; exit unsuccessfully when a file would change' '--baseline:JSON baseline used to distinguish existing findings from new findings <PATH>' '--write-baseline:Write all current findings to --baseline in the deterministic baseline format' '--only-new:Report only findings absent from --baseline' '--list-rules:List rule IDs, severities, categories, and descriptions' '--statistics:Print how often each rule reported, most frequent first, instead of the findings' '--show-files:Print the files that would be linted, one per line, and lint nothing' '--show-settings:Print the settings each file would be linted with, and lint nothing' '-h:Print help' '--help:Print help' '-V:Print version' '--version:Print version'); _describe -t options option opts
                return 0
            fi
            if (( ! after_positional )); then local -a cmds; cmds=('completion:Generate shell completion scripts' 'init:Create a kilnar.toml config file in the current directory' 'messages:Customize optional terminal messages for your user account or repository' 'rule:Print a rule'\''s help: what it reports, why it matters and how to fix it' 'server:Run a language server for editors on standard input and output' 'help:Print this help or the help of the given command(s)'); _describe -t commands command cmds; fi
            case "${positionals}" in
                *) _files ;;
            esac
            ;;
        'kilnar__completion')
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('-h:Print help' '--help:Print help'); _describe -t options option opts
                return 0
            fi
            case "${positionals}" in
                0) local -a vals; vals=('bash' 'fish' 'zsh'); _describe -t values 'SHELL' vals ;;
            esac
            ;;
        'kilnar__init')
            case "${prev}" in
                --from-hadolint) if [[ ${cur} != -?* ]]; then _files; return 0; fi ;;
            esac
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('--from-hadolint:Import settings from Hadolint YAML; without PATH uses .hadolint.yaml, else .hadolint.yml <PATH>' '-h:Print help' '--help:Print help'); _describe -t options option opts
                return 0
            fi
            ;;
        'kilnar__messages')
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('-h:Print help' '--help:Print help'); _describe -t options option opts
                return 0
            fi
            if (( ! after_positional )); then local -a cmds; cmds=('init:Create a small, editable message override file' 'show:Show the effective message and help link for one rule' 'dump:Print a complete YAML reference catalog to stdout' 'validate:Validate a message override YAML file' 'help:Print this help or the help of the given command(s)'); _describe -t commands command cmds; fi
            ;;
        'kilnar__messages__init')
            case "${prev}" in
                --preset) _message -e values 'NAME'; return 0 ;;
            esac
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('--project:Create .kilnar/messages.yaml in the current repository' '--preset:Starter content: friendly or onboarding <NAME>' '-h:Print help' '--help:Print help'); _describe -t options option opts
                return 0
            fi
            ;;
        'kilnar__messages__show')
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('-h:Print help' '--help:Print help'); _describe -t options option opts
                return 0
            fi
            case "${positionals}" in
                0) _message -e values 'RULE' ;;
            esac
            ;;
        'kilnar__messages__dump')
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('--all:Required to avoid accidentally printing a large catalog' '-h:Print help' '--help:Print help'); _describe -t options option opts
                return 0
            fi
            ;;
        'kilnar__messages__validate')
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('-h:Print help' '--help:Print help'); _describe -t options option opts
                return 0
            fi
            case "${positionals}" in
                0) _files ;;
            esac
            ;;
        'kilnar__messages__help')
            if (( ! after_positional )); then local -a cmds; cmds=('init:Create a small, editable message override file' 'show:Show the effective message and help link for one rule' 'dump:Print a complete YAML reference catalog to stdout' 'validate:Validate a message override YAML file'); _describe -t commands command cmds; fi
            ;;
        'kilnar__messages__help__init')
            ;;
        'kilnar__messages__help__show')
            ;;
        'kilnar__messages__help__dump')
            ;;
        'kilnar__messages__help__validate')
            ;;
        'kilnar__rule')
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('--all:Print the help of every rule' '-h:Print help' '--help:Print help'); _describe -t options option opts
                return 0
            fi
            case "${positionals}" in
                0) local -a vals; vals=('DF001' 'DF002' 'DF003' 'DF004' 'DF005' 'DF006' 'DF007' 'DF008' 'DF009' 'DF010' 'DF011' 'DF012' 'DF013' 'DF014' 'DF015' 'DF016' 'DF017' 'DF018' 'DF019' 'DF020' 'DF021' 'DF022' 'DF023' 'DF024' 'DF025' 'DF026' 'DF027' 'DF028' 'DF029' 'DF030' 'DF031' 'DF032' 'DF033' 'DF034' 'DF035' 'DF036' 'DF037' 'DF038' 'DF039' 'DF040' 'DF041' 'DF042' 'DF043' 'DF044' 'DF045' 'DF046' 'DF047' 'DF048' 'DF049' 'DF050' 'DF051' 'DF052' 'DF053' 'DF054' 'DF055' 'DF056' 'DF057' 'DF058' 'DF059' 'DF060' 'DF061' 'DF062' 'DF063' 'DF064' 'DF065' 'DF066' 'DF067' 'DF068' 'DF069' 'DF070' 'DF071' 'DF072' 'DF073' 'DF074' 'DF075' 'DF076' 'DF077' 'DF078' 'DF079' 'DF082' 'DF083' 'DF084' 'DF085' 'DF086' 'DF087' 'DF088' 'DF089' 'DF090' 'DF091'); _describe -t values 'RULE' vals ;;
            esac
            ;;
        'kilnar__server')
            if [[ ${cur} == -* ]]; then
                local -a opts; opts=('--stdio:Talk over standard input and output (the only transport)' '-h:Print help' '--help:Print help'); _describe -t options option opts
                return 0
            fi
            ;;
        'kilnar__help')
            if (( ! after_positional )); then local -a cmds; cmds=('completion:Generate shell completion scripts' 'init:Create a kilnar.toml config file in the current directory' 'messages:Customize optional terminal messages for your user account or repository' 'rule:Print a rule'\''s help: what it reports, why it matters and how to fix it' 'server:Run a language server for editors on standard input and output'); _describe -t commands command cmds; fi
            ;;
        'kilnar__help__completion')
            ;;
        'kilnar__help__init')
            ;;
        'kilnar__help__messages')
            if (( ! after_positional )); then local -a cmds; cmds=('init:Create a small, editable message override file' 'show:Show the effective message and help link for one rule' 'dump:Print a complete YAML reference catalog to stdout' 'validate:Validate a message override YAML file'); _describe -t commands command cmds; fi
            ;;
        'kilnar__help__messages__init')
            ;;
        'kilnar__help__messages__show')
            ;;
        'kilnar__help__messages__dump')
            ;;
        'kilnar__help__messages__validate')
            ;;
        'kilnar__help__rule')
            ;;
        'kilnar__help__server')
            ;;
    esac
    return 0
}

if [ "$funcstack[1]" = "_kilnar" ]; then
    _kilnar "$@"
else
    compdef _kilnar 'kilnar'
fi
