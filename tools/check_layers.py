#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Refuses every dependency between the libraries that docs/layers.md does
not allow.

Usage: check_layers.py [SOURCE_DIR]

Reads the table of docs/layers.md, every #include "..." in the sources of
each row and every target_link_libraries of the library folders (every
CMakeLists.txt outside tests/, bench/, fuzz/ and build directories). Prints
one line per wrong edge, naming the file and the edge, and exits with 1;
exits with 0 when the include graph and the link graph keep to the table.
"""
import os
import re
import sys
from dataclasses import dataclass

TABLE = os.path.join("docs", "layers.md")
NOT_LIBRARY_FOLDERS = ("tests", "bench", "fuzz")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
TARGET = re.compile(r"\badd_(?:library|executable)\s*\(\s*([^\s)]+)")
LINK = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


@dataclass(eq=False)
class Row:
    layer: int
    library: str
    sources: str  # a folder ending in "/" or one file
    may_use: list


def quoted(cell):
    return re.findall(r"`([^`]+)`", cell)


def read_table(root, problems):
    rows = {}
    with open(os.path.join(root, TABLE), encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if len(cells) != 4 or not cells[0].isdigit():
                continue
            library, sources = quoted(cells[1])[0], quoted(cells[2])[0]
            if library in rows:
                problems.append(f"{TABLE}:{number}: {library} has a second row")
            rows[library] = Row(int(cells[0]), library, sources, quoted(cells[3]))
    for row in rows.values():
        for used in row.may_use:
            if used not in rows:
                problems.append(f"{TABLE}: {row.library} may use {used}, which has no row")
            elif rows[used].layer >= row.layer:
                problems.append(f"{TABLE}: {row.library} (layer {row.layer}) may use {used} "
                                f"(layer {rows[used].layer}): edges go only to lower layers")
    check_nesting(rows, problems)
    return rows


def check_nesting(rows, problems):
    """A row inside another row's folder stands above it, as an entry above
    its library, so the folder tree never draws an edge running back up."""
    for inner in rows.values():
        for outer in rows.values():
            if (outer is not inner and outer.sources.endswith("/")
                    and inner.sources.startswith(outer.sources) and inner.layer <= outer.layer):
                problems.append(f"{TABLE}: {inner.library} (layer {inner.layer}) lies inside "
                                f"{outer.sources} of {outer.library} (layer {outer.layer}): "
                                "a folder holds only rows above its own")


def owner(path, rows):
    """The row whose sources are the longest prefix of path, or None."""
    matches = [row for row in rows.values()
               if path == row.sources or (row.sources.endswith("/") and path.startswith(row.sources))]
    return max(matches, key=lambda row: len(row.sources), default=None)


def walk(root, top):
    for folder, subfolders, files in os.walk(os.path.join(root, top)):
        subfolders[:] = sorted(name for name in subfolders if not name.startswith((".", "build")))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def cmake_files(root):
    for top in sorted(os.listdir(root)):
        if top in NOT_LIBRARY_FOLDERS or top.startswith((".", "build")):
            continue
        if os.path.isfile(os.path.join(root, top)):
            if top == "CMakeLists.txt":
                yield top
            continue
        for path in walk(root, top):
            if path.endswith(("CMakeLists.txt", ".cmake")):
                yield path


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as file:
        return file.read()


def check_links(root, rows, problems):
    """Checks every link of the library folders; returns what each row links."""
    linked = {library: set() for library in rows}
    defined = set()
    for path in cmake_files(root):
        text = re.sub(r"#[^\n]*", "", read(root, path))
        if "LINK_INTERFACE_MULTIPLICITY" in text:
            problems.append(f"{path}: sets LINK_INTERFACE_MULTIPLICITY: a library graph without a cycle needs none")
        for target in TARGET.findall(text):
            defined.add(target)
            if target not in rows:
                problems.append(f"{path}: target {target} has no row in {TABLE}")
        for arguments in LINK.findall(text):
            target, *items = arguments.split()
            for item in items:
                if item in LINK_KEYWORDS or not item.startswith("tarvix_"):
                    continue
                if target in rows:
                    linked[target].add(item)
                    if item not in rows[target].may_use:
                        problems.append(f"{path}: {target} links {item}: "
                                        f"{TABLE} does not allow {target} -> {item}")
    for library in rows:
        if library not in defined:
            problems.append(f"{TABLE}: {library} is defined by no add_library or add_executable")
    return linked


def check_includes(root, rows, linked, problems):
    folders = sorted({row.sources.split("/")[0] for row in rows.values()})
    count = 0
    for top in folders:
        for path in walk(root, top):
            source = owner(path, rows)
            if source is None or not path.endswith(SOURCE_SUFFIXES):
                continue
            text = read(root, path)
            for match in INCLUDE.finditer(text):
                count += 1
                included = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                where = f'{path}:{line}: #include "{included}"'
                target = owner(included, rows)
                if target is None:
                    problems.append(f"{where}: names no library of {TABLE}")
                elif target is source:
                    continue
                elif target.library not in source.may_use:
                    problems.append(f"{where}: {TABLE} does not allow "
                                    f"{source.library} (layer {source.layer}) -> "
                                    f"{target.library} (layer {target.layer})")
                elif target.library not in linked[source.library]:
                    problems.append(f"{where}: {source.library} does not link {target.library}")
    return count


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    rows = read_table(root, problems)
    linked = check_links(root, rows, problems)
    includes = check_includes(root, rows, linked, problems)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} edge(s) not allowed by {TABLE}")
        return 1
    print(f"{len(rows)} libraries, {includes} includes: every edge goes down as {TABLE} allows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
