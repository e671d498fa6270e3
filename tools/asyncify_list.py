#!/usr/bin/env python3
"""The functions that can be on the stack when the page's program suspends, for ASYNCIFY_ONLY.

The browser suspends the program in one import (the host's sleep, pp_js_wait), and only the
functions that can be on the stack at that moment need asyncify's instrumentation: the rest of
the program (the number type, the strings, the screen's drawing) runs as plain wasm, smaller
and faster. Read from the program linked without asyncify (names kept), through wabt's
wasm-objdump:

  asyncify_list.py OBJDUMP WASM IMPORT BARRIER OUT

A function is listed when it calls one listed, the import first, through
  - a direct call;
  - an exception wrapper (invoke_*, a call made where an exception may pass): the function its
    constant index names, or where the index is not a constant, every table function of its type;
  - an indirect call: every table function of its type.
BARRIER names, one pattern a line ('*' any text), functions whose indirect calls reach no
code that can suspend (the C++ runtime's own virtual calls, destructors): they are never listed,
and so never make their callers listed; one that calls a listed function directly fails the
tool. Each name is written as asyncify's list reads it:
'.' and an unbalanced bracket turned into a wildcard, which can only list more.
"""
import fnmatch
import re
import subprocess
import sys


def objdump(tool, wasm, *flags):
    return subprocess.run([tool, *flags, wasm], check=True, capture_output=True, text=True).stdout


def arity(signature):
    params, result = re.match(r'\((.*?)\) -> (.*)', signature).groups()
    return len([p for p in params.split(',') if p.strip()]), 0 if result.strip() == 'nil' else 1


def without_first(signature):
    params, result = re.match(r'\((.*?)\) -> (.*)', signature).groups()
    rest = [p.strip() for p in params.split(',') if p.strip()][1:]
    return '(' + ', '.join(rest) + ') -> ' + result


# The stack effect (pops, pushes) of the instructions that can stand between an index and the
# call it is for; any other instruction ends the search (the index is then taken as unknown).
SIMPLE = {op: (0, 1) for op in ('i32.const', 'i64.const', 'f32.const', 'f64.const',
                               'local.get', 'global.get')}
SIMPLE.update({'local.tee': (1, 1), 'local.set': (1, 0), 'global.set': (1, 0), 'drop': (1, 0),
               'select': (3, 1)})
BINARY = set('add sub mul div div_s div_u rem_s rem_u and or xor shl shr_s shr_u rotl rotr eq ne '
             'lt lt_s lt_u gt gt_s gt_u le le_s le_u ge ge_s ge_u min max copysign'.split())


def main():
    tool, wasm, suspend, barrier_file, out = sys.argv[1:6]
    details = objdump(tool, wasm, '-x')
    code = objdump(tool, wasm, '-d')

    types = {int(i): s for i, s in re.findall(r' - type\[(\d+)\] (\(.*)', details)}
    sig, name = {}, {}
    for i, s, n in re.findall(r'^ - func\[(\d+)\] sig=(\d+) <(.*?)>(?: <- .*)?$', details, re.M):
        sig[int(i)], name[int(i)] = types[int(s)], n
    elems = {int(e): int(f) for e, f in re.findall(r'elem\[(\d+)\] = func\[(\d+)\]', details)}
    table = set(elems.values())

    def effect(ins):
        op = ins.split()[0]
        if op in SIMPLE:
            return SIMPLE[op]
        kind, _, what = op.partition('.')
        if kind in ('i32', 'i64', 'f32', 'f64'):
            if what.startswith('load'):
                return 1, 1
            if what.startswith('store'):
                return 2, 0
            return (2, 1) if what in BINARY else (1, 1)
        call = re.match(r'call (\d+)', ins)
        return arity(sig[int(call.group(1))]) if call else None

    bodies, current = {}, None
    for line in code.splitlines():
        start = re.match(r'^[0-9a-f]+ func\[(\d+)\]', line)
        if start:
            current = int(start.group(1))
            bodies[current] = []
            continue
        ins = re.match(r'^ [0-9a-f]+:[ 0-9a-f]*\| *(.+)$', line)
        if ins and current is not None:
            bodies[current].append(ins.group(1).strip())

    def producer(body, at, depth):
        """The instruction that left the value `depth` below the top of the stack at body[at]."""
        for ins in reversed(body[:at]):
            e = effect(ins)
            if e is None:
                return None
            pops, pushes = e
            if depth < pushes:
                return ins
            depth += pops - pushes
        return None

    calls, typed = {}, {}
    for f, body in bodies.items():
        calls[f], typed[f] = set(), set()
        for at, ins in enumerate(body):
            direct = re.match(r'call (\d+)', ins)
            if direct:
                callee = int(direct.group(1))
                if not name[callee].startswith('invoke_'):
                    calls[f].add(callee)
                    continue
                index = re.fullmatch(r'i32\.const (\d+)',
                                     producer(body, at, arity(sig[callee])[0] - 1) or '')
                if index and int(index.group(1)) in elems:
                    calls[f].add(elems[int(index.group(1))])
                else:
                    typed[f].add(without_first(sig[callee]))
                continue
            indirect = re.match(r'call_indirect \d+ \(type (\d+)', ins)
            if indirect:
                typed[f].add(types[int(indirect.group(1))])

    barrier = [l.strip() for l in open(barrier_file, encoding='utf-8')
               if l.strip() and not l.startswith('#')]
    blocked = {f for f in bodies if any(fnmatch.fnmatchcase(name[f], p) for p in barrier)}
    listed = {f for f in name if name[f] == suspend}
    if not listed:
        sys.exit(f'asyncify_list.py: {wasm} has no import {suspend}')
    grew = True
    while grew:
        grew = False
        reach = {sig[f] for f in listed if f in table}
        for f in bodies:
            if f in listed or f in blocked:
                continue
            if calls[f] & listed or typed[f] & reach:
                listed.add(f)
                grew = True

    def as_listed(n):
        # asyncify's list reads '.' as a blank and splits at a comma outside brackets: from the
        # first character that could be misread, a wildcard.
        depth = 0
        for i, c in enumerate(n):
            depth += {'(': 1, '<': 1, ')': -1, '>': -1}.get(c, 0)
            if c in '.*?#' or depth < 0 or (c == ',' and depth == 0):
                return n[:i] + '*'
        return n if depth == 0 else n + '*'

    # A barrier function is taken on trust for what it calls indirectly only: one that calls a
    # listed function directly is a barrier pattern that matches too much.
    for f in sorted(blocked):
        reached = calls[f] & listed
        if reached:
            sys.exit(f'asyncify_list.py: {name[f]} matches a barrier pattern but calls '
                     f'{name[min(reached)]}, which can suspend')

    names = sorted({as_listed(name[f]) for f in listed if f in bodies})
    with open(out, 'w', encoding='utf-8') as f:
        f.write(''.join(n + '\n' for n in names))
    print(f'asyncify_list.py: {len(names)} of {len(bodies)} functions can be on the stack '
          f'when the program suspends')


main()
