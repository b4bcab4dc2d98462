#!/usr/bin/python3
"""The installed tree and the Debian package, checked as a desktop, man and dpkg see them.

    install_test.py --build BUILD --source SOURCE --version V tree
        cmake --install into a temporary prefix; the files, the desktop entry, the file
        type, the icons, the manual pages, and the programs' --version and --help (with
        --python-module FILE --python PYTHON --python-version X.Y: the Python module, run
        from the prefix)
    install_test.py --build BUILD --source SOURCE --version V package
        cpack -G DEB into a temporary folder; the file name, the control fields, lintian
        with no error, and dpkg-deb -c listing the same tree under /usr
"""

import argparse
import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

PACKAGE = "zantivar"
MIME_TYPE = "application/x-zantivar-cartridge"
PROGRAMS = {"zantivar": "6", "zantivar-headless": "6", "zantivar-asm": "1"}
ICON_SIZES = (48, 64, 128, 256)
CARTRIDGES = ("demo.min", "keys.min", "timers.min")
DOCS = ("copyright", "changelog.gz", "README.md", "install.md", "assembler.md", "hotkeys.md")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def run(argv, env=None, **kw):
    return subprocess.run(argv, capture_output=True, text=True, env=env, timeout=120, **kw)


def python_folder(args, prefix):
    """Where the prefix's Python finds packages: Debian's dist-packages for /usr, the
    site-packages of the version below any other prefix but /usr/local."""
    if prefix == "/usr":
        return "lib/python3/dist-packages"
    return "lib/python%s/%s" % (args.python_version, "dist-packages" if prefix == "/usr/local" else "site-packages")


def expected_tree(source, args=None, prefix=None):
    """Every file of the installed tree, relative to the prefix (with the Python module
    when the build has one)."""
    files = {"bin/" + p for p in PROGRAMS}
    if args is not None and args.python_module:
        folder = python_folder(args, prefix) + "/zantivar/"
        files |= {folder + "__init__.py", folder + args.python_module}
    files |= {"share/zantivar/cartridges/" + c for c in CARTRIDGES}
    files |= {"share/applications/zantivar.desktop", "share/mime/packages/zantivar.xml",
              "share/icons/hicolor/scalable/apps/zantivar.svg"}
    files |= {"share/icons/hicolor/%dx%d/apps/zantivar.png" % (s, s) for s in ICON_SIZES}
    files |= {"share/man/man%s/%s.%s.gz" % (sec, p, sec) for p, sec in PROGRAMS.items()}
    files |= {"share/doc/zantivar/" + d for d in DOCS}
    examples = glob.glob(os.path.join(source, "cartridges", "*.s")) + \
        glob.glob(os.path.join(source, "cartridges", "*.inc"))
    files |= {"share/doc/zantivar/examples/" + os.path.basename(e) for e in examples}
    return files


def tree_of(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_gzip_header(path):
    """gzip -9n: no file name and no time stamp, so that two builds give the same bytes."""
    with open(path, "rb") as f:
        head = f.read(10)
    check(head[:2] == b"\x1f\x8b", "%s is not gzip" % path)
    check(not head[3] & 0x08, "%s keeps the original file name (not gzip -n)" % path)
    check(struct.unpack("<I", head[4:8])[0] == 0, "%s keeps a time stamp (not gzip -n)" % path)
    check(head[8] == 2, "%s is not compressed with -9" % path)


def desktop_entry(path):
    entry = {}
    section = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                section = line
            elif "=" in line and section == "[Desktop Entry]":
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


def check_programs(prefix, version, programs):
    """--version and --help of the installed programs, with no display: on standard
    output, exit 0; a full standard output is an error, said on standard error."""
    env = dict(os.environ)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(var, None)
    for program in programs:
        path = os.path.join(prefix, "bin", program)
        result = run([path, "--version"], env=env)
        check(result.returncode == 0, "%s --version exits with %d" % (program, result.returncode))
        check(result.stdout == "%s %s\n" % (program, version),
              "%s --version prints %r, not %r" % (program, result.stdout, "%s %s\n" % (program, version)))
        check(result.stderr == "", "%s --version writes to stderr: %r" % (program, result.stderr))
        result = run([path, "--help"], env=env)
        check(result.returncode == 0, "%s --help exits with %d" % (program, result.returncode))
        check(re.match(r"(?i)usage: " + re.escape(program) + r"\b", result.stdout) is not None,
              "%s --help does not begin with its usage: %r" % (program, result.stdout[:200]))
        check(result.stderr == "", "%s --help writes to stderr: %r" % (program, result.stderr))
        with open("/dev/full", "w") as full:
            result = subprocess.run([path, "--version"], env=env, stdout=full,
                                    stderr=subprocess.PIPE, text=True, timeout=60)
        check(result.returncode == 1 and "cannot write to standard output" in result.stderr,
              "%s --version into a full output: exit %d, %r" % (program, result.returncode, result.stderr))


def check_settings_paths(prefix, build, work):
    """The settings file that --help names: in the configuration folder for the installed
    program, beside the program in the build folder."""
    env = dict(os.environ)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(var, None)
    config = os.path.join(work, "config")
    env["XDG_CONFIG_HOME"] = config
    cartridges = os.path.join(os.path.realpath(prefix), "share", "zantivar", "cartridges") + "/"
    cases = [(os.path.join(prefix, "bin", "zantivar"),
              os.path.join(config, "zantivar", "ZantivarEmu.ini"), [cartridges]),
             (os.path.join(build, "zantivar"), os.path.join(build, "ZantivarEmu.ini"), [])]
    for program, expected, bundled in cases:
        result = run([program, "--help"], env=env)
        lines = result.stdout.splitlines()
        named = [l for l in lines if l.startswith("Settings file: ")]
        check(named == ["Settings file: " + expected],
              "%s --help names the settings file %s, not %s" % (program, named, expected))
        named = [l[len("Bundled cartridges: "):] for l in lines if l.startswith("Bundled cartridges: ")]
        check(named == bundled, "%s --help names the cartridges %s, not %s" % (program, named, bundled))
    check(not os.path.exists(config), "--help made the configuration folder")


def check_tree(args):
    work = tempfile.mkdtemp(prefix="zantivar-install-")
    try:
        prefix = os.path.join(work, "prefix")
        result = run(["cmake", "--install", args.build, "--prefix", prefix])
        if not check(result.returncode == 0, "cmake --install failed:\n" + result.stdout + result.stderr):
            return
        found = tree_of(prefix)
        expected = expected_tree(args.source, args, prefix)
        check(not expected - found, "missing from the installed tree: %s" % sorted(expected - found))
        check(not found - expected, "not expected in the installed tree: %s" % sorted(found - expected))
        if args.python_module:
            check_python_module(args, prefix)

        for program in PROGRAMS:
            path = os.path.join(prefix, "bin", program)
            check(os.access(path, os.X_OK), "%s is not executable" % path)
        for cartridge in CARTRIDGES:
            with open(os.path.join(prefix, "share/zantivar/cartridges", cartridge), "rb") as a, \
                    open(os.path.join(args.build, "cartridges", cartridge), "rb") as b:
                check(a.read() == b.read(), "installed %s differs from the built one" % cartridge)

        # The desktop entry: valid, and naming the program, the file type and the icon.
        desktop = os.path.join(prefix, "share/applications/zantivar.desktop")
        result = run(["desktop-file-validate", desktop])
        check(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
              "desktop-file-validate: %s" % (result.stdout + result.stderr).strip())
        entry = desktop_entry(desktop)
        check(entry.get("Exec") == "zantivar %f", "Exec=%r" % entry.get("Exec"))
        check({"Game", "Emulator"} <= set(entry.get("Categories", "").split(";")),
              "Categories=%r" % entry.get("Categories"))
        check(MIME_TYPE in entry.get("MimeType", "").split(";"), "MimeType=%r" % entry.get("MimeType"))
        check(entry.get("Icon") == "zantivar", "Icon=%r" % entry.get("Icon"))

        # The file type: well formed, and *.min maps to it once the database is built.
        mime = os.path.join(prefix, "share/mime/packages/zantivar.xml")
        result = run(["xmllint", "--noout", mime])
        check(result.returncode == 0, "xmllint on the MIME file: %s" % result.stderr.strip())
        database = os.path.join(work, "mime")
        os.makedirs(os.path.join(database, "packages"))
        shutil.copy(mime, os.path.join(database, "packages"))
        result = run(["update-mime-database", database], env=dict(os.environ, XDG_DATA_DIRS=work))
        check(result.returncode == 0 and not result.stderr.strip(),
              "update-mime-database: %s" % result.stderr.strip())
        globs = open(os.path.join(database, "globs2"), encoding="utf-8").read() \
            if os.path.exists(os.path.join(database, "globs2")) else ""
        check(re.search(r"^\d+:%s:\*\.min$" % re.escape(MIME_TYPE), globs, re.M) is not None,
              "the MIME database does not map *.min to %s: %r" % (MIME_TYPE, globs))

        # The icon at each size, square and of its folder's size; the SVG well formed.
        for size in ICON_SIZES:
            path = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/zantivar.png" % (size, size))
            check(png_size(path) == (size, size), "%s is %s, not %dx%d" % (path, png_size(path), size, size))
        svg = os.path.join(prefix, "share/icons/hicolor/scalable/apps/zantivar.svg")
        result = run(["xmllint", "--xpath", "name(/*)", svg])
        check(result.returncode == 0 and result.stdout.strip() == "svg",
              "the SVG icon: %s" % (result.stdout + result.stderr).strip())

        # The manual pages: gzip -9n, the program's name and section, the version, and no
        # warning from man (the check lintian makes).
        man_env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
        for program, section in PROGRAMS.items():
            path = os.path.join(prefix, "share/man/man%s/%s.%s.gz" % (section, program, section))
            check_gzip_header(path)
            text = gzip.open(path, "rt", encoding="utf-8").read()
            title = text.split("\n", 1)[0]
            check(re.match(r'\.TH %s %s .*"Zantivar %s"' % (re.escape(program.upper().replace("-", "\\-")),
                                                          section, re.escape(args.version)), title),
                  "%s: title line %r" % (path, title))
            result = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path], env=man_env)
            check(result.returncode == 0 and not result.stderr.strip(),
                  "man warns on %s: %s" % (path, result.stderr.strip()))

        docs = os.path.join(prefix, "share/doc/zantivar")
        check_gzip_header(os.path.join(docs, "changelog.gz"))
        changelog = gzip.open(os.path.join(docs, "changelog.gz"), "rt").readline()
        check(changelog.startswith("%s (%s) " % (PACKAGE, args.version)),
              "the changelog's first entry is %r" % changelog)
        copyright = open(os.path.join(docs, "copyright"), encoding="utf-8").read()
        check("SIL OPEN FONT LICENSE Version 1.1" in copyright,
              "the copyright file lacks the built-in font's licence")

        check_programs(prefix, args.version, list(PROGRAMS))
        check_settings_paths(prefix, args.build, work)

    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_python_module(args, prefix):
    """The installed module imports from the prefix alone and runs an installed cartridge."""
    folder = os.path.join(prefix, python_folder(args, prefix))
    env = dict(os.environ, PYTHONPATH=folder, PYTHONDONTWRITEBYTECODE="1")
    if args.python_preload:  # a sanitizer's build: its runtime goes into Python first
        env.update(LD_PRELOAD=args.python_preload, ASAN_OPTIONS="detect_leaks=0")
    script = ("import zantivar, sys; m = zantivar.Machine(sys.argv[1]); m.run(60); "
              "print(zantivar.__file__); print(int(m.lcd.sum()))")
    demo = os.path.join(prefix, "share/zantivar/cartridges/demo.min")
    result = run([args.python, "-c", script, demo], env=env, cwd=prefix)
    lines = result.stdout.split()
    check(result.returncode == 0 and len(lines) == 2, "the installed module does not run: %s" % result.stderr)
    if len(lines) == 2:
        check(lines[0].startswith(folder), "zantivar imported from %s, not from %s" % (lines[0], folder))
        check(int(lines[1]) > 0, "the installed module's demo shows nothing after 60 frames")


def check_package(args):
    work = tempfile.mkdtemp(prefix="zantivar-package-")
    try:
        result = run(["cpack", "-G", "DEB", "-B", work, "--config",
                      os.path.join(args.build, "CPackConfig.cmake")])
        if not check(result.returncode == 0, "cpack failed:\n" + result.stdout + result.stderr):
            return
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        deb = os.path.join(work, "%s_%s_%s.deb" % (PACKAGE, args.version, arch))
        if not check(os.path.exists(deb), "no %s among %s" % (os.path.basename(deb), os.listdir(work))):
            return
        print("package: %s, %d bytes" % (os.path.basename(deb), os.path.getsize(deb)), flush=True)

        fields = {}
        for name in ("Package", "Version", "Architecture", "Section", "Priority", "Depends",
                     "Maintainer"):
            fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
        check(fields["Package"] == PACKAGE, "Package: %r" % fields["Package"])
        check(fields["Version"] == args.version, "Version: %r" % fields["Version"])
        check(fields["Section"] == "otherosfs", "Section: %r" % fields["Section"])
        check(fields["Priority"] == "optional", "Priority: %r" % fields["Priority"])
        # dpkg-shlibdeps found the libraries the programs link.
        depends = {d.split()[0] for d in fields["Depends"].split(", ") if d}
        for library in ("libc6", "libqt6widgets6", "libsdl2-2.0-0", "zlib1g"):
            check(library in depends, "Depends lacks %s: %r" % (library, fields["Depends"]))
        if args.python_module:
            for package in ("python3", "python3-numpy"):
                check(package in depends, "Depends lacks %s: %r" % (package, fields["Depends"]))

        listing = run(["dpkg-deb", "-c", deb]).stdout
        files, owners = set(), set()
        for line in listing.splitlines():
            parts = line.split()
            owners.add(parts[1])
            if not parts[0].startswith("d"):
                files.add(parts[-1][len("./usr/"):])
        expected = expected_tree(args.source, args, "/usr")
        check(files == expected, "dpkg-deb -c lists %s missing and %s more" %
              (sorted(expected - files), sorted(files - expected)))
        check(owners == {"root/root"}, "owners in the package: %s" % sorted(owners))

        result = run(["lintian", "--no-tag-display-limit", deb])
        print("lintian:\n" + result.stdout, flush=True)
        errors = [l for l in result.stdout.splitlines() if l.startswith("E:")]
        check(not errors and result.returncode == 0,
              "lintian reports errors (exit %d): %s %s" % (result.returncode, errors, result.stderr))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--python-module", help="the Python module's file name, when the build has it")
    parser.add_argument("--python", help="the Python the module is for")
    parser.add_argument("--python-version", help="its version, X.Y")
    parser.add_argument("--python-preload", help="LD_PRELOAD for that Python (a sanitizer's runtime)")
    parser.add_argument("what", choices=["tree", "package"])
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    {"tree": check_tree, "package": check_package}[args.what](args)
    print("%s: %s" % (args.what, "%d failures" % len(failures) if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
