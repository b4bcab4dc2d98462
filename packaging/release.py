#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The release's version and date, for the changelog, the manual pages and the metainfo.

    release.py SOURCE dates            prints the release's time as three lines: seconds
                                       since 1970, YYYY-MM-DD, and RFC 2822 (UTC)
    release.py SOURCE changelog FILE   writes the Debian changelog: packaging/changelog.in
                                       with the version and the release's date filled in

The version is the CMake project's (project(Zantivar VERSION ...) in SOURCE/CMakeLists.txt).
The release's time is SOURCE_DATE_EPOCH when it is set (dpkg-buildpackage sets it from
debian/changelog), otherwise the last commit's time in SOURCE's git history, otherwise the
time CMakeLists.txt was last changed (a tree unpacked from an archive). So two builds of
one tree give the same dates, and the reproducible-builds rules hold.
"""

import email.utils
import os
import re
import subprocess
import sys
import time


def version(source):
    with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(\s*Zantivar\s+VERSION\s+([0-9][0-9.]*)", f.read())
    if not match:
        sys.exit("release.py: no project(Zantivar VERSION ...) in %s/CMakeLists.txt" % source)
    return match.group(1)


def epoch(source):
    given = os.environ.get("SOURCE_DATE_EPOCH", "")
    if given:
        if not given.isdigit():
            sys.exit("release.py: SOURCE_DATE_EPOCH=%r is not a number of seconds" % given)
        return int(given)
    if os.path.exists(os.path.join(source, ".git")):
        try:
            result = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                                    capture_output=True, text=True, timeout=60)
            if result.returncode == 0 and result.stdout.strip().isdigit():
                return int(result.stdout.strip())
        except OSError:
            pass
    return int(os.stat(os.path.join(source, "CMakeLists.txt")).st_mtime)


def rfc2822(seconds):
    """The time as Debian's changelog writes it, in UTC: "Sat, 02 Jan 2027 19:36:50 +0000"."""
    return email.utils.formatdate(seconds).replace("-0000", "+0000")


def changelog(source, seconds):
    with open(os.path.join(source, "packaging", "changelog.in"), encoding="utf-8") as f:
        text = f.read()
    return (text.replace("@VERSION@", version(source))
                .replace("@DATE@", rfc2822(seconds)))


def main(argv):
    if len(argv) < 3 or argv[2] not in ("dates", "changelog") or \
            (argv[2] == "changelog") != (len(argv) == 4):
        sys.exit("usage: release.py SOURCE dates | release.py SOURCE changelog FILE")
    source = argv[1]
    seconds = epoch(source)
    if argv[2] == "dates":
        print(seconds)
        print(time.strftime("%Y-%m-%d", time.gmtime(seconds)))
        print(rfc2822(seconds))
        return 0
    text = changelog(source, seconds)
    # Written whole or not at all.
    work = argv[3] + ".work"
    with open(work, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(work, argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
