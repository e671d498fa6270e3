#!/usr/bin/env python3
"""The layers: every #include of the tree's C++ stays inside the table of layers.txt.

layers.txt lists each folder of the tree with the folders its files may include. A file belongs
to the longest folder of the table that holds it; it may include its own folder and those its
folder lists, nothing else. CMake links each folder's target to exactly the targets of the
folders it lists, so the table must also list no folder that is never included: then the link
dependencies are the include graph. And the table has no cycle.

    tests/layers_test.py [ROOT]        checks the tree (default: the repository it stands in)
    tests/layers_test.py --graph       prints the include graph as it is, folder by folder

The checks are tried on small made-up trees first, so that a checker that lets everything pass
cannot pass itself.
"""

import os
import re
import subprocess
import sys
import unittest

SOURCE_SUFFIXES = ('.cpp', '.hpp', '.h', '.cc')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


# ---- The table ---------------------------------------------------------------------------------

def parse_table(text):
    """{folder: (target, [allowed folders])} from the table's text; raises ValueError."""
    table = {}
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        fields = line.split()
        if len(fields) < 2:
            raise ValueError(f'layers.txt:{number}: a folder and its target, then what it uses')
        folder, target, uses = fields[0], fields[1], fields[2:]
        if folder in table:
            raise ValueError(f'layers.txt:{number}: {folder} is listed twice')
        table[folder] = (target, uses)
    for folder, (_, uses) in table.items():
        for used in uses:
            if used not in table:
                raise ValueError(f'layers.txt: {folder} uses {used}, which is not in the table')
            if used == folder:
                raise ValueError(f'layers.txt: {folder} lists itself')
    return table


def cycle(table):
    """A cycle of folders as a list (its first folder again at the end), or None."""
    state = {}

    def visit(folder, path):
        state[folder] = 'open'
        for used in table[folder][1]:
            if state.get(used) == 'open':
                return path[path.index(used):] + [used]
            if used not in state:
                found = visit(used, path + [used])
                if found:
                    return found
        state[folder] = 'done'
        return None

    for folder in sorted(table):
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


# ---- The tree ----------------------------------------------------------------------------------

def folder_of(path, table):
    """The longest folder of the table that holds `path` (relative, with /), or None."""
    best = None
    for folder in table:
        if path.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


def includes(files):
    """(file, line number, included path) for each quoted include, resolved against the root or
    the including file's folder: `files` maps relative paths to their text."""
    for path, text in sorted(files.items()):
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if name in files:
                yield path, number, name
            elif beside in files:
                yield path, number, beside
            else:
                yield path, number, None if '/' in name else name


def check(table, files):
    """Every fault, each a line naming the file and line where it can."""
    faults = []
    found = cycle(table)
    if found:
        faults.append('layers.txt: the folders form a cycle: ' + ' -> '.join(found))
    used_edges = set()
    for path in sorted(files):
        if folder_of(path, table) is None:
            faults.append(f'{path}: in no folder of layers.txt')
    for path, number, target in includes(files):
        source = folder_of(path, table)
        if source is None:
            continue
        if target is None or target not in files:
            faults.append(f'{path}:{number}: includes a file that is not in the tree')
            continue
        dest = folder_of(target, table)
        if dest is None or dest == source:
            continue
        if dest in table[source][1]:
            used_edges.add((source, dest))
        else:
            faults.append(f'{path}:{number}: {source}/ may not include {dest}/ ({target})')
    for folder, (_, uses) in sorted(table.items()):
        for used in uses:
            if (folder, used) not in used_edges:
                faults.append(f'layers.txt: {folder} lists {used}, but none of its files '
                              f'includes it (its target would link more than it uses)')
    return faults


def graph(table, files):
    """{source folder: {included folder}} as the includes are now."""
    edges = {}
    for path, _, target in includes(files):
        source = folder_of(path, table)
        dest = folder_of(target, table) if target else None
        if source and dest and dest != source:
            edges.setdefault(source, set()).add(dest)
    return edges


def listed_files(root):
    """The files git knows of (tracked, or new and not ignored); in a tree that is not git's (a
    source package), every file but those of build trees (folders with a CMakeCache.txt)."""
    try:
        return subprocess.run(
            ['git', '-C', root, 'ls-files', '--cached', '--others', '--exclude-standard'],
            check=True, capture_output=True, text=True).stdout.split('\n')
    except (OSError, subprocess.CalledProcessError):
        pass
    listed = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d not in ('.git', 'node_modules') and
                       not os.path.exists(os.path.join(dirpath, d, 'CMakeCache.txt'))]
        listed += [os.path.relpath(os.path.join(dirpath, name), root) for name in filenames]
    return listed


def tree_files(root):
    """The C++ sources of the tree, with their text."""
    listed = listed_files(root)
    files = {}
    for path in listed:
        if path.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, path)):
            with open(os.path.join(root, path), encoding='utf-8') as f:
                files[path] = f.read()
    return files


# ---- The checker on made-up trees --------------------------------------------------------------

TABLE = """
# folder     target      may include
console      pp_console
tables       pp_tables   console
hosts/shared pp_shared   console
hosts/tty    pp_tty      hosts/shared console
"""

TREE = {
    'console/console.hpp': '#pragma once\n',
    'console/console.cpp': '#include "console/console.hpp"\n',
    'tables/table_screen.cpp': '#include <vector>\n#include "console/console.hpp"\n',
    'hosts/shared/clock.hpp': '#include "console/console.hpp"\n',
    'hosts/tty/tty_host.hpp': '#include "hosts/shared/clock.hpp"\n',
    'hosts/tty/tty_host.cpp': '#include "tty_host.hpp"\n#include "console/console.hpp"\n',
}


class Checker(unittest.TestCase):
    def faults(self, tree=None, table=TABLE):
        return check(parse_table(table), TREE if tree is None else tree)

    def test_a_tree_inside_its_table_passes(self):
        self.assertEqual(self.faults(), [])

    def test_an_upward_include_is_named_by_file_and_line(self):
        tree = dict(TREE)
        tree['tables/table_screen.cpp'] += '#include "hosts/tty/tty_host.hpp"\n'
        self.assertEqual(self.faults(tree), [
            'tables/table_screen.cpp:3: tables/ may not include hosts/tty/ '
            '(hosts/tty/tty_host.hpp)'])

    def test_the_longest_folder_owns_a_file(self):
        tree = dict(TREE)
        tree['hosts/shared/clock.hpp'] += '#include "hosts/tty/tty_host.hpp"\n'
        self.assertIn('hosts/shared/clock.hpp:2: hosts/shared/ may not include hosts/tty/ '
                      '(hosts/tty/tty_host.hpp)', self.faults(tree))

    def test_an_edge_nothing_uses_is_a_fault(self):
        table = TABLE.replace('tables       pp_tables   console',
                              'tables       pp_tables   hosts/shared console')
        self.assertEqual(self.faults(table=table), [
            'layers.txt: tables lists hosts/shared, but none of its files includes it '
            '(its target would link more than it uses)'])

    def test_a_cycle_is_a_fault(self):
        table = TABLE.replace('console      pp_console', 'console      pp_console  tables')
        tree = dict(TREE)
        tree['console/console.cpp'] += '#include "tables/table_screen.cpp"\n'
        self.assertIn('layers.txt: the folders form a cycle: console -> tables -> console',
                      self.faults(tree, table))

    def test_a_file_outside_the_table_or_a_missing_include_is_a_fault(self):
        tree = dict(TREE)
        tree['stray/x.cpp'] = ''
        tree['tables/table_screen.cpp'] += '#include "console/gone.hpp"\n'
        self.assertEqual(self.faults(tree), [
            'stray/x.cpp: in no folder of layers.txt',
            'tables/table_screen.cpp:3: includes a file that is not in the tree'])

    def test_a_table_that_names_an_unknown_folder_is_refused(self):
        with self.assertRaises(ValueError):
            parse_table(TABLE + 'flow pp_flow screens\n')


# ---- The tree itself ---------------------------------------------------------------------------

def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    show_graph = '--graph' in argv
    rest = [a for a in argv if a != '--graph']
    if rest:
        root = rest[0]
    with open(os.path.join(root, 'layers.txt'), encoding='utf-8') as f:
        table = parse_table(f.read())
    files = tree_files(root)
    if show_graph:
        for folder, used in sorted(graph(table, files).items()):
            print(f'{folder:16} {" ".join(sorted(used))}')
        return 0

    suite = unittest.defaultTestLoader.loadTestsFromTestCase(Checker)
    if not unittest.TextTestRunner(stream=sys.stdout, verbosity=0).run(suite).wasSuccessful():
        return 1
    faults = check(table, files)
    for fault in faults:
        print(fault)
    print(f'{len(files)} files, {len(table)} folders: '
          f'{"every include within its layers" if not faults else f"{len(faults)} faults"}')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
