"""Reads a Debian copyright file strictly (machine-readable format 1.0):
every Files paragraph names a copyright and a licence whose text it or a
License paragraph gives, and every folder that carries a LICENSE of its own
(the test data's projects) has a paragraph of its own.

Usage: check_copyright.py COPYRIGHT SOURCE_DIR"""
import os
import subprocess
import sys

import debian.copyright

copyright_path, source_dir = sys.argv[1], sys.argv[2]
with open(copyright_path, encoding="utf-8") as stream:
    parsed = debian.copyright.Copyright(stream, strict=True)

problems = []
defined = {paragraph.license.synopsis for paragraph in parsed.all_license_paragraphs()}
for paragraph in parsed.all_files_paragraphs():
    license = paragraph.license
    if license is None or not paragraph.copyright:
        problems.append(f"{paragraph.files}: no Copyright or License")
    elif not license.text and license.synopsis not in defined:
        problems.append(f"{paragraph.files}: licence {license.synopsis} has no text")

tracked = subprocess.run(["git", "-C", source_dir, "ls-files", "-z"], check=True, capture_output=True).stdout
own = parsed.find_files_paragraph("no-such-file-outside-every-folder")
for path in tracked.decode().split("\0"):
    if os.path.basename(path) != "LICENSE" or os.path.dirname(path) == "":
        continue
    if parsed.find_files_paragraph(path) is own:
        problems.append(f"{os.path.dirname(path)}/ has a LICENSE of its own but no Files paragraph")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
