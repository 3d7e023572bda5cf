#!/usr/bin/env python3
"""Makes the example files with veltara-cli and runs every line of their
commands.txt from their folder, as a user would: each must end with exit
status 0, show no error box and no warning (--json: the examples are valid
inputs, so no file of them is rejected), and leave its result folder not
empty.

    check_commands.py VELTARA_CLI [FOLDER]

Without FOLDER the examples go to a temporary folder that is removed after.
Prints one line per command with its time; exits 1 when any fails."""
import json
import os
import shlex
import subprocess
import sys
import tempfile
import time


def run_line(cli, folder, line):
    """Runs one line of commands.txt; returns a list of faults (empty: good)."""
    args = shlex.split(line)
    if not args or args[0] != "veltara-cli":
        return ["the line does not start with veltara-cli"]
    results = [v for v in args[1:] if v.startswith("Результаты/")]
    if len(results) != 1:
        return ["the line names no result folder under Результаты/"]
    proc = subprocess.run([cli] + args[1:] + ["--json"], cwd=folder, capture_output=True, text=True, timeout=600)
    faults = []
    if proc.returncode != 0:
        faults.append("exit status %d" % proc.returncode)
    for out in proc.stdout.splitlines():
        box = json.loads(out)
        if box["kind"] != "info":
            faults.append("%s box: %s" % (box["kind"], box["text"]))
    result = os.path.join(folder, results[0])
    if not os.path.isdir(result) or not os.listdir(result):
        faults.append("nothing written into " + results[0])
    if faults:
        faults.append("stdout: " + proc.stdout.strip())
        faults.append("stderr tail: " + proc.stderr.strip()[-2000:])
    return faults


def check(cli, folder):
    made = subprocess.run([cli, "--examples", folder], capture_output=True, text=True)
    if made.returncode != 0:
        print("veltara-cli --examples failed:", made.stderr)
        return 1
    with open(os.path.join(folder, "commands.txt"), encoding="utf-8") as f:
        lines = [l.strip() for l in f if l.strip()]
    failed = 0
    commands = set()
    for line in lines:
        started = time.monotonic()
        faults = run_line(cli, folder, line)
        command = shlex.split(line)[1] if len(shlex.split(line)) > 1 else line
        commands.add(command)
        print("%-40s %5.1f s  %s" % (command, time.monotonic() - started, "ok" if not faults else "FAILED"))
        for fault in faults:
            print("    " + fault)
        failed += bool(faults)
    if len(commands) != 15:
        print("commands.txt holds %d distinct tools, not 15" % len(commands))
        failed += 1
    return 1 if failed else 0


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    cli = os.path.abspath(sys.argv[1])
    if len(sys.argv) == 3:
        return check(cli, os.path.abspath(sys.argv[2]))
    with tempfile.TemporaryDirectory(prefix="veltara-examples-") as folder:
        return check(cli, folder)


if __name__ == "__main__":
    sys.exit(main())
