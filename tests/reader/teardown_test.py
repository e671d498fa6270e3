#!/usr/bin/env python3
"""The reader session's teardown: it ends what the session started, and a process of the session
that outlives it fails the test, named by its command line. Needs only a shell (no X, no Orca):
the session's programs here are shells whose children leave their parent as a server does."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_session  # noqa: E402


def running(word):
    """The ids of the processes whose command line holds `word`."""
    return [pid for pid, _, _, argv in orca_session._processes() if word in argv]


class Teardown(unittest.TestCase):
    # Each program as the session starts it, the word its child's command line holds, whether
    # the child is a leftover that fails the test, and what it is. The words are this run's own
    # (the sleeps' lengths carry its process id), so that a run beside another one sees only
    # its own processes.
    N = os.getpid()
    CASES = [
        ("exec sleep 307.%d" % N, "sleep 307.%d" % N, False,
         "a program that stays in its own group"),
        ("sleep 308.%d & wait" % N, "sleep 308.%d" % N, False, "a child in its parent's group"),
        ("setsid sleep 309.%d & wait" % N, "sleep 309.%d" % N, True,
         "a child in a session of its own"),
        ("%s -c 'import os, time; os.setpgid(0, 0); time.sleep(310.%d)' & wait"
         % (sys.executable, N), "time.sleep(310.%d)" % N, True,
         "a child in a group of its own, in the session"),
        ("(setsid sleep 311.%d &); exec sleep 312.%d" % (N, N), "sleep 311.%d" % N, True,
         "an orphan in a session of its own, its parent still running"),
    ]

    def test_leftovers(self):
        for program, word, left, what in self.CASES:
            with self.subTest(what):
                s = orca_session.Session()
                s.spawn(["sh", "-c", program])
                time.sleep(0.3)  # the shell's children are started
                if left:
                    with self.assertRaises(orca_session.Leftover) as caught:
                        s.stop()
                    self.assertIn(word, str(caught.exception))
                else:
                    s.stop()
                self.assertEqual(running(word), [])
                self.assertFalse(os.path.exists(s.dir))

    def test_folder(self):
        # A process that names the session's folder is the session's, whoever started it: here
        # a shell's child outside every session the session started.
        s = orca_session.Session()
        word = os.path.join(s.dir, "sock")
        outer = subprocess.Popen(
            ["sh", "-c", "%s -c 'import time; time.sleep(313.%d)' %s & wait"
             % (sys.executable, self.N, word)])
        time.sleep(0.3)
        with self.assertRaises(orca_session.Leftover) as caught:
            s.stop()
        self.assertIn(word, str(caught.exception))
        outer.wait(timeout=10)
        self.assertEqual(running(word), [])


if __name__ == "__main__":
    unittest.main()
