# --help, -h and --version answer on standard output with status 0, before
# any port is opened; every other command line is the program's, and a
# syntax error stays one.
import subprocess

from host_e2e import TARVIK, check, need_binaries

need_binaries()


def run(*args):
    env = {"PATH": "/usr/bin:/bin", "TARVIK_COM1": "/dev/tarvik-no-such-device", "TERM": "dumb"}
    result = subprocess.run([TARVIK] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, timeout=20)
    return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")


for word in ("--help", "-h"):
    status, out, err = run(word)
    check(status == 0, word + ": status 0")
    check(out.startswith("++++ USAGE: TARVIK") and "ILLEGAL SYNTAX" not in out, word + ": the usage text")
    check("TARVIK_COM1" in out and "F1" in out and "man tarvik" in out, word + ": and the host's part")
    check(err == "", word + ": no port was opened, nothing on standard error (%r)" % err)

status, out, err = run("--version")
check((status, out, err) == (0, "tarvik 1.44\n", ""), "--version: the version alone, status 0")

for args in (("--help", "2"), ("-H",), ("--HELP",)):
    status, out, err = run(*args)
    check(status == 2 and "++++ ERROR: ILLEGAL SYNTAX" in out, "%s: a syntax error as before" % " ".join(args))
