# fish completion for kilnar

# Follows the words before the cursor: sets the current command, the
# number of its positional words and whether the last word was one.
function __kilnar_walk
    set -l words (commandline -opc)
    set -e words[1]
    set -g __kilnar_cmd 'kilnar'
    set -g __kilnar_positionals 0
    set -g __kilnar_after_positional 0
    set -l only_positionals 0
    set -l skip none
    for word in $words
        if test $skip = value
            set skip none
            continue
        else if test $skip = optional
            set skip none
            if not string match -q -- '-?*' $word
                continue
            end
        end
        if test $only_positionals = 1
            set __kilnar_positionals (math $__kilnar_positionals + 1)
            set __kilnar_after_positional 1
            continue
        end
        switch "$__kilnar_cmd:$word"
            case 'kilnar:--config' 'kilnar:--messages' 'kilnar:--preset' 'kilnar:--category' 'kilnar:--skip-category' 'kilnar:-f' 'kilnar:--format' 'kilnar:-s' 'kilnar:--min-severity' 'kilnar:--fail-on' 'kilnar:--skip' 'kilnar:--only' 'kilnar:--stdin-filename' 'kilnar:--color' 'kilnar:--check-ignorefile' 'kilnar:--check-dockerignore' 'kilnar:--engine' 'kilnar:--exclude' 'kilnar:--shellcheck' 'kilnar:--cache-dir' 'kilnar:--baseline' 'kilnar__messages__init:--preset'
                set skip value
                set __kilnar_after_positional 0
                continue
            case 'kilnar__init:--from-hadolint'
                set skip optional
                set __kilnar_after_positional 0
                continue
        end
        switch $word
            case --
                set only_positionals 1
                continue
            case '-?*'
                set __kilnar_after_positional 0
                continue
        end
        if test $__kilnar_after_positional = 0
            switch "$__kilnar_cmd:$word"
                case 'kilnar:completion'
                    set __kilnar_cmd 'kilnar__completion'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar:init'
                    set __kilnar_cmd 'kilnar__init'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar:messages'
                    set __kilnar_cmd 'kilnar__messages'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar:rule'
                    set __kilnar_cmd 'kilnar__rule'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar:server'
                    set __kilnar_cmd 'kilnar__server'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar:help'
                    set __kilnar_cmd 'kilnar__help'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__messages:init'
                    set __kilnar_cmd 'kilnar__messages__init'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__messages:show'
                    set __kilnar_cmd 'kilnar__messages__show'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__messages:dump'
                    set __kilnar_cmd 'kilnar__messages__dump'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__messages:validate'
                    set __kilnar_cmd 'kilnar__messages__validate'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__messages:help'
                    set __kilnar_cmd 'kilnar__messages__help'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__messages__help:init'
                    set __kilnar_cmd 'kilnar__messages__help__init'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__messages__help:show'
                    set __kilnar_cmd 'kilnar__messages__help__show'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__messages__help:dump'
                    set __kilnar_cmd 'kilnar__messages__help__dump'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__messages__help:validate'
                    set __kilnar_cmd 'kilnar__messages__help__validate'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__help:completion'
                    set __kilnar_cmd 'kilnar__help__completion'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__help:init'
                    set __kilnar_cmd 'kilnar__help__init'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__help:messages'
                    set __kilnar_cmd 'kilnar__help__messages'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__help:rule'
                    set __kilnar_cmd 'kilnar__help__rule'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__help:server'
                    set __kilnar_cmd 'kilnar__help__server'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__help__messages:init'
                    set __kilnar_cmd 'kilnar__help__messages__init'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__help__messages:show'
                    set __kilnar_cmd 'kilnar__help__messages__show'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__help__messages:dump'
                    set __kilnar_cmd 'kilnar__help__messages__dump'
                    set __kilnar_positionals 0
                    continue
                case 'kilnar__help__messages:validate'
                    set __kilnar_cmd 'kilnar__help__messages__validate'
                    set __kilnar_positionals 0
                    continue
            end
        end
        set __kilnar_positionals (math $__kilnar_positionals + 1)
        set __kilnar_after_positional 1
    end
end

# True in command $argv[1].
function __kilnar_using
    __kilnar_walk
    test "$__kilnar_cmd" = "$argv[1]"
end

# True in command $argv[1] where a subcommand name may come.
function __kilnar_command_next
    __kilnar_walk
    test "$__kilnar_cmd" = "$argv[1]"; and test $__kilnar_after_positional = 0
end

# True in command $argv[1] where its positional number $argv[2] comes
# (or any later one when $argv[3] is "many").
function __kilnar_positional
    __kilnar_walk
    test "$__kilnar_cmd" = "$argv[1]"; or return 1
    if test "$argv[3]" = many
        test $__kilnar_positionals -ge $argv[2]
    else
        test $__kilnar_positionals -eq $argv[2]
    end
end

complete -c 'kilnar' -f
complete -c 'kilnar' -n '__kilnar_using kilnar' -l config -r -F -d 'Load project configuration from this path instead of discovering kilnar.toml'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l messages -r -F -d 'Load optional terminal message overrides from this YAML file'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l preset -x -a 'minimal\\tNAME security\\tNAME performance\\tNAME production\\tNAME strict\\tNAME' -d 'Apply a built-in preset: minimal, security, performance, production, or strict'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l category -x -a 'security\\tCATEGORY reliability\\tCATEGORY supply-chain\\tCATEGORY correctness\\tCATEGORY reproducibility\\tCATEGORY performance\\tCATEGORY maintainability\\tCATEGORY' -d 'Run rules in these categories (comma-separated)'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l skip-category -x -a 'security\\tCATEGORY reliability\\tCATEGORY supply-chain\\tCATEGORY correctness\\tCATEGORY reproducibility\\tCATEGORY performance\\tCATEGORY maintainability\\tCATEGORY' -d 'Skip rules in these categories (comma-separated)'
complete -c 'kilnar' -n '__kilnar_using kilnar' -s f -l format -x -a 'terminal\\tFORMAT json\\tFORMAT github\\tFORMAT compact\\tFORMAT sarif\\tFORMAT gitlab\\tFORMAT junit\\tFORMAT checkstyle\\tFORMAT' -d 'Output format'
complete -c 'kilnar' -n '__kilnar_using kilnar' -s s -l min-severity -x -a 'error\\tMIN_SEVERITY warning\\tMIN_SEVERITY info\\tMIN_SEVERITY' -d 'Minimum severity to report [default: info]'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l fail-on -x -a 'error\\tFAIL_ON warning\\tFAIL_ON info\\tFAIL_ON' -d 'Exit unsuccessfully when a finding reaches this severity'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l skip -x -a 'DF001\\tRULE DF002\\tRULE DF003\\tRULE DF004\\tRULE DF005\\tRULE DF006\\tRULE DF007\\tRULE DF008\\tRULE DF009\\tRULE DF010\\tRULE DF011\\tRULE DF012\\tRULE DF013\\tRULE DF014\\tRULE DF015\\tRULE DF016\\tRULE DF017\\tRULE DF018\\tRULE DF019\\tRULE DF020\\tRULE DF021\\tRULE DF022\\tRULE DF023\\tRULE DF024\\tRULE DF025\\tRULE DF026\\tRULE DF027\\tRULE DF028\\tRULE DF029\\tRULE DF030\\tRULE DF031\\tRULE DF032\\tRULE DF033\\tRULE DF034\\tRULE DF035\\tRULE DF036\\tRULE DF037\\tRULE DF038\\tRULE DF039\\tRULE DF040\\tRULE DF041\\tRULE DF042\\tRULE DF043\\tRULE DF044\\tRULE DF045\\tRULE DF046\\tRULE DF047\\tRULE DF048\\tRULE DF049\\tRULE DF050\\tRULE DF051\\tRULE DF052\\tRULE DF053\\tRULE DF054\\tRULE DF055\\tRULE DF056\\tRULE DF057\\tRULE DF058\\tRULE DF059\\tRULE DF060\\tRULE DF061\\tRULE DF062\\tRULE DF063\\tRULE DF064\\tRULE DF065\\tRULE DF066\\tRULE DF067\\tRULE DF068\\tRULE DF069\\tRULE DF070\\tRULE DF071\\tRULE DF072\\tRULE DF073\\tRULE DF074\\tRULE DF075\\tRULE DF076\\tRULE DF077\\tRULE DF078\\tRULE DF079\\tRULE DF082\\tRULE DF083\\tRULE DF084\\tRULE DF085\\tRULE DF086\\tRULE DF087\\tRULE DF088\\tRULE DF089\\tRULE DF090\\tRULE DF091\\tRULE' -d 'Skip these comma-separated rule IDs'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l only -x -a 'DF001\\tRULE DF002\\tRULE DF003\\tRULE DF004\\tRULE DF005\\tRULE DF006\\tRULE DF007\\tRULE DF008\\tRULE DF009\\tRULE DF010\\tRULE DF011\\tRULE DF012\\tRULE DF013\\tRULE DF014\\tRULE DF015\\tRULE DF016\\tRULE DF017\\tRULE DF018\\tRULE DF019\\tRULE DF020\\tRULE DF021\\tRULE DF022\\tRULE DF023\\tRULE DF024\\tRULE DF025\\tRULE DF026\\tRULE DF027\\tRULE DF028\\tRULE DF029\\tRULE DF030\\tRULE DF031\\tRULE DF032\\tRULE DF033\\tRULE DF034\\tRULE DF035\\tRULE DF036\\tRULE DF037\\tRULE DF038\\tRULE DF039\\tRULE DF040\\tRULE DF041\\tRULE DF042\\tRULE DF043\\tRULE DF044\\tRULE DF045\\tRULE DF046\\tRULE DF047\\tRULE DF048\\tRULE DF049\\tRULE DF050\\tRULE DF051\\tRULE DF052\\tRULE DF053\\tRULE DF054\\tRULE DF055\\tRULE DF056\\tRULE DF057\\tRULE DF058\\tRULE DF059\\tRULE DF060\\tRULE DF061\\tRULE DF062\\tRULE DF063\\tRULE DF064\\tRULE DF065\\tRULE DF066\\tRULE DF067\\tRULE DF068\\tRULE DF069\\tRULE DF070\\tRULE DF071\\tRULE DF072\\tRULE DF073\\tRULE DF074\\tRULE DF075\\tRULE DF076\\tRULE DF077\\tRULE DF078\\tRULE DF079\\tRULE DF082\\tRULE DF083\\tRULE DF084\\tRULE DF085\\tRULE DF086\\tRULE DF087\\tRULE DF088\\tRULE DF089\\tRULE DF090\\tRULE DF091\\tRULE' -d 'Run only these comma-separated rule IDs'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l stdin-filename -x -d 'The path standard input ("-") stands for: its name in reports, and the path per-path overrides match'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l no-gribe -d 'Show technical messages without gribe text'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l color -x -a 'auto\\tWHEN always\\tWHEN never\\tWHEN' -d 'When to color the output; by default the terminal, NO_COLOR, CLICOLOR and CLICOLOR_FORCE decide'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l check-ignorefile -x -a 'true\\tCHECK_DOCKERIGNORE false\\tCHECK_DOCKERIGNORE' -d 'Check the effective build-context ignore file for every build context'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l engine -x -a 'docker\\tENGINE podman\\tENGINE' -d 'Build-context conventions to use'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l exclude -x -d 'Leave out paths matching these comma-separated gitignore-style patterns, beside the exclude lists of kilnar.toml'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l force-exclude -d 'Leave out excluded paths even when they are named on the command line'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l shellcheck -x -a 'off\\tSHELLCHECK auto\\tSHELLCHECK required\\tSHELLCHECK' -d 'ShellCheck integration'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l cache-dir -r -F -d 'Keep ShellCheck results between runs in this directory [default: $XDG_CACHE_HOME/kilnar, else ~/.cache/kilnar]'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l no-cache -d 'Neither read nor write the ShellCheck result cache'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l no-fail -d 'Always exit successfully after linting'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l fix -d 'Apply the safe fixes of the findings, rewriting the files, and report what remains; standard input\'s fixed text goes to standard output'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l unsafe-fixes -d 'Apply fixes that may change what the build does too'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l diff -d 'Print a unified diff of what --fix would change and change nothing; exit unsuccessfully when a file would change'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l baseline -r -F -d 'JSON baseline used to distinguish existing findings from new findings'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l write-baseline -d 'Write all current findings to --baseline in the deterministic baseline format'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l only-new -d 'Report only findings absent from --baseline'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l list-rules -d 'List rule IDs, severities, categories, and descriptions'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l statistics -d 'Print how often each rule reported, most frequent first, instead of the findings'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l show-files -d 'Print the files that would be linted, one per line, and lint nothing'
complete -c 'kilnar' -n '__kilnar_using kilnar' -l show-settings -d 'Print the settings each file would be linted with, and lint nothing'
complete -c 'kilnar' -n '__kilnar_using kilnar' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_using kilnar' -s V -l version -d 'Print version'
complete -c 'kilnar' -n '__kilnar_command_next kilnar' -a 'completion' -d 'Generate shell completion scripts'
complete -c 'kilnar' -n '__kilnar_command_next kilnar' -a 'init' -d 'Create a kilnar.toml config file in the current directory'
complete -c 'kilnar' -n '__kilnar_command_next kilnar' -a 'messages' -d 'Customize optional terminal messages for your user account or repository'
complete -c 'kilnar' -n '__kilnar_command_next kilnar' -a 'rule' -d 'Print a rule\'s help: what it reports, why it matters and how to fix it'
complete -c 'kilnar' -n '__kilnar_command_next kilnar' -a 'server' -d 'Run a language server for editors on standard input and output'
complete -c 'kilnar' -n '__kilnar_command_next kilnar' -a 'help' -d 'Print this help or the help of the given command(s)'
complete -c 'kilnar' -n '__kilnar_positional kilnar 0 many' -F
complete -c 'kilnar' -n '__kilnar_using kilnar__completion' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_positional kilnar__completion 0 one' -a 'bash\\tSHELL fish\\tSHELL zsh\\tSHELL'
complete -c 'kilnar' -n '__kilnar_using kilnar__init' -l from-hadolint -r -F -d 'Import settings from Hadolint YAML; without PATH uses .hadolint.yaml, else .hadolint.yml'
complete -c 'kilnar' -n '__kilnar_using kilnar__init' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_using kilnar__messages' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__messages' -a 'init' -d 'Create a small, editable message override file'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__messages' -a 'show' -d 'Show the effective message and help link for one rule'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__messages' -a 'dump' -d 'Print a complete YAML reference catalog to stdout'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__messages' -a 'validate' -d 'Validate a message override YAML file'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__messages' -a 'help' -d 'Print this help or the help of the given command(s)'
complete -c 'kilnar' -n '__kilnar_using kilnar__messages__init' -l project -d 'Create .kilnar/messages.yaml in the current repository'
complete -c 'kilnar' -n '__kilnar_using kilnar__messages__init' -l preset -x -d 'Starter content: friendly or onboarding'
complete -c 'kilnar' -n '__kilnar_using kilnar__messages__init' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_using kilnar__messages__show' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_using kilnar__messages__dump' -l all -d 'Required to avoid accidentally printing a large catalog'
complete -c 'kilnar' -n '__kilnar_using kilnar__messages__dump' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_using kilnar__messages__validate' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_positional kilnar__messages__validate 0 one' -F
complete -c 'kilnar' -n '__kilnar_command_next kilnar__messages__help' -a 'init' -d 'Create a small, editable message override file'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__messages__help' -a 'show' -d 'Show the effective message and help link for one rule'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__messages__help' -a 'dump' -d 'Print a complete YAML reference catalog to stdout'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__messages__help' -a 'validate' -d 'Validate a message override YAML file'
complete -c 'kilnar' -n '__kilnar_using kilnar__rule' -l all -d 'Print the help of every rule'
complete -c 'kilnar' -n '__kilnar_using kilnar__rule' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_positional kilnar__rule 0 one' -a 'DF001\\tRULE DF002\\tRULE DF003\\tRULE DF004\\tRULE DF005\\tRULE DF006\\tRULE DF007\\tRULE DF008\\tRULE DF009\\tRULE DF010\\tRULE DF011\\tRULE DF012\\tRULE DF013\\tRULE DF014\\tRULE DF015\\tRULE DF016\\tRULE DF017\\tRULE DF018\\tRULE DF019\\tRULE DF020\\tRULE DF021\\tRULE DF022\\tRULE DF023\\tRULE DF024\\tRULE DF025\\tRULE DF026\\tRULE DF027\\tRULE DF028\\tRULE DF029\\tRULE DF030\\tRULE DF031\\tRULE DF032\\tRULE DF033\\tRULE DF034\\tRULE DF035\\tRULE DF036\\tRULE DF037\\tRULE DF038\\tRULE DF039\\tRULE DF040\\tRULE DF041\\tRULE DF042\\tRULE DF043\\tRULE DF044\\tRULE DF045\\tRULE DF046\\tRULE DF047\\tRULE DF048\\tRULE DF049\\tRULE DF050\\tRULE DF051\\tRULE DF052\\tRULE DF053\\tRULE DF054\\tRULE DF055\\tRULE DF056\\tRULE DF057\\tRULE DF058\\tRULE DF059\\tRULE DF060\\tRULE DF061\\tRULE DF062\\tRULE DF063\\tRULE DF064\\tRULE DF065\\tRULE DF066\\tRULE DF067\\tRULE DF068\\tRULE DF069\\tRULE DF070\\tRULE DF071\\tRULE DF072\\tRULE DF073\\tRULE DF074\\tRULE DF075\\tRULE DF076\\tRULE DF077\\tRULE DF078\\tRULE DF079\\tRULE DF082\\tRULE DF083\\tRULE DF084\\tRULE DF085\\tRULE DF086\\tRULE DF087\\tRULE DF088\\tRULE DF089\\tRULE DF090\\tRULE DF091\\tRULE'
complete -c 'kilnar' -n '__kilnar_using kilnar__server' -l stdio -d 'Talk over standard input and output (the only transport)'
complete -c 'kilnar' -n '__kilnar_using kilnar__server' -s h -l help -d 'Print help'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__help' -a 'completion' -d 'Generate shell completion scripts'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__help' -a 'init' -d 'Create a kilnar.toml config file in the current directory'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__help' -a 'messages' -d 'Customize optional terminal messages for your user account or repository'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__help' -a 'rule' -d 'Print a rule\'s help: what it reports, why it matters and how to fix it'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__help' -a 'server' -d 'Run a language server for editors on standard input and output'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__help__messages' -a 'init' -d 'Create a small, editable message override file'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__help__messages' -a 'show' -d 'Show the effective message and help link for one rule'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__help__messages' -a 'dump' -d 'Print a complete YAML reference catalog to stdout'
complete -c 'kilnar' -n '__kilnar_command_next kilnar__help__messages' -a 'validate' -d 'Validate a message override YAML file'
