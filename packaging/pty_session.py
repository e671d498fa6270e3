#!/usr/bin/env python3
"""A short game of propaideia on a pseudo-terminal of 80 x 25, as a player would play it.

    pty_session.py PROGRAM

Waits for the intro's credit line, presses a key, waits for the name prompt, types a name and
Enter, waits for the menu, chooses the quiz (3) and answers its first question with 1 (never
the product: both factors are 2 or more), waits for the right answer and the score board, goes
back to the menu with Esc, presses 0 and waits for the farewell with the name, then for the
program to end. Succeeds (status 0) when every text came in time, the program ended with status
0 and wrote nothing on standard error; otherwise it says what went wrong and shows the output.
The texts are looked for in what the program wrote, decoded as UTF-8: each is drawn in one go on
a cleared screen, so it arrives whole.
"""
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time

WAIT = 15.0  # seconds for each step; generous, for a busy machine


class Session:
    """The program on a pseudo-terminal, and everything it wrote there."""

    def __init__(self, program):
        master, slave = os.openpty()
        # The size before the start: the program reads it once it has the terminal.
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {
            "PATH": "/usr/bin:/bin",
            "TERM": "xterm-256color",
            "LANG": "C.UTF-8",
            # The real sound path, on SDL's driver that needs no device.
            "SDL_AUDIODRIVER": "dummy",
        }

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.child = subprocess.Popen(
            [program], stdin=slave, stdout=slave, stderr=subprocess.PIPE, env=env,
            preexec_fn=controlling_terminal, close_fds=True)
        os.close(slave)
        self.master = master
        self.output = b""
        self.seen = 0  # where the text waited for last ended: the next is looked for after it

    def read(self, seconds):
        """Reads what the program writes for up to `seconds`; False once it has closed."""
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:  # EIO: every end of the terminal is closed, the program has ended
            return False
        self.output += data
        return bool(data)

    def wait_for(self, text):
        """Waits until `text` has been written since the text waited for before; False if it
        never comes."""
        deadline = time.monotonic() + WAIT
        want = text.encode("utf-8")
        while (at := self.output.find(want, self.seen)) < 0:
            left = deadline - time.monotonic()
            if left <= 0 or not self.read(min(left, 0.1)):
                break
        if at < 0:
            return False
        self.seen = at + len(want)
        return True

    def send(self, keys):
        os.write(self.master, keys.encode("utf-8"))

    def wait_exit(self):
        """The program's exit status once it has ended, reading on meanwhile; None on a time-out."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            status = self.child.poll()
            if status is not None:
                return status
            self.read(0.05)
        return None

    def kill(self):
        if self.child.poll() is None:
            os.killpg(self.child.pid, signal.SIGKILL)
            self.child.wait()


def main():
    if len(sys.argv) != 2:
        print("usage: pty_session.py PROGRAM", file=sys.stderr)
        return 2
    s = Session(sys.argv[1])
    steps = [
        ("the intro's credit line", "Από τον Ψηφιοπλαστουργίδη", " "),
        ("the name prompt", "Πως σε λένε ;", "nikos\r"),
        ("the menu", "Διάλεξε ....", "3"),
        ("the quiz's question", "Πόσο κάνει :", "1\r"),
        ("the right answer after a wrong one", "σωστή", None),
        ("the score board", "ΑΠΑΝΤΗΣΕΙΣ", None),
        ("the again prompt", "Τέλος", "\x1b"),
        ("the menu again", "Διάλεξε ....", "0"),
        ("the farewell", "Σε περιμένω να ξαναπαίξουμε NIKOS", None),
    ]
    failure = None
    for what, text, keys in steps:
        if not s.wait_for(text):
            failure = f"{what} ({text!r}) never came"
            break
        if keys is not None:
            s.send(keys)
    status = None if failure else s.wait_exit()
    if not failure and status is None:
        failure = "the program did not end after the farewell"
    s.kill()
    errors = s.child.stderr.read().decode("utf-8", "replace")
    if not failure and status != 0:
        failure = f"the program ended with status {status}, not 0"
    if not failure and errors:
        failure = "the program wrote on standard error"
    if failure:
        print(f"pty_session: {failure}", file=sys.stderr)
        print("--- what the program wrote on the terminal:", file=sys.stderr)
        print(s.output.decode("utf-8", "replace"), file=sys.stderr)
        print("--- on standard error:", file=sys.stderr)
        print(errors, file=sys.stderr)
        return 1
    print("pty_session: intro, name, menu, a quiz answered, menu, farewell; status 0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
