#!/usr/bin/env python3
"""Checks the project's includes against its targets' links (the map MelvantaLayers.cmake writes).

Each file belongs to a folder, and each folder to the targets that compile a source in it (a
folder without sources belongs to the nearest folder above it that has some; a header-only
interface library names its headers as sources). A source file may include the folders of what
every target compiling it links, directly or through the public links of those; a header may
include what any target of its folder links. A folder that has a layer may neither include nor
link a higher layer. The headers of test and tool folders that only programs build are helpers:
what they include counts as included by the file that includes them. Prints every violation and
exits 1; silent when clean.
"""

import os
import re
import sys
from collections import defaultdict

CODE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
INCLUDE_RULE = "a file may include only the folders its target links"
ORDER_RULE = "a lower layer may not include a higher one"
LINK_RULE = "a lower layer may not link a higher one"


class Map:
    def __init__(self, path):
        self.root = ""
        self.builds = []
        self.layers = []  # bottom to top, each a list of folder names
        self.targets = []
        self.sources = defaultdict(set)  # target -> absolute paths
        self.links = defaultdict(list)  # target -> what it links
        self.passes = defaultdict(list)  # target -> what it passes on to those linking it
        self.types = {}  # target -> its CMake TYPE
        with open(path, encoding="utf-8") as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                kind = fields[0]
                if kind == "root":
                    self.root = os.path.normpath(fields[1])
                elif kind == "build":
                    self.builds.append(os.path.normpath(fields[1]))
                elif kind == "layer":
                    self.layers.append(fields[1].split())
                elif kind == "target":
                    self.targets.append(fields[1])
                    self.types[fields[1]] = fields[2]
                elif kind == "source":
                    self.sources[fields[1]].add(os.path.normpath(fields[2]))
                elif kind == "links":
                    self.links[fields[1]].append(fields[2])
                elif kind == "passes":
                    self.passes[fields[1]].append(fields[2])


class Layers:
    def __init__(self, layering):
        self.m = layering
        self.root = layering.root
        # Folder (relative to the root) -> the targets that compile a source there.
        self.owners = defaultdict(set)
        self.folders_of = defaultdict(set)
        self.compiled_by = defaultdict(set)  # relative source path -> targets
        for target in layering.targets:
            for source in layering.sources[target]:
                relative = self.relative(source)
                if relative is None or self.in_build(source):
                    continue
                folder = os.path.dirname(relative)
                self.owners[folder].add(target)
                self.folders_of[target].add(folder)
                self.compiled_by[relative].add(target)
        # Plain dictionaries from here on: a look-up must never make a folder an owner.
        self.owners, self.compiled_by = dict(self.owners), dict(self.compiled_by)
        self.rank = {}
        for index, layer in enumerate(layering.layers):
            for folder in layer:
                self.rank[folder] = index
        self.reach_cache = {}

    def relative(self, path):
        path = os.path.normpath(path)
        if path != self.root and not path.startswith(self.root + os.sep):
            return None
        return os.path.relpath(path, self.root).replace(os.sep, "/")

    def in_build(self, path):
        return any(path == b or path.startswith(b + os.sep) for b in self.m.builds)

    def owner_folder(self, folder):
        """The folder itself if a target compiles a source in it, else the nearest one above."""
        while True:
            if folder in self.owners:
                return folder
            if not folder:
                return None
            folder = os.path.dirname(folder)

    def layer_of(self, folder):
        top = folder.split("/")[0]
        return self.rank.get(top)

    def layer_name(self, folder):
        return folder.split("/")[0]

    def reach(self, target):
        """The targets whose headers target may include: itself, what it links, and what those
        pass on publicly."""
        if target in self.reach_cache:
            return self.reach_cache[target]
        seen = {target}
        pending = self.m.links[target] + self.m.passes[target]  # an interface library has only the latter
        while pending:
            name = pending.pop()
            if name in seen:
                continue
            seen.add(name)
            pending.extend(self.m.passes[name])
        self.reach_cache[target] = seen
        return seen

    def allowed_folders(self, target):
        folders = set()
        for name in self.reach(target):
            folders |= self.folders_of[name]
        return folders

    def resolve(self, including, kind, name):
        """The project file an include names, or None for a header from outside the tree."""
        candidates = [os.path.join(self.root, name)]
        if kind == '"':
            candidates.insert(0, os.path.join(os.path.dirname(including), name))
        for candidate in candidates:
            candidate = os.path.normpath(candidate)
            if os.path.isfile(candidate) and self.relative(candidate) is not None:
                return candidate
        return None

    @staticmethod
    def is_other_tree(directory):
        """A build folder, or a project of its own (a test's fixture tree)."""
        if os.path.isfile(os.path.join(directory, "CMakeCache.txt")):
            return True
        try:
            with open(os.path.join(directory, "CMakeLists.txt"), encoding="utf-8") as f:
                return re.search(r"^\s*project\s*\(", f.read(), re.MULTILINE | re.IGNORECASE) is not None
        except OSError:
            return False

    def files(self):
        for directory, subdirectories, names in os.walk(self.root):
            subdirectories[:] = sorted(
                d for d in subdirectories
                if not d.startswith(".")
                and not self.in_build(os.path.join(directory, d))
                and not self.is_other_tree(os.path.join(directory, d)))
            for name in sorted(names):
                if name.endswith(CODE_SUFFIXES):
                    yield os.path.join(directory, name)

    def check(self):
        problems = []
        for path in self.files():
            relative = self.relative(path)
            folder = self.owner_folder(os.path.dirname(relative))
            if folder is None:
                continue  # no target builds this tree (a fixture, or an option that is off)
            targets = self.compiled_by.get(relative) or self.owners[folder]
            problems.extend(self.check_file(path, relative, folder, targets))
        problems.extend(self.check_links())
        return problems

    def includes(self, path):
        """(line number, include as written, resolved project file or None) for each include."""
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if match:
                    kind, name = match.groups()
                    written = kind + name + ('"' if kind == '"' else ">")
                    yield number, written, self.resolve(path, kind, name)

    def is_helper_folder(self, folder):
        """A test or tool folder that only programs compile: its headers are helpers that no
        target links, so what they include counts as included by the file that includes them."""
        return self.layer_of(folder) is None and all(
            self.m.types.get(t) == "EXECUTABLE" for t in self.owners[folder])

    def check_file(self, path, relative, folder, targets):
        if relative in self.compiled_by:
            # Every target that compiles it must be able to.
            allowed = set.intersection(*(self.allowed_folders(t) for t in targets))
        else:
            allowed = set.union(*(self.allowed_folders(t) for t in targets))
        allowed.add(folder)
        names = ", ".join(sorted(targets))
        for number, written, included_file in self.includes(path):
            if included_file is None:
                continue
            where = "%s:%d: #include %s" % (relative, number, written)
            problem = self.judge(folder, allowed, names, included_file, where, {os.path.normpath(path)})
            if problem:
                yield problem

    def judge(self, folder, allowed, names, included_file, where, seen):
        relative = self.relative(included_file)
        included = self.owner_folder(os.path.dirname(relative))
        mine = self.layer_of(folder)
        if included is None:
            # A test folder that this configuration leaves out: its headers are helpers too.
            if mine is None and "/" in relative and self.layer_of(relative) is None:
                return self.judge_helper(folder, allowed, names, included_file, where, seen)
            return "%s: no target compiles a source in its folder; %s" % (where, INCLUDE_RULE)
        if included == folder:
            return None
        theirs = self.layer_of(included)
        if mine is not None and theirs is not None and theirs > mine:
            return "%s: %s is a higher layer than %s; %s (%s)" % (
                where, self.layer_name(included), self.layer_name(folder), ORDER_RULE, self.order())
        if included in allowed:
            return None
        if mine is None and self.is_helper_folder(included):
            return self.judge_helper(folder, allowed, names, included_file, where, seen)
        return "%s: %s links none of %s (folder %s); %s" % (
            where, names, ", ".join(sorted(self.owners[included])), included, INCLUDE_RULE)

    def judge_helper(self, folder, allowed, names, helper, where, seen):
        """What a helper header includes counts as included where the helper is."""
        seen.add(helper)
        for _, written, nested in self.includes(helper):
            if nested is None or nested in seen:
                continue
            problem = self.judge(folder, allowed, names, nested, "%s, which includes %s" % (where, written), seen)
            if problem:
                return problem
        return None

    def check_links(self):
        for target in self.m.targets:
            for folder in sorted(self.folders_of[target]):
                mine = self.layer_of(folder)
                if mine is None:
                    continue
                for link in sorted(set(self.m.links[target] + self.m.passes[target])):
                    for theirs_folder in sorted(self.folders_of[link]):
                        theirs = self.layer_of(theirs_folder)
                        if theirs is not None and theirs > mine:
                            yield "%s (%s) links %s (%s); %s (%s)" % (
                                target, folder, link, theirs_folder, LINK_RULE, self.order())

    def order(self):
        return " <- ".join(", ".join(layer) for layer in self.m.layers)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: check-layers.py LAYERS_MAP\n")
        return 2
    problems = Layers(Map(sys.argv[1])).check()
    if problems:
        sys.stderr.write("The includes break the project's layers:\n")
        for problem in problems:
            sys.stderr.write("  " + problem + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
