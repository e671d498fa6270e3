"""A private desktop with a real screen reader in it, for the tests of what a blind child hears.

One Xvfb (its own free display) with openbox, one private D-Bus session bus (which starts the
AT-SPI bus and registry on demand), a private HOME and XDG_RUNTIME_DIR, and Orca with its debug
log on a pseudo-terminal, read line by line as it speaks. Keys go through the X server with
xdotool, where Orca sees them first, as it sees a child's keyboard. Nothing here is shared with
another run: every process is this session's own and is ended by its id, and a process of the
session that outlives the teardown fails the test.
"""

import ctypes
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

# Every wait here scales with the machine: PP_TIME_SCALE (the sanitized build and a busy machine
# set it higher).
SCALE = float(os.environ.get("PP_TIME_SCALE", "1"))

NEEDED = ["Xvfb", "openbox", "dbus-daemon", "orca", "xdotool", "speech-dispatcher"]

# An utterance in Orca's log: "SPEECH OUTPUT: 'text'" and its voice, "{...}" or "[{...}]"; a text
# of several lines goes on over the log's following lines.
_SPEECH_START = "SPEECH OUTPUT: '"
_SPEECH_END = re.compile(r"'\s*(\[?\{.*\}\]?)?\s*$")


# Orca with its preferences in argv[1] and its whole debug log on standard output.
_ORCA_START = """
import sys
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open('/dev/stdout', 'w')
from orca import orca
manager = orca.getSettingsManager()
manager.activate(sys.argv[1], {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
"""


def _orca_python():
    """The interpreter Orca's launcher names (its modules are that interpreter's)."""
    try:
        with open(shutil.which("orca") or "/usr/bin/orca") as f:
            first = f.readline()
    except OSError:
        return "/usr/bin/python3"
    return first[2:].strip().split()[0] if first.startswith("#!") else "/usr/bin/python3"


class Unavailable(Exception):
    """The screen reader cannot start here; the test skips, saying why."""


class Leftover(Exception):
    """A process of the session outlived its teardown; the test fails, naming it."""


# Linux's prctl option that makes this process the reaper of its orphaned descendants.
_PR_SET_CHILD_SUBREAPER = 36


def _become_subreaper():
    """Orphans of the session's processes (a server that forks itself away) become ours, so
    that the teardown finds them; elsewhere than on Linux, they are found by their folder."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def _processes():
    """Every process now running: its id, its parent's, its session's and its command line."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
            with open("/proc/%s/cmdline" % name, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue  # ended meanwhile
        # The fields after the name in parentheses (which may hold spaces): state, ppid, pgrp,
        # session.
        fields = stat[stat.rfind(")") + 2:].split()
        if fields[0] == "Z":
            continue  # a zombie has ended; only its parent's wait is left
        found.append((int(name), int(fields[1]), int(fields[3]),
                      " ".join(a.decode("utf-8", "replace") for a in argv if a)))
    return found


def missing_tools():
    return [t for t in NEEDED if shutil.which(t) is None]


class Session:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="pp-orca-")
        _become_subreaper()
        self.procs = []
        self.heard = []  # every utterance, in order
        self.log = []  # every line of Orca's debug log
        self._partial = b""
        self._speech = None  # the lines of an utterance not yet ended
        self._fd = None
        self.env = None

    # ---- Starting --------------------------------------------------------------------------

    def start(self):
        gone = missing_tools()
        if gone:
            raise Unavailable("not installed: " + ", ".join(gone))
        home = os.path.join(self.dir, "home")
        run = os.path.join(self.dir, "run")
        os.makedirs(home)
        os.makedirs(run, mode=0o700)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": run,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "LANG": "C.UTF-8",
            "GNOME_ACCESSIBILITY": "1",
            "GTK_A11Y": "atspi",
            "ACCESSIBILITY_ENABLED": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
            # No sound server: speech-dispatcher's synthesiser plays to nothing, and Orca's log
            # still records every utterance.
            "PULSE_SERVER": "unix:" + os.path.join(run, "no-pulse"),
            # A speech client that finds no server starts one of its own, detached from its
            # parent, with the system's configuration (a real synthesiser). This session's
            # clients talk only to the server started below: the spawn command refuses.
            "SPEECHD_CMD": shutil.which("false") or "/bin/false",
        }
        self.env = env
        display = self._start_x()
        env["DISPLAY"] = display
        self._spawn(["openbox", "--config-file", "/dev/null"], quiet=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus()
        self._start_speech()
        self._start_orca()

    def _spawn(self, argv, quiet=False, **kw):
        out = subprocess.DEVNULL if quiet else None
        p = subprocess.Popen(
            argv, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
            start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def _start_x(self):
        r, w = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten",
                     "tcp", "-noreset"], quiet=True, pass_fds=(w,))
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20 * SCALE
        while not number.endswith(b"\n"):
            if not select.select([r], [], [], max(0, deadline - time.monotonic()))[0]:
                raise Unavailable("Xvfb did not say its display within %gs" % (20 * SCALE))
            chunk = os.read(r, 64)
            if not chunk:
                raise Unavailable("Xvfb ended before it said its display")
            number += chunk
        os.close(r)
        return ":" + number.decode().strip()

    def _start_bus(self):
        p = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.procs.append(p)
        line = p.stdout.readline().decode().strip()
        if not line:
            raise Unavailable("the private D-Bus session did not start")
        return line

    def _start_speech(self):
        # A speech server of this session's own, in the foreground (never one that spawns
        # itself away from its parent), with one output module that says nothing aloud, through
        # libao (which falls back to its null output): there is no sound device, and a
        # synthesiser whose audio cannot open leaves the reader waiting for it for ever.
        conf = os.path.join(self.dir, "speechd")
        os.makedirs(os.path.join(conf, "modules"))
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "libao"\n'
                    'AddModule "silent" "sd_generic" "silent.conf"\n'
                    'DefaultModule silent\n'
                    'LanguageDefaultModule "en" "silent"\n')
        with open(os.path.join(conf, "modules", "silent.conf"), "w") as f:
            f.write('GenericExecuteSynth "true"\n'
                    'AddVoice "en" "MALE1" "en"\n'
                    'AddVoice "el" "MALE1" "el"\n')
        # Any client's spawn that takes the system's command still asks the server, which reads
        # the user's configuration in the private HOME and refuses.
        user_conf = os.path.join(self.env["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(user_conf)
        with open(os.path.join(user_conf, "speechd.conf"), "w") as f:
            f.write("DisableAutoSpawn\n")
        sock_dir = os.path.join(self.env["XDG_RUNTIME_DIR"], "speech-dispatcher")
        os.makedirs(sock_dir, exist_ok=True)
        sock = os.path.join(sock_dir, "speechd.sock")
        self._spawn(["speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket", "-S", sock,
                     "-C", conf, "-L", os.path.join(self.dir, "speechd-log")], quiet=True)
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + sock
        deadline = time.monotonic() + 20 * SCALE
        while not os.path.exists(sock):
            if time.monotonic() > deadline:
                raise Unavailable("speech-dispatcher did not open its socket")
            time.sleep(0.05)

    def _start_orca(self):
        prefs = os.path.join(self.dir, "orca")
        os.makedirs(prefs)
        master, slave = pty.openpty()
        # Orca's own launcher will not start while any other process of this user is named
        # "orca" (another session's, on this machine), and with --replace it kills them all.
        # Started from the module under the interpreter's name, this session's Orca neither
        # looks for nor is found by another.
        p = subprocess.Popen(
            [_orca_python(), "-c", _ORCA_START, prefs], env=self.env,
            stdin=subprocess.DEVNULL, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        self.procs.append(p)
        self._fd = master
        self._orca = p
        # Orca is ready once it has spoken its welcome (it always does at start).
        if not self.wait_log(lambda line: "SPEECH OUTPUT" in line, 60):
            raise Unavailable("Orca did not speak within %gs; its log ended with:\n%s"
                              % (60 * SCALE, "\n".join(self.log[-15:])))

    # ---- Reading what Orca says ------------------------------------------------------------

    def pump(self, timeout):
        """Reads Orca's log for up to `timeout` seconds (scaled), or until a line comes."""
        if self._fd is None:
            time.sleep(min(timeout, 0.1))  # Orca is gone: nothing more will come
            return False
        got = False
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if not select.select([self._fd], [], [], max(0, left))[0]:
                return got
            try:
                chunk = os.read(self._fd, 65536)
            except OSError:
                self._fd = None
                return got
            if not chunk:
                return got
            data = self._partial + chunk
            *lines, self._partial = data.split(b"\n")
            for raw in lines:
                line = raw.decode("utf-8", "replace").rstrip("\r")
                self.log.append(line)
                self._read_speech(line)
                got = True
            if got:
                return True

    def _read_speech(self, line):
        if self._speech is None:
            at = line.find(_SPEECH_START)
            if at < 0:
                return
            rest = line[at + len(_SPEECH_START):]
            self._speech = []
        else:
            rest = line.strip()
        m = _SPEECH_END.search(rest)
        if m is None:
            self._speech.append(rest)
            return
        self._speech.append(rest[:m.start()])
        text = "\n".join(self._speech).strip()
        self._speech = None
        if text:
            self.heard.append(text)

    def _wait(self, items, pred, seconds, start=0):
        """The index of the first of `items` from `start` on that `pred` holds for, reading on
        as they come; None at the deadline (`seconds`, scaled)."""
        deadline = time.monotonic() + seconds * SCALE
        i = start
        while True:
            while i < len(items):
                if pred(items[i]):
                    return i
                i += 1
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.pump(min(left, 0.5))

    def wait_log(self, pred, seconds):
        """Whether a line of Orca's log from now on satisfies `pred` within `seconds`."""
        return self._wait(self.log, pred, seconds, len(self.log)) is not None

    def wait_heard(self, text, seconds, start=0):
        """The index of the first utterance from `start` on that holds `text`; None at the
        deadline (scaled)."""
        return self._wait(self.heard, lambda h: text in h, seconds, start)

    def quiet(self, seconds):
        """Reads on until Orca has spoken nothing for `seconds` (scaled)."""
        while True:
            n = len(self.heard)
            end = time.monotonic() + seconds * SCALE
            while time.monotonic() < end and len(self.heard) == n:
                self.pump(end - time.monotonic())
            if len(self.heard) == n:
                return

    # ---- Acting ----------------------------------------------------------------------------

    def spawn(self, argv, **kw):
        return self._spawn(argv, quiet=True, **kw)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30 * SCALE)

    def key(self, *names):
        """Keys pressed and released through the X server, a moment apart."""
        for n in names:
            self.xdotool("key", "--clearmodifiers", n)
            self.pump(0.15)

    def type(self, text):
        for ch in text:
            self.xdotool("type", "--delay", "60", ch)
            self.pump(0.15)

    def window_of(self, pid_name, seconds=60):
        """Waits for a window whose class holds `pid_name`; activates it."""
        deadline = time.monotonic() + seconds * SCALE
        while time.monotonic() < deadline:
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", pid_name],
                               env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=30 * SCALE)
            ids = r.stdout.split()
            if ids:
                wid = ids[-1].decode()
                subprocess.run(["xdotool", "windowactivate", "--sync", wid], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=30 * SCALE)
                return wid
            self.pump(0.5)
        return None

    def refocus(self, window):
        """Takes the focus from `window` and gives it back."""
        for verb in ("windowminimize", "windowactivate"):
            subprocess.run(["xdotool", verb, "--sync", window], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=30 * SCALE)
            self.pump(0.3)

    # ---- Ending ----------------------------------------------------------------------------

    def stop(self):
        """Ends every process of the session and removes its folder; raises Leftover, naming
        them, if any process of the session was still running after its own was ended."""
        # Orca and the programs it reads first, while the speech server and the buses they
        # talk to are still there: a reader whose server is gone speaks on into a new one.
        first = [p for p in self.procs if p is getattr(self, "_orca", None) or
                 p.args[0] not in ("Xvfb", "openbox", "dbus-daemon", "speech-dispatcher")]
        self._end([p for p in reversed(self.procs) if p in first])
        self._end([p for p in reversed(self.procs) if p not in first])
        # What the buses started on demand ends on its own as they go; whatever of the session
        # is still running after a moment has outlived it.
        deadline = time.monotonic() + 5 * SCALE
        while True:
            self._reap()
            left = self._stray()
            if not left or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        for pid, _, _, _ in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self._reap()
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None
        shutil.rmtree(self.dir, ignore_errors=True)
        if left:
            raise Leftover("still running after the session ended:\n" + "\n".join(
                "  %d %s" % (pid, argv) for pid, _, _, argv in left))

    def _end(self, procs):
        """Ends each of `procs` with its process group: asked first, then forced."""
        for p in procs:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in procs:
            try:
                p.wait(timeout=5 * SCALE)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
            # What else ran in its session (its own children) goes with it.
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def _stray(self):
        """The processes of the session still running: the orphans this process reaps, those
        in the sessions it started, and any whose command line names the session's folder."""
        sessions = {p.pid for p in self.procs}
        me = os.getpid()
        return [(pid, ppid, sid, argv) for pid, ppid, sid, argv in _processes()
                if pid != me and (ppid == me or sid in sessions or self.dir in argv)]

    def _reap(self):
        """Collects the orphans that ended as this process's children."""
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
