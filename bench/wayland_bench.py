#!/usr/bin/env python3
"""The Wayland overlay beside the translucent X11 path, on one machine.

Runs a headless sway (as nobody when run as root) and an Xvfb with xcompmgr,
then, in interleaved rounds:
  - `ringcast --locate` with no copy running: request to first frame (the
    process's start to "Wayland overlay: first frame committed" on sway, to
    "Animation started at position" on X11, whose first put follows it at
    once), and the whole process's CPU;
  - with a copy running (the request carried by the X display, as XWayland
    does in a session): request to first frame, and the copy's CPU per
    animation;
  - the copy's wake-ups (context switches of all its threads) while idle.
Prints medians. Usage: bench/wayland_bench.py BUILD_DIR [ROUNDS]
"""
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

build = os.path.abspath(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
ringcast = os.path.join(build, "app", "ringcast")
tmp = tempfile.mkdtemp(prefix="ringcast-wlbench-")
procs = []


def start(cmd, env, **kw):
    p = subprocess.Popen(cmd, env=env, **kw)
    procs.append(p)
    return p


def wait_for(pred, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(0.01)
    return False


class Lines:
    """A process's merged output, each line with the time it was read."""

    def __init__(self, proc):
        self.q = queue.Queue()
        threading.Thread(target=self._read, args=(proc,), daemon=True).start()

    def _read(self, proc):
        for line in proc.stdout:
            self.q.put((time.monotonic(), line.decode(errors="replace")))

    def until(self, text, timeout=10.0):
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("no line with " + text)
            at, line = self.q.get(timeout=left)
            if text in line:
                return at


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wakeups(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def xserver():
    # Other servers on the machine may take the number it was given: again.
    for _ in range(5):
        r, w = os.pipe()
        start(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp"], os.environ,
              pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        xdisplay = ":" + os.read(r, 16).decode().strip()
        os.close(r)
        xenv = dict(os.environ, DISPLAY=xdisplay)
        if subprocess.run(["xdotool", "mousemove", "400", "300"], env=xenv, stderr=subprocess.DEVNULL).returncode:
            continue
        start(["xcompmgr"], xenv)
        return xdisplay
    raise RuntimeError("no X server")


def main():
    root = os.geteuid() == 0
    runtime = os.path.join(tmp, "runtime")
    os.mkdir(runtime, 0o700)
    os.chmod(tmp, 0o755)
    if root:
        os.chown(runtime, 65534, 65534)
    config = os.path.join(tmp, "sway.conf")
    with open(config, "w") as f:
        f.write("default_border none\noutput HEADLESS-1 resolution 1280x800 position 0 0\n")
    os.chmod(config, 0o644)
    senv = {"PATH": os.environ["PATH"], "HOME": tmp, "XDG_RUNTIME_DIR": runtime, "WLR_BACKENDS": "headless",
            "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if root else []
    start(prefix + ["sway", "-c", config], senv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: any(n.startswith("wayland-") and not n.endswith(".lock") for n in os.listdir(runtime)))
    display = next(n for n in os.listdir(runtime) if n.startswith("wayland-") and not n.endswith(".lock"))
    ipc = next(os.path.join(runtime, n) for n in os.listdir(runtime) if n.startswith("sway-ipc"))
    wenv = dict(os.environ, WAYLAND_DISPLAY=display, XDG_RUNTIME_DIR=runtime, SWAYSOCK=ipc)
    start([os.path.join(build, "tests", "wayland", "virtualpointer")], wenv, stdin=subprocess.PIPE,
          stdout=subprocess.DEVNULL)
    time.sleep(0.3)
    subprocess.run(["swaymsg", "-s", ipc, "seat", "seat0", "cursor", "set", "400", "300"], env=wenv,
                   stdout=subprocess.DEVNULL, check=True)

    # One X display for each: a display has one running copy.
    xdisplays = [xserver(), xserver()]

    common = {"XDG_CONFIG_HOME": os.path.join(tmp, "config"), "LANG": "C.UTF-8",
              "DBUS_SESSION_BUS_ADDRESS": "disabled:"}
    envs = {
        "x11": dict({k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")},
                    DISPLAY=xdisplays[0], **common),
        "wayland": dict({k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}, DISPLAY=xdisplays[1],
                        WAYLAND_DISPLAY=display, XDG_RUNTIME_DIR=runtime, **common),
    }
    first = {"x11": "Animation started at position", "wayland": "Wayland overlay: first frame committed"}
    os.makedirs(common["XDG_CONFIG_HOME"] + "/Ringcast", exist_ok=True)
    with open(common["XDG_CONFIG_HOME"] + "/Ringcast/Settings.conf", "w") as f:
        f.write("[General]\n")

    once = {k: [] for k in envs}
    once_cpu = {k: [] for k in envs}
    for _ in range(rounds):
        for kind, env in envs.items():
            t0 = time.monotonic()
            p = subprocess.Popen([ringcast, "--locate"], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            lines = Lines(p)
            once[kind].append((lines.until(first[kind]) - t0) * 1000)
            _, status, usage = os.wait4(p.pid, 0)
            once_cpu[kind].append((usage.ru_utime + usage.ru_stime) * 1000)

    copies = {}
    for kind, env in envs.items():
        p = start([ringcast], env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        copies[kind] = (p, Lines(p))
        copies[kind][1].until("Ringcast started")
    time.sleep(1)
    copy_ms = {k: [] for k in envs}
    copy_cpu = {k: [] for k in envs}
    for _ in range(rounds):
        for kind, env in envs.items():
            p, lines = copies[kind]
            before = cpu_ticks(p.pid)
            t0 = time.monotonic()
            subprocess.run([ringcast, "--locate"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            copy_ms[kind].append((lines.until(first[kind]) - t0) * 1000)
            lines.until("Animation finished")
            time.sleep(0.2)
            copy_cpu[kind].append((cpu_ticks(p.pid) - before) * 1000 / os.sysconf("SC_CLK_TCK"))
    idle = {}
    for kind in envs:
        p, _ = copies[kind]
        a = wakeups(p.pid)
        time.sleep(10)
        idle[kind] = wakeups(p.pid) - a

    print(f"rounds: {rounds}, medians")
    print("| | X11 (translucent, xcompmgr) | Wayland (sway, layer shell) |")
    print("|---|---|---|")
    print(f"| --locate, no copy: request to first frame, ms | {statistics.median(once['x11']):.1f} | "
          f"{statistics.median(once['wayland']):.1f} |")
    print(f"| --locate, no copy: process CPU, ms | {statistics.median(once_cpu['x11']):.1f} | "
          f"{statistics.median(once_cpu['wayland']):.1f} |")
    print(f"| --locate to a copy: request to first frame, ms | {statistics.median(copy_ms['x11']):.1f} | "
          f"{statistics.median(copy_ms['wayland']):.1f} |")
    print(f"| the copy's CPU per animation, ms | {statistics.mean(copy_cpu['x11']):.1f} | "
          f"{statistics.mean(copy_cpu['wayland']):.1f} |")
    print(f"| the copy's wake-ups in 10 s idle | {idle['x11']} | {idle['wayland']} |")


try:
    main()
finally:
    for p in reversed(procs):
        p.terminate()
    for p in procs:
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
    shutil.rmtree(tmp, ignore_errors=True)
