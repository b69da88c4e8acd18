#!/usr/bin/python3
"""The settings dialog as a screen reader reads it, through AT-SPI.

Runs the real program's standalone dialog on the test's display with a
private session bus and the AT-SPI bus beside it, then reads the dialog's
accessible tree with pyatspi, as Orca does: every control that shows has a
name, the hotkey editor is one editable text named by its label with the
chord as its text, and Alt with a row's letter takes the focus there.

Usage: screenreader.py RINGCAST_BINARY (DISPLAY and XDG_* set by
run-with-xvfb.sh).
"""
import os
import subprocess
import sys
import tempfile
import time

SLOWDOWN = max(1, int(os.environ.get("RINGCAST_TEST_SLOWDOWN", "1") or 1))

# Each row's editor as read out, with the letter of its label's mnemonic.
ROWS = [
    ("Max Radius", "m", "spin button"),
    ("Animation Speed", "s", "spin button"),
    ("Ring Color", "r", "combo box"),
    ("Size (%)", "z", "spin button"),
    ("Enable Animation", "e", "check box"),
    ("Effect", "t", "combo box"),
    ("Contrast Outline", "u", "check box"),
    ("Follow Pointer", "i", "check box"),
    ("Reduced Motion", "n", "combo box"),
    ("Enable Shake Trigger", "h", "check box"),
    ("Shake Distance (px)", "d", "spin button"),
    ("Shake Window (ms)", "w", "spin button"),
    ("Required Alternations", "l", "spin button"),
    ("Hotkey", "k", "text"),
    ("Double-Tap Ctrl", "b", "check box"),
    ("Ignore Shake While Dragging", "g", "check box"),
    ("Ignore Shake In Full Screen", "f", "check box"),
    ("Programs Without Shake", "p", "text"),
]
CONTROLS = {"spin button", "combo box", "check box", "text", "push button"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds * SLOWDOWN
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def start_session_bus(folder):
    daemon = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=1",
         "--address=unix:dir=" + folder],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return daemon, daemon.stdout.readline().strip()


def main():
    import pyatspi  # after the bus address is set: it connects on import

    desktop = pyatspi.Registry.getDesktop(0)

    def application():
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "ringcast":
                return app
        return None

    app = wait_for(application, 20)
    check(app is not None, "ringcast is not on the AT-SPI desktop")
    if app is None:
        return
    dialog = wait_for(lambda: app.childCount and app.getChildAtIndex(0), 10)
    check(dialog is not None and dialog.name == "Ringcast Settings",
          "the dialog is not named: %r" % (dialog and dialog.name))

    def walk(node, found):
        found.append(node)
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), found)
        return found

    def text_of(node):
        try:
            return node.queryText().getText(0, -1)
        except NotImplementedError:
            return None

    shown = [n for n in walk(dialog, [])
             if n.getState().contains(pyatspi.STATE_SHOWING)]
    for node in shown:
        if node.getRoleName() in CONTROLS:
            check(node.name.strip() != "", "a %s has no name" % node.getRoleName())
        check(node.getRoleName() not in ("filler", "unknown"),
              "a %s named %r stands in the tree" % (node.getRoleName(), node.name))
    editors = [n for n in shown if n.getRoleName() in CONTROLS - {"push button"}]
    # The combo box reads as its current item; its label names it by relation.
    names = [n.name if n.getRoleName() != "combo box" else "(a list)" for n in editors]
    expected = [row[0] if row[2] != "combo box" else "(a list)" for row in ROWS]
    check(names == expected, "the editors read %r" % names)
    buttons = [n.name for n in shown if n.getRoleName() == "push button"]
    check(buttons == ["Clear", "Try", "OK", "Cancel"], "the buttons read %r" % buttons)

    hotkey = [n for n in editors if n.name == "Hotkey"]
    check(len(hotkey) == 1, "no single hotkey editor")
    if hotkey:
        node = hotkey[0]
        check(node.getRoleName() == "text", "the hotkey editor is a %s" % node.getRoleName())
        check(node.childCount == 0, "the hotkey editor has %d children" % node.childCount)
        check(text_of(node) == "Ctrl+Alt+M", "the hotkey editor reads %r" % text_of(node))
        check(node.getState().contains(pyatspi.STATE_EDITABLE), "the hotkey editor is not editable")
        check(node.getState().contains(pyatspi.STATE_FOCUSABLE), "the hotkey editor takes no focus")
        labels = [r.getTarget(0).name for r in node.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
        check(labels == ["Hotkey:"], "the hotkey editor is labelled by %r" % labels)

    def focused():
        for node in walk(dialog, []):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        return None

    def on(node, name, role):
        return node is not None and node.getRoleName() == role and (node.name == name or role == "combo box")

    for name, letter, role in ROWS:
        # Each press a move of the focus, and never from the hotkey editor,
        # which takes Alt and a letter as a chord.
        for _ in range(3):
            now = focused()
            if not (on(now, name, role) or on(now, "Hotkey", "text")):
                break
            subprocess.run(["xdotool", "key", "Tab"], check=True)
            before = (now.getRoleName(), now.name)
            wait_for(lambda: (lambda f: f is None or (f.getRoleName(), f.name) != before)(focused()), 2)
        subprocess.run(["xdotool", "key", "alt+" + letter], check=True)
        node = wait_for(lambda: (lambda f: f if on(f, name, role) else None)(focused()), 5)
        check(node is not None, "Alt+%s: the focus is on %r, not %s" % (
            letter, getattr(focused(), "name", None), name))
        if role == "check box":
            # Its mnemonic toggles it too; put it back.
            subprocess.run(["xdotool", "key", "space"], check=True)
    # Nothing was recorded on the way.
    if hotkey:
        check(text_of(hotkey[0]) == "Ctrl+Alt+M", "the hotkey editor reads %r at the end" % text_of(hotkey[0]))


if __name__ == "__main__":
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        daemon, address = start_session_bus(folder)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8", LANGUAGE="")
        ringcast = subprocess.Popen([binary, "--settings"], env=env, stderr=subprocess.PIPE, text=True)
        # The AT-SPI bus comes after the program: Qt 5.15 that finds it
        # already there registers before its connection to it is up, and
        # never again.
        time.sleep(1 * SLOWDOWN)
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stderr=subprocess.DEVNULL)
        try:
            main()
        finally:
            for process in (ringcast, launcher, daemon):
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
    print("%d failures" % len(failures))
    sys.exit(1 if failures else 0)
