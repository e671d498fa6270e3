#!/usr/bin/env python3
"""tools/asyncify_list.py on a small module of its own (made with wabt's wat2wasm): what it
lists is what can be on the stack at the suspending import, through direct calls, indirect
calls by type, and exception wrappers by their constant index or else by type; a barrier
function is never listed, nor makes its callers listed; a name asyncify would misread is
written as a wildcard.

  asyncify_list_test.py SOURCE_DIR WAT2WASM WASM_OBJDUMP
"""
import os
import subprocess
import sys
import tempfile

src, wat2wasm, objdump = sys.argv[1:4]

MODULE = r'''
(module
  (type $v (func))
  (type $i (func (param i32)))
  (import "env" "pp_js_wait" (func $pp_js_wait))
  (import "env" "invoke_v" (func $invoke_v (param i32)))
  (table 4 funcref)
  (elem (i32.const 1) $screen $other $quiet)
  (func $screen (type $v) (call $pp_js_wait))
  (func $other (type $i) (param i32))
  (func $quiet (type $v))
  (func $direct (call $pp_js_wait))
  (func $dup.1 (call $pp_js_wait))
  (func $byType (call_indirect (type $v) (i32.const 1)))
  (func $otherType (call_indirect (type $i) (i32.const 0) (i32.const 2)))
  (func $tryScreen (call $invoke_v (i32.const 1)))
  (func $tryQuiet (call $invoke_v (i32.const 3)))
  (func $tryUnknown (param i32) (call $invoke_v (local.get 0)))
  (func $numbers (call_indirect (type $v) (i32.const 3)))
  (func $main (call $numbers) (call $byType))
  (func $idle (call $numbers))
)
'''
WANT = ['byType', 'direct', 'dup*', 'main', 'screen', 'tryScreen', 'tryUnknown']

with tempfile.TemporaryDirectory() as tmp:
    wat, wasm = os.path.join(tmp, 'm.wat'), os.path.join(tmp, 'm.wasm')
    barrier, out = os.path.join(tmp, 'barrier.txt'), os.path.join(tmp, 'list.txt')
    with open(wat, 'w') as f:
        f.write(MODULE)
    with open(barrier, 'w') as f:
        f.write('# a comment\nnum*\n')
    subprocess.run([wat2wasm, '--debug-names', wat, '-o', wasm], check=True)
    subprocess.run([sys.executable, os.path.join(src, 'tools/asyncify_list.py'), objdump, wasm,
                    'pp_js_wait', barrier, out], check=True)
    got = open(out).read().split()
    if got != WANT:
        sys.exit(f'FAIL: listed {got}, want {WANT}')

    # A module without the import is an error, never an empty list.
    with open(wat, 'w') as f:
        f.write('(module (func $f))')
    subprocess.run([wat2wasm, '--debug-names', wat, '-o', wasm], check=True)
    r = subprocess.run([sys.executable, os.path.join(src, 'tools/asyncify_list.py'), objdump,
                        wasm, 'pp_js_wait', barrier, out], capture_output=True, text=True)
    if r.returncode == 0 or 'has no import pp_js_wait' not in r.stderr:
        sys.exit(f'FAIL: a module without the import gave {r.returncode}: {r.stderr}')
print('asyncify_list.py: lists what can reach the suspending import, and only that')
