#!/usr/bin/env bash
# The pre-commit hook as a project uses it: a repository that publishes
# .pre-commit-hooks.yaml, a project whose commits run the hook, a commit
# that kilnar fails and one that it passes.
. "$(dirname "$0")/common.sh"

export HOME=$scratch/home PRE_COMMIT_HOME=$scratch/cache PATH="$build:$PATH"
export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.com
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.com NO_COLOR=1
mkdir -p "$HOME"
git config --global init.defaultBranch main
git config --global commit.gpgsign false

# The files the hook takes are the ones kilnar's walk takes, less documents
# and templates named after a Dockerfile.
expect_equal "names the hook takes" "Dockerfile
Containerfile
Dockerfile.prod
Containerfile.in
api.Dockerfile
services/web/base.dockerfile
services/web/Dockerfile" "$(python3 - "$source_dir/.pre-commit-hooks.yaml" <<'PY'
import re, sys, yaml
hook = yaml.safe_load(open(sys.argv[1]))[0]
names = ["Dockerfile", "Containerfile", "Dockerfile.prod", "Containerfile.in", "api.Dockerfile",
         "services/web/base.dockerfile", "services/web/Dockerfile", "Dockerfile.dockerignore", "Dockerfile.",
         ".dockerfile", "Dockerfiles/app.txt", "notDockerfile", "README.md", "docker-compose.yml", "Dockerfile.md",
         "docs/Dockerfile.markdown", "Dockerfile.j2", "Containerfile.jinja", "Dockerfile.tmpl",
         "Dockerfile.template", "api.Dockerfile.tpl"]
for name in names:
    if re.search(hook["files"], name) and not re.search(hook["exclude"], name):
        print(name)
PY
)"

# The Docker form takes the same files and runs the same command in the
# image of the repository's Dockerfile (this machine has no Docker to run it).
expect_equal "the Docker hook" "kilnar-docker docker kilnar --force-exclude same files" "$(python3 - "$source_dir/.pre-commit-hooks.yaml" <<'PY'
import sys, yaml
system, docker = yaml.safe_load(open(sys.argv[1]))
same = (docker["files"], docker["exclude"]) == (system["files"], system["exclude"])
print(docker["id"], docker["language"], docker["entry"], "same files" if same else "other files")
PY
)"

hooks=$scratch/hooks
git init -q "$hooks"
cp "$source_dir/.pre-commit-hooks.yaml" "$hooks/"
git -C "$hooks" add .pre-commit-hooks.yaml
git -C "$hooks" commit -q -m hooks

project=$scratch/project
git init -q "$project"
cd "$project"
cat > .pre-commit-config.yaml <<YAML
repos:
  - repo: $hooks
    rev: $(git -C "$hooks" rev-parse HEAD)
    hooks:
      - id: kilnar
YAML
printf '*\n' > .dockerignore
git add .pre-commit-config.yaml .dockerignore
git commit -q -m config
pre-commit install > /dev/null

mkdir -p services/api
cp "$fixtures/failing.Dockerfile" services/api/Dockerfile
git add services/api/Dockerfile
if git commit -q -m failing > "$scratch/failing.log" 2>&1; then
    fail "the commit of a failing Dockerfile went through"
fi
expect "kilnar's finding reaches the committer" grep -q 'DF021' "$scratch/failing.log"
expect_equal "nothing was committed" "config" "$(git log -1 --format=%s)"

cp "$fixtures/passing.Dockerfile" services/api/Dockerfile
cp "$fixtures/passing.Dockerfile" Containerfile
printf 'not a Dockerfile\n' > README.md
git add services/api/Dockerfile Containerfile README.md
git commit -q -m passing > "$scratch/passing.log" 2>&1 || fail "the commit of passing Dockerfiles failed: $(cat "$scratch/passing.log")"
expect_equal "the passing commit" "passing" "$(git log -1 --format=%s)"
expect "the hook ran" grep -q '^kilnar\.*Passed' "$scratch/passing.log"

# The project's exclude lists hold for the files the hook names.
printf 'exclude = ["vendor/"]\n' > kilnar.toml
mkdir -p vendor/lib
cp "$fixtures/failing.Dockerfile" vendor/lib/Dockerfile
git add kilnar.toml vendor/lib/Dockerfile
git commit -q -m vendored > "$scratch/vendored.log" 2>&1 || fail "the commit of an excluded Dockerfile failed: $(cat "$scratch/vendored.log")"
expect_equal "the vendored commit" "vendored" "$(git log -1 --format=%s)"

finish
