#!/usr/bin/env python3
"""A stand-in for the command line in the fleet runner's tests.

It behaves as its --driver-settings JSON says and, unless told otherwise,
prints a result line on stdout as the real command does with --result-json.
Keys: serialNumber, exitCode, message, stderr (lines), tables, sleep (s),
die (killed by a signal), partial (tables of a "partial" line printed
first, as the command does while it runs), noResult, hang, barrier (a folder shared by the
children of one run), barrierCount (children that must have started),
waitForInterrupt (a path made once SIGINT, SIGTERM and SIGHUP are handled;
the child then waits for one and ends with exit code 128 + its number as the
command does on Ctrl+C, or with
dieOnInterrupt is killed as by a second signal).
An option --touch PATH among the arguments creates PATH first.
"""
import glob
import json
import os
import signal
import sys
import time

args = sys.argv[1:]
if "--touch" in args:
    open(args[args.index("--touch") + 1], "a").close()
given = args[args.index("--driver-settings") + 1]
# The fleet hands the settings through a pipe ("@-"), never on the command line.
settings = json.loads(sys.stdin.read() if given == "@-" else given)
partial = settings.get("partial")
if partial:
    print(json.dumps({"serial": settings.get("serialNumber", ""), "partial": True, "tables": partial},
                     ensure_ascii=False), flush=True)
for line in settings.get("stderr", []):
    print(line, file=sys.stderr, flush=True)

barrier = settings.get("barrier")
if barrier:
    me = str(os.getpid())
    open(os.path.join(barrier, "running-" + me), "w").close()
    # How many children run now, this one included; the test wants the most.
    with open(os.path.join(barrier, "seen-" + me), "w") as seen:
        seen.write(str(len(glob.glob(os.path.join(barrier, "running-*")))))
    open(os.path.join(barrier, "started-" + me), "w").close()
    need = settings.get("barrierCount", 1)
    deadline = time.time() + 60
    while len(glob.glob(os.path.join(barrier, "started-*"))) < need:
        if time.time() > deadline:
            print("no other child started", file=sys.stderr, flush=True)
            sys.exit(1)
        time.sleep(0.02)
    time.sleep(0.3)  # overlap with the children started next, if any
    os.remove(os.path.join(barrier, "running-" + me))

ready = settings.get("waitForInterrupt")
if ready:
    def interrupted(signum, frame):
        if settings.get("dieOnInterrupt"):
            os.kill(os.getpid(), signal.SIGKILL)
        print("Прервано.", file=sys.stderr, flush=True)
        result = {"serial": settings.get("serialNumber", ""), "exitCode": 128 + signum, "message": "Прервано.",
                  "tables": []}
        print(json.dumps(result, ensure_ascii=False), flush=True)
        sys.exit(128 + signum)
    for stop in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(stop, interrupted)
    open(ready, "w").close()
    time.sleep(3600)

time.sleep(settings.get("sleep", 0))
if settings.get("hang"):
    time.sleep(3600)
if settings.get("die"):
    os.kill(os.getpid(), signal.SIGKILL)
exit_code = settings.get("exitCode", 0)
if not settings.get("noResult"):
    result = {
        "serial": settings.get("serialNumber", ""),
        "model": "KORVEL test",
        "exitCode": exit_code,
        "seconds": 0.5,
        "message": settings.get("message", ""),
        "tables": settings.get("tables", []),
        "args": args,
    }
    print("a line before the result")
    print(json.dumps(result, ensure_ascii=False, separators=(",", ":")), flush=True)
sys.exit(exit_code)
