#!/usr/bin/python3
"""Checks how the folders of the tree include each other.

The shared folders sit below everything: base/ and i18n/ include no
subsystem, widgets/ (the window kit) only those two. Among the shell and
the subsystems, app/, editor/, machines/ and tools/ include each other in
one direction only. Prints each finding and exits 1 when there is any.
"""
import collections
import re
import subprocess
import sys

KIT = {"base": {"i18n"}, "i18n": {"base"}, "widgets": {"base", "i18n"}}
ACYCLIC = {"app", "editor", "machines", "tools"}

files = subprocess.check_output(["git", "ls-files", "*.cpp", "*.h"], text=True).split()
edges = collections.defaultdict(lambda: collections.defaultdict(list))
for path in files:
    folder = path.split("/")[0]
    if folder in ("tests", "bench") or "/" not in path:
        continue
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = re.match(r'#include "([a-z0-9_]+)/', line)
            if match and match.group(1) != folder:
                edges[folder][match.group(1)].append(f"{path}:{number}")

problems = []
for folder, allowed in KIT.items():
    for target, places in sorted(edges[folder].items()):
        if target not in allowed:
            problems.append(f"{folder}/ includes {target}/ ({places[0]}), but may include only {sorted(allowed)}")

# A cycle among the four: a folder reaches itself through the others.
def reaches(start, goal, seen):
    for target in edges[start]:
        if target in ACYCLIC and target not in seen:
            if target == goal or reaches(target, goal, seen | {target}):
                return True
    return False

for folder in sorted(ACYCLIC):
    for target, places in sorted(edges[folder].items()):
        if target in ACYCLIC and (target == folder or reaches(target, folder, {target})):
            problems.append(f"{folder}/ includes {target}/ ({places[0]}), which leads back to {folder}/")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
