"""tools/check-preset-compiles.sh on a project whose one source gives 3,000 warnings (far more
output than a pipe holds): the check must end with its own verdict, exit 0, having shown the
first 20 warnings and counted them all, whatever the shell's pipefail makes of a reader that
stops early.

Usage: preset_check.py TOOLS_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile

PRESETS = """{ "version": 6, "configurePresets": [
  { "name": "warn", "generator": "Ninja", "binaryDir": "${sourceDir}/build/warn" } ] }
"""
PROJECT = """cmake_minimum_required(VERSION 3.25)
project(warn CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_custom_target(kx_message_ids)
add_library(warn OBJECT warn.cpp)
target_compile_options(warn PRIVATE -Wall)
"""
AVISOS = 3000


def main():
    fallades = []
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "tools"))
        shutil.copy(os.path.join(sys.argv[1], "check-preset-compiles.sh"), os.path.join(tmp, "tools"))
        for nom, text in (("CMakePresets.json", PRESETS), ("CMakeLists.txt", PROJECT),
                          ("warn.cpp", "void f()\n{\n" + "".join(f"    int v{i};\n" for i in range(AVISOS)) + "}\n")):
            with open(os.path.join(tmp, nom), "w") as f:
                f.write(text)
        r = subprocess.run(["bash", "tools/check-preset-compiles.sh", "warn", os.path.join(tmp, "scratch"), "."],
                           cwd=tmp, capture_output=True, text=True, timeout=60)
        linies = r.stdout.splitlines()
        mostrats = sum(1 for l in linies if "warning:" in l)
        if r.returncode != 0:
            fallades.append(f"exit {r.returncode}: {r.stderr.strip()[-300:]}")
        if mostrats != 20:
            fallades.append(f"{mostrats} warnings shown instead of 20")
        if not linies or not linies[-1].endswith(f"({AVISOS} warnings)."):
            fallades.append(f"no verdict counting {AVISOS} warnings: {linies[-1:]}")
    for f in fallades:
        print(f)
    return 1 if fallades else 0


if __name__ == "__main__":
    sys.exit(main())
