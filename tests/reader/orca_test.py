#!/usr/bin/env python3
"""A blind child plays with a real screen reader: Orca reading the program in a terminal
(xfce4-terminal, the reader mode) or the page as one file (Chromium, Firefox ESR), keys pressed
through the X server. What the child must hear: the intro's title, the name prompt, the menu's
five choices in order (greeting the name typed), a question with both factors and then its
count, and after the right product typed, the praise and then the score; on the page, Tab
then leaves the screen for the page's next control.

    orca_test.py terminal PROGRAM
    orca_test.py chromium|firefox PAGE.html

Exit status 77 (a skip) where Orca, or the browser, cannot start here, saying why.
"""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_session  # noqa: E402

SKIP = 77


class Failed(Exception):
    pass


def check(ok, what, s):
    if not ok:
        raise Failed("%s\nheard, in order:\n  %s" % (what, "\n  ".join(
            repr(h) for h in s.heard)))


def heard(s, text, seconds, start=0):
    i = s.wait_heard(text, seconds, start)
    check(i is not None, "waited %gs for Orca to say %r" % (seconds * orca_session.SCALE,
                                                          text), s)
    return i


def in_order(text, parts):
    at = 0
    for p in parts:
        at = text.find(p, at)
        if at < 0:
            return False
        at += len(p)
    return True


def start_terminal(s, program):
    # The terminal first, and the program once Orca reads it: Orca says what a terminal prints
    # while the terminal has the focus, as when a child starts the program from its shell.
    s.spawn(["xfce4-terminal", "--disable-server", "--geometry=100x30", "-x", "sh", "-c",
             'read go; PROPAIDEIA_READER=1 exec "$0" --mute', program])
    window = s.window_of("xfce4-terminal")
    check(window is not None, "no terminal window", s)
    # A window that took the focus as it was mapped, before Orca heard of the terminal, is not
    # read; the focus taken away and given back makes Orca follow it to the terminal.
    on_terminal = lambda line: "locusOfFocus: [terminal" in line  # noqa: E731
    if not any(on_terminal(line) for line in s.log):
        for _ in range(6):
            if s.wait_log(on_terminal, 5):
                break
            s.refocus(window)
    check(any(on_terminal(line) for line in s.log), "Orca never followed the focus to the "
          "terminal", s)
    s.quiet(0.5)
    s.key("Return")


def start_chromium(s, page):
    profile = os.path.join(s.dir, "chromium")
    os.makedirs(os.path.join(profile, "Default"))
    # Its interface in English offers to translate a Greek page, and the offer takes the focus.
    with open(os.path.join(profile, "Default", "Preferences"), "w") as f:
        f.write('{"translate": {"enabled": false}}')
    s.spawn(["chromium", "--no-sandbox", "--force-renderer-accessibility", "--lang=el",
             "--disable-features=Translate,TranslateUI", "--user-data-dir=" + profile,
             "--no-first-run", "--no-default-browser-check", "--disable-gpu",
             "--autoplay-policy=no-user-gesture-required", "--kiosk", "file://" + page])
    check(s.window_of("chromium") is not None, "no Chromium window", s)


def start_firefox(s, page):
    profile = os.path.join(s.dir, "firefox")
    os.makedirs(profile)
    with open(os.path.join(profile, "user.js"), "w") as f:
        f.write('user_pref("accessibility.force_disabled", -1);\n'
                'user_pref("media.cubeb.force_mock_context", true);\n'
                'user_pref("browser.shell.checkDefaultBrowser", false);\n'
                'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n'
                'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);\n'
                'user_pref("browser.aboutwelcome.enabled", false);\n')
    s.spawn(["firefox-esr", "--no-remote", "--profile", profile, "--kiosk", "file://" + page])
    check(s.window_of("firefox") is not None, "no Firefox window", s)


def play(s):
    # The intro's title and credit; nothing of its rain of digits.
    i = heard(s, "Ψηφιοπλαστουργίδη", 60)
    check(not any(re.fullmatch(r"[\d ]+", h) for h in s.heard[:i]), "digits read aloud", s)
    s.quiet(0.5)
    s.key("space")
    i = heard(s, "Πως σε λένε", 20, i)
    s.quiet(0.5)
    s.type("nikos")
    s.key("Return")
    # The menu greets the name typed (the keys reached the game, Latin letters in capitals),
    # and says its choices in the screen's order, as one announcement.
    i = heard(s, "Διάλεξε", 20, i)
    menu = s.heard[i]
    check(in_order(menu, ["NIKOS", "1/.", "2/.", "3/.", "4/.", "0/.", "Διάλεξε"]),
          "the menu heard whole and in order: %r" % menu, s)
    s.quiet(0.5)
    s.key("3")
    # A question with both factors, then its count.
    i = heard(s, "Πόσο κάνει", 20, i)
    question = s.heard[i]
    m = re.search(r"Πόσο κάνει : (\d+) × (\d+) =", question)
    check(m is not None, "a question with both factors: %r" % question, s)
    check(in_order(question, ["Πόσο κάνει", "δευτερόλεπτα"]),
          "the question before its count: %r" % question, s)
    s.quiet(0.5)
    s.type(str(int(m.group(1)) * int(m.group(2))))
    s.key("Return")
    # The praise, then the score with the one right answer.
    v = heard(s, "Μπράβο", 20, i + 1)
    j = heard(s, "ΣΩΣΤΕΣ 1", 20, v)
    check(v <= j, "the verdict before the score", s)
    check(in_order("\n".join(s.heard[v:j + 1]), ["Μπράβο", "ΑΠΑΝΤΗΣΕΙΣ 1, ΣΩΣΤΕΣ 1"]),
          "the verdict before the score", s)
    return j


def leave_page(s, since):
    # Tab leaves the screen for the page's next control (the sound's button), where the reader
    # is back in its browse mode and its own keys work.
    s.quiet(0.5)
    s.key("Tab")
    heard(s, "Ήχος", 20, since + 1)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("terminal", "chromium", "firefox"):
        print(__doc__, file=sys.stderr)
        return 2
    case, target = sys.argv[1], sys.argv[2]
    needed = {"terminal": "xfce4-terminal", "chromium": "chromium", "firefox": "firefox-esr"}
    if shutil.which(needed[case]) is None:
        print("skipped: %s is not installed" % needed[case])
        return SKIP
    if not os.path.exists(target):
        print("%s: not found" % target, file=sys.stderr)
        return 1
    try:
        with orca_session.Session() as s:
            {"terminal": start_terminal, "chromium": start_chromium,
             "firefox": start_firefox}[case](s, os.path.abspath(target))
            done = play(s)
            if case != "terminal":
                leave_page(s, done)
    except orca_session.Unavailable as e:
        print("skipped: Orca cannot start here: %s" % e)
        return SKIP
    except (Failed, orca_session.Leftover) as e:
        print("FAILED: %s" % e, file=sys.stderr)
        if isinstance(e.__context__, Failed):
            print("FAILED: %s" % e.__context__, file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
