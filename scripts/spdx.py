#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every source file of the project names its licence in its first lines.

    scripts/spdx.py [--apply] [ROOT]

Lists the files git tracks under ROOT (default: the checkout this script is in) that are
source or build files (C++, C, JavaScript, Python, shell, CMake, CSS, HTML, the
cartridges' assembly) and says which
lack the line "SPDX-License-Identifier: MIT" within their first three lines. With --apply
it adds the line, as a comment in the file's own syntax, at the top (after a "#!" line).
Exit status 1 when a file lacks it (and --apply was not given).
"""
import os
import subprocess
import sys

TAG = "SPDX-License-Identifier: MIT"
COMMENTS = {
    ".cpp": "// {}", ".h": "// {}", ".c": "// {}", ".js": "// {}", ".mjs": "// {}",
    ".py": "# {}", ".sh": "# {}", ".cmake": "# {}", ".css": "/* {} */", ".html": "<!-- {} -->",
    ".s": "; {}", ".inc": "; {}",
    ".in": None,
}
NAMES = {"CMakeLists.txt": "# {}"}


def comment_for(path):
    name = os.path.basename(path)
    if name in NAMES:
        return NAMES[name]
    return COMMENTS.get(os.path.splitext(name)[1])


def main(argv):
    apply = "--apply" in argv
    rest = [a for a in argv if a != "--apply"]
    root = rest[0] if rest else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True,
                           check=True).stdout.split("\n")
    missing = []
    for rel in files:
        form = comment_for(rel) if rel else None
        if not form or rel.startswith("fuzz/corpus/"):
            continue
        path = os.path.join(root, rel)
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if TAG in "\n".join(text.split("\n")[:3]):
            continue
        missing.append(rel)
        if apply:
            line = form.format(TAG) + "\n"
            if text.startswith("#!"):
                end = text.index("\n") + 1
                text = text[:end] + line + text[end:]
            elif form.startswith("<!--") and text.lower().startswith("<!doctype"):
                end = text.index("\n") + 1
                text = text[:end] + line + text[end:]
            else:
                text = line + text
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    for rel in missing:
        print(("added: " if apply else "no licence line: ") + rel)
    return 0 if apply or not missing else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
