#!/usr/bin/env python3
"""Start-up time and memory at rest of the window program on a generated data
folder; run by hand, not part of the tests.

Usage: startup.py BUILD_DIR DATA_DIR [--runs N] [--rest SECONDS]

  BUILD_DIR  a build made with KORVEL_TEST_HOOKS=ON (build-test): its
             program reports the moment its event loop first goes idle
  DATA_DIR   a folder from bench/search/make_catalogue.py, e.g.
               make_catalogue.py DATA - 100000 --rtf-size 2048 --remind-every 10
  --runs N        starts measured (default 5; one more before them warms the
                  file cache and writes the first-run settings)
  --rest SECONDS  how long the last run is left alone before its memory is
                  read (default 60)

The program's folder is its data folder, so bin/korvel (with fonts/ and
korvel.lng) is copied into DATA_DIR. Each run gets its own HOME, XDG folders
and settings under DATA_DIR/.startup-bench, offscreen (QT_QPA_PLATFORM).

Figures, against the targets (1.5 s, 250 MB):
  idle     exec to the first time the event loop has nothing left to do
           after the window with its tree was shown (the program prints it
           when KORVEL_REPORT_IDLE is set)
  quiet    exec to the last CPU tick of the process before a second without
           one (its background work included: stale temporaries removed)
  rss      VmRSS after the rest; peak is VmHWM
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

IDLE_TARGET_S = 1.5
RSS_TARGET_MB = 250
TICK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def prepare(build, data):
    binary = os.path.join(build, "bin")
    shutil.copy2(os.path.join(binary, "korvel"), os.path.join(data, "korvel"))
    for extra in ("korvel.lng", "ding.mp3"):
        if os.path.exists(os.path.join(binary, extra)):
            shutil.copy2(os.path.join(binary, extra), os.path.join(data, extra))
    if os.path.isdir(os.path.join(binary, "fonts")):
        shutil.copytree(os.path.join(binary, "fonts"), os.path.join(data, "fonts"), dirs_exist_ok=True)
    home = os.path.join(data, ".startup-bench")
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_DATA_HOME": os.path.join(home, "share"),
        "XDG_STATE_HOME": os.path.join(home, "state"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "QT_QPA_PLATFORM": "offscreen",
        "KORVEL_REPORT_IDLE": "1",
    })
    for key in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
        os.makedirs(env[key], mode=0o700, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return env


def run_once(data, env, rest):
    start = time.monotonic()
    proc = subprocess.Popen([os.path.join(data, "korvel")], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    idle = []

    def read_stderr():
        for line in proc.stderr:
            if line.startswith("korvel-idle ") and not idle:
                idle.append(int(line.split()[1]) / 1000.0)

    reader = threading.Thread(target=read_stderr, daemon=True)
    reader.start()
    # The last moment the CPU ticks moved, until a second passes without.
    last_ticks, last_change = cpu_ticks(proc.pid), time.monotonic()
    deadline = start + 120
    while time.monotonic() < deadline:
        time.sleep(0.01)
        if proc.poll() is not None:
            raise SystemExit("korvel ended early (%d)" % proc.returncode)
        ticks = cpu_ticks(proc.pid)
        now = time.monotonic()
        if ticks != last_ticks:
            last_ticks, last_change = ticks, now
        elif idle and now - last_change >= 1.0:
            break
    quiet = last_change - start
    rss = peak = 0
    cpu_at_rest = None
    if rest > 0:
        t0, c0 = time.monotonic(), cpu_ticks(proc.pid)
        time.sleep(rest)
        cpu_at_rest = (cpu_ticks(proc.pid) - c0) / TICK / (time.monotonic() - t0) * 100
    rss, peak = status_kb(proc.pid, "VmRSS"), status_kb(proc.pid, "VmHWM")
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    reader.join(timeout=5)
    if not idle:
        raise SystemExit("no idle report: is BUILD_DIR built with KORVEL_TEST_HOOKS=ON?")
    return idle[0] - start, quiet, rss / 1024.0, peak / 1024.0, cpu_at_rest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("data")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--rest", type=float, default=60)
    args = parser.parse_args()
    build, data = os.path.abspath(args.build), os.path.abspath(args.data)
    with open(os.path.join(data, "test.ids"), "rb") as f:
        notes = sum(1 for _ in f)
    env = prepare(build, data)
    run_once(data, env, 0)  # warms the cache, writes the first-run settings
    # No sound device offscreen: its message box would be the first idle.
    settings = os.path.join(env["XDG_CONFIG_HOME"], "Software", "Temp", "korvel.json")
    with open(settings, encoding="utf-8") as f:
        values = json.load(f)
    values.setdefault("KORVEL", {})["AudioErrHide"] = "1"
    with open(settings, "w", encoding="utf-8") as f:
        json.dump(values, f, ensure_ascii=False, indent=4)
    idles, quiets = [], []
    for i in range(args.runs):
        last = i == args.runs - 1
        idle, quiet, rss, peak, cpu = run_once(data, env, args.rest if last else 0)
        idles.append(idle)
        quiets.append(quiet)
        print("run %d: idle %.3f s, quiet %.3f s, rss %.0f MB, peak %.0f MB%s" %
              (i + 1, idle, quiet, rss, peak, "" if cpu is None else ", cpu at rest %.2f%%" % cpu), flush=True)
    idle = statistics.median(idles)
    print("%d notes: start-up to idle %.3f s (median of %d; target %.1f s: %s), CPU quiet after %.3f s" %
          (notes, idle, len(idles), IDLE_TARGET_S, "ok" if idle <= IDLE_TARGET_S else "OVER",
           statistics.median(quiets)))
    print("%d notes: memory after %.0f s at rest %.0f MB (target %d MB: %s), peak %.0f MB" %
          (notes, args.rest, rss, RSS_TARGET_MB, "ok" if rss <= RSS_TARGET_MB else "OVER", peak))


if __name__ == "__main__":
    sys.exit(main())
