#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""xordecode-cli's bash completion as a user meets it: keys typed into an
interactive bash (bash -i on a terminal), Tab pressed, and the finished
command line's words printed by the shell itself. File names with spaces
complete to one word each, in folders with spaces too; options complete.
Run with bash-completion loaded (its _filedir) where it is installed, and
with the completion file alone.
   completion_test.py COMPLETION_FILE WORK_DIR"""
import os
import pty
import select
import subprocess
import sys
import time

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

FILES = ["one file.bin", "other.txt", "two words.txt", "sub dir/in side.bin"]

# (what is typed, the words of the command line once completed, needs _filedir)
CASES = [
    ("xordecode-cli 5A one\t", ["xordecode-cli", "5A", "one file.bin"], False),
    ("xordecode-cli -o tw\t5A one\t", ["xordecode-cli", "-o", "two words.txt", "5A", "one file.bin"], False),
    ("xordecode-cli 5A sub\tin\t", ["xordecode-cli", "5A", "sub dir/in side.bin"], False),
    ("xordecode-cli --guess sub\tin\t", ["xordecode-cli", "--guess", "sub dir/in side.bin"], False),
    ("xordecode-cli --ver\t", ["xordecode-cli", "--version"], False),
    # An opening quote, as bash-completion understands it.
    ("xordecode-cli 5A 'one\t", ["xordecode-cli", "5A", "one file.bin"], True),
]


class Shell:
    """An interactive bash on a pseudo-terminal."""

    def __init__(self, rcfile, cwd):
        self.master, slave = pty.openpty()
        env = {"PATH": os.environ["PATH"], "HOME": cwd, "TERM": "dumb", "INPUTRC": "/dev/null", "LANG": "C.UTF-8"}
        self.proc = subprocess.Popen(["bash", "--noprofile", "--rcfile", rcfile, "-i"], stdin=slave, stdout=slave,
                                     stderr=slave, cwd=cwd, env=env, start_new_session=True)
        os.close(slave)
        self.count = 0

    def run(self, keys):
        """Types KEYS, then, at the start of the line, a printf of each word; returns the words."""
        self.count += 1
        # The marker's text typed differs from what it prints.
        marker = f"DONE{self.count + 1000}"
        typed = keys + "\x01printf 'W[%s]\\n' \r" + f"echo DONE$(({self.count}+1000))\r"
        os.write(self.master, typed.encode())
        output = b""
        deadline = time.monotonic() + 10
        while marker.encode() not in output:
            left = deadline - time.monotonic()
            if left <= 0:
                # Left waiting for more, e.g. inside an unclosed quote: a fresh line for the next case.
                os.write(self.master, b"\x03")
                return [f"no answer; the terminal shows {output.decode(errors='replace')!r}"]
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                output += os.read(self.master, 4096)
        lines = output.decode(errors="replace").replace("\r", "").split("\n")
        return [line[2:-1] for line in lines if line.startswith("W[") and line.endswith("]")]

    def close(self):
        os.write(self.master, b"exit\r")
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)


def main():
    completion, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    for name in FILES:
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "w").close()
    modes = [("alone", False)]
    if os.path.exists(BASH_COMPLETION):
        modes.insert(0, ("with bash-completion", True))
    else:
        print(f"note: {BASH_COMPLETION} not installed; only the completion file alone is tried")
    failures = 0
    for mode, with_filedir in modes:
        rcfile = os.path.join(work, ".bashrc-test")
        with open(rcfile, "w") as rc:
            rc.write("PS1='$ '\n")
            if with_filedir:
                rc.write(f"source {BASH_COMPLETION}\n")
            rc.write(f"source '{completion}'\n")
        shell = Shell(rcfile, work)
        try:
            for keys, expected, needs_filedir in CASES:
                if needs_filedir and not with_filedir:
                    continue
                words = shell.run(keys)
                if words != expected:
                    failures += 1
                    print(f"FAIL ({mode}): {keys!r} completed to {words}, not {expected}", file=sys.stderr)
        finally:
            shell.close()
            os.remove(rcfile)
        print(f"completion {mode}: checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
