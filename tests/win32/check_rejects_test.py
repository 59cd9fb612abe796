#!/usr/bin/env python3
"""The Windows-header check on a small product tree of its own: clean files pass, and files
that include a Linux header or a private platform-layer header (directly, through a product
header, or by a relative path) fail, each named with the reason."""
import json
import os
import subprocess
import sys
import tempfile

FILES = {
    "platform/include/platform/secret.h": "int platform_secret();\n",
    "app/include/app/posix_helper.h": "#include <pthread.h>\ninline int helper() { return 1; }\n",
    "app/src/clean.cpp": "#include <windows.h>\n#include <cstring>\n"
                         "int clean() { return (int)GetTickCount() + (int)strlen(\"x\"); }\n",
    "app/src/posix.cpp": "#include <unistd.h>\nint posix() { return (int)getpid(); }\n",
    "app/src/private.cpp": "#include <platform/secret.h>\nint priv() { return platform_secret(); }\n",
    "app/src/relative.cpp": "#include \"../../platform/include/platform/secret.h\"\n"
                            "int rel() { return platform_secret(); }\n",
    "app/src/indirect.cpp": "#include \"app/posix_helper.h\"\nint indirect() { return helper(); }\n",
    "app/src/linux_call.cpp": "#include <cstdlib>\nint call() { return setenv(\"a\", \"b\", 1); }\n",
    # Not product code: never checked.
    "tests/app/test_only.cpp": "#include <unistd.h>\nint t() { return 0; }\n",
}
EXPECTED_FAILURES = {
    "app/src/posix.cpp": "<unistd.h>",
    "app/src/private.cpp": "platform/secret.h",
    "app/src/relative.cpp": "platform layer's platform/include/platform/secret.h",
    "app/src/indirect.cpp": "app/include/app/posix_helper.h includes <pthread.h>",
}


def main():
    check = sys.argv[1]
    with tempfile.TemporaryDirectory() as root:
        for name, text in FILES.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        build = os.path.join(root, "build")
        os.makedirs(build)
        flags = f"-I{root}/app/include -I{root}/platform/include -isystem /usr/include/jsoncpp -DUNICODE"
        entries = [{"directory": build, "file": os.path.join(root, n),
                    "command": f"/usr/bin/c++ {flags} -o x.o -c {os.path.join(root, n)}"}
                   for n in FILES if n.endswith(".cpp")]
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump(entries, f)
        run = subprocess.run([sys.executable, check, "--source", root, "--build", build, "--jobs", "2"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(run.stdout)
    if run.returncode == 77:
        return 77
    failures = []
    if run.returncode != 1:
        failures.append(f"exit status {run.returncode}, expected 1")
    blocks = {}
    current = None
    for line in run.stdout.splitlines():
        if line.startswith("FAIL "):
            current = line[5:].strip()
            blocks[current] = ""
        elif current and line.startswith("    "):
            blocks[current] += line + "\n"
    for name, reason in EXPECTED_FAILURES.items():
        if name not in blocks:
            failures.append(f"{name} was not reported")
        elif reason not in blocks[name]:
            failures.append(f"{name} reported without '{reason}':\n{blocks[name]}")
    if "app/src/linux_call.cpp" not in blocks:
        failures.append("app/src/linux_call.cpp (setenv, a POSIX call) was not reported")
    for name in ("app/src/clean.cpp", "tests/app/test_only.cpp"):
        if name in blocks:
            failures.append(f"{name} should not fail")
    if "1 of 6 product files compile clean" not in run.stdout:
        failures.append("the summary does not count 1 clean file of 6")
    for f in failures:
        print("MISMATCH: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
