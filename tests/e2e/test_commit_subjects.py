"""The commit-msg hook holds commits to "area: what it does" in at most 72
characters, a blank line, then the body."""
import os
import subprocess
import tempfile

from host_e2e import SRC, check

HOOK = os.path.join(SRC, ".githooks", "commit-msg")

CASES = [
    ("uart: keep bytes during a flow suspend\n\nWhy it matters.\n", True, "a subject in the form"),
    ("uart: keep bytes\n", True, "a subject alone"),
    ("# a comment git adds\nboot: one report for a wrong or missing answer\n", True, "git's comment lines left out"),
    ("a: " + "x" * 69 + "\n", True, "72 characters"),
    ("a: " + "x" * 70 + "\n", False, "73 characters"),
    ("ci: wait for the unprivileged run's last processes before removing its user\n", False,
     "a subject of 75 characters"),
    ("Keys typed while output is drawn are kept\n", False, "no area"),
    ("uart:keep bytes\n", False, "no space after the area"),
    ("README: a missing BOOT is named in the case of its folder\n", True, "a file's name as the area"),
    ("uart: keep bytes\nand more on the second line\n", False, "no blank line after the subject"),
]

for text, passes, why in CASES:
    with tempfile.NamedTemporaryFile("w", suffix=".msg", delete=False) as message:
        message.write(text)
    try:
        result = subprocess.run(["sh", HOOK, message.name], capture_output=True, text=True)
    finally:
        os.unlink(message.name)
    check((result.returncode == 0) == passes,
          "%s: %s %s" % (why, "taken" if passes else "refused", result.stderr.strip()))
