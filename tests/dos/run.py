# Runs the DOS tests (tests/dos/test_*.py, or those named), one after
# another: each runs DOSBox at full speed on a core of its own, at the line
# rate, and two side by side on a two-core machine would take each other's
# time. Ends with the count of passed and failed tests.
import glob
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
names = sys.argv[1:] or sorted(os.path.basename(p)[5:-3] for p in glob.glob(os.path.join(here, "test_*.py")))
env = dict(os.environ, PYTHONPATH=here + os.pathsep + os.environ.get("PYTHONPATH", ""))
passed, failed = 0, []
for name in names:
    started = time.time()
    result = subprocess.run([sys.executable, os.path.join(here, "test_%s.py" % name)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    seconds = time.time() - started
    if result.returncode == 0:
        passed += 1
        print("PASS dos_%s (%.1f s)" % (name, seconds))
    else:
        failed.append(name)
        print("FAIL dos_%s (%.1f s)\n%s" % (name, seconds, result.stdout))
print("%d passed, %d failed" % (passed, len(failed)))
sys.exit(1 if failed else 0)
