# bash completion for kilnar

# Adds the words of $1 that start with the current word.
_kilnar_words() {
    local IFS=$' \t\n'
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "$1" -- "${cur}")
}

# Adds the file names that start with the current word.
_kilnar_files() {
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "${cur}")
    compopt -o filenames 2>/dev/null
}

_kilnar() {
    local cur prev word cmd i positionals=0 after_positional=0 only_positionals=0
    COMPREPLY=()
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev=""
    if (( COMP_CWORD > 0 )); then prev="${COMP_WORDS[COMP_CWORD - 1]}"; fi
    # Bash splits "--option=value" at the "=".
    if [[ ${cur} == "=" ]]; then
        cur=""
    elif [[ ${prev} == "=" ]] && (( COMP_CWORD > 1 )); then
        prev="${COMP_WORDS[COMP_CWORD - 2]}"
    fi
    cmd='kilnar'
    for (( i = 1; i < COMP_CWORD; i++ )); do
        word="${COMP_WORDS[i]}"
        if (( only_positionals )); then
            positionals=$((positionals + 1)); after_positional=1; continue
        fi
        case "${cmd}:${word}" in
            'kilnar:--config'|'kilnar:--messages'|'kilnar:--preset'|'kilnar:--category'|'kilnar:--skip-category'|'kilnar:-f'|'kilnar:--format'|'kilnar:-s'|'kilnar:--min-severity'|'kilnar:--fail-on'|'kilnar:--skip'|'kilnar:--only'|'kilnar:--stdin-filename'|'kilnar:--color'|'kilnar:--check-ignorefile'|'kilnar:--check-dockerignore'|'kilnar:--engine'|'kilnar:--exclude'|'kilnar:--shellcheck'|'kilnar:--cache-dir'|'kilnar:--baseline'|'kilnar__messages__init:--preset')
                i=$((i + 1))
                if [[ "${COMP_WORDS[i]}" == "=" ]]; then i=$((i + 1)); fi
                after_positional=0; continue ;;
            'kilnar__init:--from-hadolint')
                if [[ "${COMP_WORDS[i + 1]}" == "=" ]]; then i=$((i + 2))
                elif [[ "${COMP_WORDS[i + 1]}" != -?* ]]; then i=$((i + 1)); fi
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
                --config) _kilnar_files; return 0 ;;
                --messages) _kilnar_files; return 0 ;;
                --preset) _kilnar_words 'minimal security performance production strict'; return 0 ;;
                --category) _kilnar_words 'security reliability supply-chain correctness reproducibility performance maintainability'; return 0 ;;
                --skip-category) _kilnar_words 'security reliability supply-chain correctness reproducibility performance maintainability'; return 0 ;;
                -f|--format) _kilnar_words 'terminal json github compact sarif gitlab junit checkstyle'; return 0 ;;
                -s|--min-severity) _kilnar_words 'error warning info'; return 0 ;;
                --fail-on) _kilnar_words 'error warning info'; return 0 ;;
                --skip) _kilnar_words 'DF001 DF002 DF003 DF004 DF005 DF006 DF007 DF008 DF009 DF010 DF011 DF012 DF013 DF014 DF015 DF016 DF017 DF018 DF019 DF020 DF021 DF022 DF023 DF024 DF025 DF026 DF027 DF028 DF029 DF030 DF031 DF032 DF033 DF034 DF035 DF036 DF037 DF038 DF039 DF040 DF041 DF042 DF043 DF044 DF045 DF046 DF047 DF048 DF049 DF050 DF051 DF052 DF053 DF054 DF055 DF056 DF057 DF058 DF059 DF060 DF061 DF062 DF063 DF064 DF065 DF066 DF067 DF068 DF069 DF070 DF071 DF072 DF073 DF074 DF075 DF076 DF077 DF078 DF079 DF082 DF083 DF084 DF085 DF086 DF087 DF088 DF089 DF090 DF091'; return 0 ;;
                --only) _kilnar_words 'DF001 DF002 DF003 DF004 DF005 DF006 DF007 DF008 DF009 DF010 DF011 DF012 DF013 DF014 DF015 DF016 DF017 DF018 DF019 DF020 DF021 DF022 DF023 DF024 DF025 DF026 DF027 DF028 DF029 DF030 DF031 DF032 DF033 DF034 DF035 DF036 DF037 DF038 DF039 DF040 DF041 DF042 DF043 DF044 DF045 DF046 DF047 DF048 DF049 DF050 DF051 DF052 DF053 DF054 DF055 DF056 DF057 DF058 DF059 DF060 DF061 DF062 DF063 DF064 DF065 DF066 DF067 DF068 DF069 DF070 DF071 DF072 DF073 DF074 DF075 DF076 DF077 DF078 DF079 DF082 DF083 DF084 DF085 DF086 DF087 DF088 DF089 DF090 DF091'; return 0 ;;
                --stdin-filename) :; return 0 ;;
                --color) _kilnar_words 'auto always never'; return 0 ;;
                --check-ignorefile|--check-dockerignore) _kilnar_words 'true false'; return 0 ;;
                --engine) _kilnar_words 'docker podman'; return 0 ;;
                --exclude) :; return 0 ;;
                --shellcheck) _kilnar_words 'off auto required'; return 0 ;;
                --cache-dir) _kilnar_files; return 0 ;;
                --baseline) _kilnar_files; return 0 ;;
            esac
            if [[ ${cur} == -* ]]; then
                _kilnar_words '--config --messages --preset --category --skip-category -f --format -s --min-severity --fail-on --skip --only --stdin-filename --no-gribe --color --check-ignorefile --engine --exclude --force-exclude --shellcheck --cache-dir --no-cache --no-fail --fix --unsafe-fixes --diff --baseline --write-baseline --only-new --list-rules --statistics --show-files --show-settings -h --help -V --version'
                return 0
            fi
            if (( ! after_positional )); then _kilnar_words 'completion init messages rule server help'; fi
            case "${positionals}" in
                *) _kilnar_files ;;
            esac
            ;;
        'kilnar__completion')
            if [[ ${cur} == -* ]]; then
                _kilnar_words '-h --help'
                return 0
            fi
            case "${positionals}" in
                0) _kilnar_words 'bash fish zsh' ;;
            esac
            ;;
        'kilnar__init')
            case "${prev}" in
                --from-hadolint) if [[ ${cur} != -?* ]]; then _kilnar_files; return 0; fi ;;
            esac
            if [[ ${cur} == -* ]]; then
                _kilnar_words '--from-hadolint -h --help'
                return 0
            fi
            ;;
        'kilnar__messages')
            if [[ ${cur} == -* ]]; then
                _kilnar_words '-h --help'
                return 0
            fi
            if (( ! after_positional )); then _kilnar_words 'init show dump validate help'; fi
            ;;
        'kilnar__messages__init')
            case "${prev}" in
                --preset) :; return 0 ;;
            esac
            if [[ ${cur} == -* ]]; then
                _kilnar_words '--project --preset -h --help'
                return 0
            fi
            ;;
        'kilnar__messages__show')
            if [[ ${cur} == -* ]]; then
                _kilnar_words '-h --help'
                return 0
            fi
            case "${positionals}" in
                0) : ;;
            esac
            ;;
        'kilnar__messages__dump')
            if [[ ${cur} == -* ]]; then
                _kilnar_words '--all -h --help'
                return 0
            fi
            ;;
        'kilnar__messages__validate')
            if [[ ${cur} == -* ]]; then
                _kilnar_words '-h --help'
                return 0
            fi
            case "${positionals}" in
                0) _kilnar_files ;;
            esac
            ;;
        'kilnar__messages__help')
            if (( ! after_positional )); then _kilnar_words 'init show dump validate'; fi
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
                _kilnar_words '--all -h --help'
                return 0
            fi
            case "${positionals}" in
                0) _kilnar_words 'DF001 DF002 DF003 DF004 DF005 DF006 DF007 DF008 DF009 DF010 DF011 DF012 DF013 DF014 DF015 DF016 DF017 DF018 DF019 DF020 DF021 DF022 DF023 DF024 DF025 DF026 DF027 DF028 DF029 DF030 DF031 DF032 DF033 DF034 DF035 DF036 DF037 DF038 DF039 DF040 DF041 DF042 DF043 DF044 DF045 DF046 DF047 DF048 DF049 DF050 DF051 DF052 DF053 DF054 DF055 DF056 DF057 DF058 DF059 DF060 DF061 DF062 DF063 DF064 DF065 DF066 DF067 DF068 DF069 DF070 DF071 DF072 DF073 DF074 DF075 DF076 DF077 DF078 DF079 DF082 DF083 DF084 DF085 DF086 DF087 DF088 DF089 DF090 DF091' ;;
            esac
            ;;
        'kilnar__server')
            if [[ ${cur} == -* ]]; then
                _kilnar_words '--stdio -h --help'
                return 0
            fi
            ;;
        'kilnar__help')
            if (( ! after_positional )); then _kilnar_words 'completion init messages rule server'; fi
            ;;
        'kilnar__help__completion')
            ;;
        'kilnar__help__init')
            ;;
        'kilnar__help__messages')
            if (( ! after_positional )); then _kilnar_words 'init show dump validate'; fi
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

complete -F _kilnar 'kilnar'
