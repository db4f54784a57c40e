#!/usr/bin/env python3
"""Builds the generated monorepo that discovery is timed on.

    bench/make_monorepo.py DIR [PACKAGES]

DIR (which must not exist) becomes a git work tree with PACKAGES packages
(default 200) under packages/. Each package has a Dockerfile, a package.json,
48 source files in four folders and an installed node_modules of 1,000 files
(50 modules of 20 files, two levels deep), which the root .gitignore ignores:
about 210,000 files, of which 200 are Dockerfiles and 10,000 are not ignored.

Compare, in DIR's parent:  kilnar --only DF001 DIR  against  rg --files DIR
"""
import os
import subprocess
import sys

DOCKERFILE = """FROM node:20-bookworm-slim AS build
WORKDIR /app
COPY package.json ./
RUN npm ci --omit=dev
COPY src ./src
CMD ["node", "src/index.js"]
"""


def write(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def make_package(root, n):
    package = os.path.join(root, "packages", f"pkg-{n:03d}")
    os.makedirs(package)
    write(os.path.join(package, "Dockerfile"), DOCKERFILE)
    write(os.path.join(package, "package.json"), '{"name": "pkg-%03d", "version": "1.0.0"}\n' % n)
    for folder in ("src", "src/lib", "src/routes", "test"):
        os.makedirs(os.path.join(package, folder), exist_ok=True)
        for i in range(12):
            write(os.path.join(package, folder, f"file{i:02d}.js"), f"module.exports = {i};\n")
    for m in range(50):
        module = os.path.join(package, "node_modules", f"module-{m:02d}")
        os.makedirs(os.path.join(module, "lib"))
        write(os.path.join(module, "package.json"), '{"name": "module-%02d"}\n' % m)
        for i in range(9):
            write(os.path.join(module, f"file{i}.js"), "'use strict';\n")
        for i in range(10):
            write(os.path.join(module, "lib", f"part{i}.js"), "'use strict';\n")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    root = sys.argv[1]
    packages = int(sys.argv[2]) if len(sys.argv) == 3 else 200
    os.makedirs(root)
    subprocess.run(["git", "init", "-q", root], check=True)
    write(os.path.join(root, ".gitignore"), "node_modules/\n")
    write(os.path.join(root, "README.md"), "generated monorepo\n")
    for n in range(packages):
        make_package(root, n)


if __name__ == "__main__":
    main()
