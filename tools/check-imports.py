#!/usr/bin/env python3
"""Draws the repository's import picture and checks its shape.

Every C++ file's quoted includes and every page module's relative imports are
edges; a header and the source of the same name are one node. Fails (and
prints why) when
  - the picture holds a circle: files that reach each other through imports;
  - a folder imports from one it must not: the format code and the editing
    library from any frame or tool, and the page or Python from the command
    line.
  tools/check-imports.py [--print]   (--print: every folder-to-folder arrow)
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = {"build", ".git", "debian", "fuzz/corpus", "tests/hostile"}
CPP = (".h", ".cpp", ".hpp", ".cc")
JS = (".js", ".mjs")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
IMPORT = re.compile(r'''(?:^|\s)(?:import|export)\s[^'"]*?from\s+['"](\.[^'"]+)['"]|import\(\s*['"](\.[^'"]+)['"]\s*\)|new\s+Worker\(\s*new\s+URL\(\s*['"](\.[^'"]+)['"]''', re.M)

# Folders whose code is the shared core: none of it may reach up into a frame,
# a product or what develops the project.
CORE = ["common", "container", "archive", "ipq_archive", "vfs_archive", "writers", "edits"]
ABOVE_CORE = ["fcview", "web", "python", "tools", "tests", "fuzz", "installer",
              "picture_filter/win32", "picture_filter/wic", "picture_filter/qt", "picture_filter/gdk_pixbuf"]
RULES = [(core, above) for core in CORE for above in ABOVE_CORE]
RULES += [("web", "fcview"), ("python", "fcview"), ("picture_filter", "fcview"), ("picture_filter", "web"),
          ("picture_filter", "python"), ("picture_filter", "tools"), ("picture_filter", "tests")]


def skipped(rel):
    return "node_modules" in rel.split("/") or any(rel == s or rel.startswith(s + "/") for s in SKIP)


def source_files():
    for folder, dirs, files in os.walk(ROOT):
        rel_folder = os.path.relpath(folder, ROOT)
        dirs[:] = [d for d in dirs if not skipped(os.path.normpath(os.path.join(rel_folder, d)))]
        for name in files:
            if name.endswith(CPP + JS):
                yield os.path.normpath(os.path.join(rel_folder, name))


def node(rel):
    """A header and its source are one node; a page module is its own."""
    stem, ext = os.path.splitext(rel)
    return stem if ext in CPP else rel


def targets(rel, text):
    here = os.path.dirname(rel)
    if rel.endswith(CPP):
        for name in INCLUDE.findall(text):
            for candidate in (os.path.join(here, name), name):
                candidate = os.path.normpath(candidate)
                if os.path.isfile(os.path.join(ROOT, candidate)):
                    yield candidate
                    break
    else:
        for groups in IMPORT.findall(text):
            name = next(g for g in groups if g)
            candidate = os.path.normpath(os.path.join(here, name))
            if os.path.isfile(os.path.join(ROOT, candidate)):
                yield candidate


def graph():
    edges = {}
    for rel in source_files():
        with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        source = node(rel)
        edges.setdefault(source, set())
        for target in targets(rel, text):
            if node(target) != source:
                edges[source].add(node(target))
                edges.setdefault(node(target), set())
    return edges


def circles(edges):
    """Tarjan's strongly connected components of more than one node."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        work = [(v, iter(sorted(edges[v])))]
        while work:
            u, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[u])
                if low[u] == index[u]:
                    component = []
                    while True:
                        w = stack.pop()
                        on_stack.discard(w)
                        component.append(w)
                        if w == u:
                            break
                    if len(component) > 1:
                        found.append(sorted(component))
            elif child not in index:
                index[child] = low[child] = counter[0]
                counter[0] += 1
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(sorted(edges[child]))))
            elif child in on_stack:
                low[u] = min(low[u], index[child])

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def within(rel, folder):
    return rel == folder or rel.startswith(folder + "/")


def broken_rules(edges):
    for source, outs in sorted(edges.items()):
        for target in sorted(outs):
            for low_folder, high_folder in RULES:
                if within(source, low_folder) and within(target, high_folder) and not within(source, high_folder):
                    yield f"{source} imports {target}: {low_folder}/ must not depend on {high_folder}/"


def folder_of(rel):
    parts = rel.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def main():
    edges = graph()
    problems = [f"circle: {' <-> '.join(c)}" for c in circles(edges)] + list(broken_rules(edges))
    if "--print" in sys.argv:
        arrows = sorted({(folder_of(s), folder_of(t)) for s, outs in edges.items() for t in outs
                         if folder_of(s) != folder_of(t)})
        for s, t in arrows:
            print(f"{s} -> {t}")
    for problem in problems:
        print(problem)
    print(f"check-imports: {len(edges)} files, {sum(len(o) for o in edges.values())} imports, "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
