#!/usr/bin/env python3
"""Times two whole commands side by side and prints their ratio.

Usage: pair_time.py [-n RUNS] [--warmup N] [--target RATIO] [--label TEXT]
                    [--before-a CMD] [--before-b CMD] A_COMMAND B_COMMAND

Each command is one string, run through /bin/sh (so "touch F; exec CMD"
works). A and B run in turn, A B A B ..., after N warm-up pairs that are
not counted; the ratio A/B is taken pair by pair, so a machine that speeds
up or slows down during the call moves both sides. Prints the median (with
min and max) of the wall time, the CPU time (user + system) and the peak
memory of each, the median wall ratio, and, with --target, whether that
median is within it. --before-a and --before-b run before each run of A or
B, untimed (to remove what the last run wrote, say). Output of the
commands is thrown away."""
import argparse
import os
import statistics
import subprocess
import sys
import time


def run(command):
    """(wall s, cpu s, peak MiB) of one run; exits on a failed command."""
    start = time.monotonic()
    child = subprocess.Popen(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("command failed (exit %d): %s" % (child.returncode, command))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def prepare(command):
    if command and subprocess.call(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL) != 0:
        sys.exit("command failed: %s" % command)


def spread(values, unit):
    return "%8.3f%s (min %.3f, max %.3f)" % (statistics.median(values), unit, min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description="Times two commands side by side.")
    parser.add_argument("-n", "--runs", type=int, default=10)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--target", type=float, help="the most the median wall ratio A/B may be")
    parser.add_argument("--label", default="A/B")
    parser.add_argument("--before-a", default="")
    parser.add_argument("--before-b", default="")
    parser.add_argument("a")
    parser.add_argument("b")
    args = parser.parse_args()

    def pair():
        prepare(args.before_a)
        a = run(args.a)
        prepare(args.before_b)
        return a, run(args.b)

    for _ in range(args.warmup):
        pair()
    a_runs, b_runs, ratios = [], [], []
    for _ in range(args.runs):
        a, b = pair()
        a_runs.append(a)
        b_runs.append(b)
        ratios.append(a[0] / b[0])
    for name, runs in (("A", a_runs), ("B", b_runs)):
        print("  %s wall %s   cpu %s   peak %s" % (name, spread([r[0] for r in runs], " s"),
                                                 spread([r[1] for r in runs], " s"),
                                                 spread([r[2] for r in runs], " MiB")))
    ratio = statistics.median(ratios)
    verdict = ""
    if args.target is not None:
        verdict = "   target <= %g: %s" % (args.target, "met" if ratio <= args.target else "NOT MET")
    print("  %s wall ratio %.4f (min %.4f, max %.4f, %d pairs)%s" % (args.label, ratio, min(ratios), max(ratios),
                                                                   len(ratios), verdict))


if __name__ == "__main__":
    main()
