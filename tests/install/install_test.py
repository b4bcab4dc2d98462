#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The installed tree and the Debian package, checked as a desktop, man and dpkg see them.

    install_test.py --build BUILD --source SOURCE --version V [--libretro-dir DIR] [PYTHON] tree
        cmake --install into a temporary prefix; the files, the desktop entry, the
        metainfo, the file type, the icons, the manual pages, the docs, the programs'
        --version and --help, the libretro core in DIR (lib/<triplet>/libretro) with
        its information file, and (with PYTHON: --python-module FILE --python PYTHON
        --python-version X.Y) the Python module, run from the prefix
    install_test.py --build BUILD --source SOURCE --version V manual
        each program's manual page against its --help: every option the help names is an
        entry of the page's OPTIONS, every exit status it names is in EXIT STATUS
    install_test.py --build BUILD --source SOURCE --version V [--libretro-dir DIR] [PYTHON] package [--twice]
        scripts/package.sh into a temporary folder: the file names, the control fields,
        lintian --pedantic with nothing to say, dpkg-deb -c listing the same tree under /usr
        (the programs' package all but the core and the module, libretro-zantivar the
        core, python3-zantivar the module), the hardening and the font; the packages
        installed into and purged from a scratch root with dpkg, the module run from
        there; with --twice, a second build from another folder gives the same bytes
        (the reproducible build)
"""

import argparse
import ctypes
import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

PACKAGE = "zantivar"
MIME_TYPE = "application/x-zantivar-cartridge"
APP_ID = "io.github.zantivar.zantivar"
PROGRAMS = {"zantivar": "1", "zantivar-headless": "1", "zantivar-asm": "1"}
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
CARTRIDGES = ("demo.min", "keys.min", "timers.min")
# The docs from the tree; those over 4 kB are installed gzipped, as dh_compress does.
SOURCE_DOCS = ("README.md", "docs/install.md", "docs/assembler.md", "docs/hotkeys.md",
               "docs/debugger.md")
FONT = "/usr/share/fonts/truetype/leckerli-one/LeckerliOne-Regular.ttf"
LIBRETRO_CORE = "zantivar_libretro.so"
LIBRETRO_INFO = "share/libretro/info/zantivar_libretro.info"
CORE_PACKAGE = "libretro-zantivar"
PYTHON_PACKAGE = "python3-zantivar"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def run(argv, env=None, **kw):
    return subprocess.run(argv, capture_output=True, text=True, env=env, timeout=120, **kw)


def installed_docs(source):
    """The doc folder's files: the copyright, the changelog, and each doc of the tree,
    gzipped when it is over 4 kB."""
    docs = ["copyright", "changelog.gz"]
    for doc in SOURCE_DOCS:
        name = os.path.basename(doc)
        docs.append(name + ".gz" if os.path.getsize(os.path.join(source, doc)) > 4096 else name)
    return docs


def libretro_tree(libretro_dir):
    """The libretro core's files, relative to the prefix."""
    return {libretro_dir + "/" + LIBRETRO_CORE, LIBRETRO_INFO}


def python_folder(args, prefix):
    """Where the prefix's Python finds packages: Debian's dist-packages for /usr, the
    site-packages of the version below any other prefix but /usr/local."""
    if prefix == "/usr":
        return "lib/python3/dist-packages"
    return "lib/python%s/%s" % (args.python_version, "dist-packages" if prefix == "/usr/local" else "site-packages")


def python_tree(args, prefix):
    """The Python module's files, relative to the prefix (none when the build has no
    module)."""
    if not args.python_module:
        return set()
    folder = python_folder(args, prefix) + "/zantivar/"
    return {folder + "__init__.py", folder + args.python_module}


def expected_tree(source, libretro_dir=None):
    """Every file of the installed tree, relative to the prefix."""
    files = {"bin/" + p for p in PROGRAMS}
    if libretro_dir:
        files |= libretro_tree(libretro_dir)
    files |= {"share/zantivar/cartridges/" + c for c in CARTRIDGES}
    files |= {"share/applications/%s.desktop" % APP_ID, "share/metainfo/%s.metainfo.xml" % APP_ID,
              "share/mime/packages/zantivar.xml", "share/icons/hicolor/scalable/apps/zantivar.svg"}
    files |= {"share/icons/hicolor/%dx%d/apps/zantivar.png" % (s, s) for s in ICON_SIZES}
    files |= {"share/man/man%s/%s.%s.gz" % (sec, p, sec) for p, sec in PROGRAMS.items()}
    files |= {"share/doc/zantivar/" + d for d in installed_docs(source)}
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


def check_libretro(prefix, libretro_dir, version):
    """The installed core loads and names itself, and its information file says what it
    is and what it supports, as RetroArch's core list reads it."""
    core = os.path.join(prefix, libretro_dir, LIBRETRO_CORE)
    exported = run(["nm", "-D", "--defined-only", core]).stdout.split()
    names = {w for w in exported if not re.fullmatch(r"[0-9a-f]+|[A-Za-z]", w)}
    check(names and all(n.startswith("retro_") for n in names),
          "the core exports more than the libretro entry points: %s" %
          sorted(n for n in names if not n.startswith("retro_"))[:10])

    fields = {}
    with open(os.path.join(prefix, LIBRETRO_INFO), encoding="utf-8") as f:
        for line in f:
            match = re.match(r'\s*(\w+)\s*=\s*"(.*)"\s*$', line)
            if match:
                fields[match.group(1)] = match.group(2)
    for key, value in (("display_name", "Zantivar"), ("corename", "Zantivar"), ("supported_extensions", "min"),
                       ("display_version", version), ("license", "MIT"), ("savestate", "true"),
                       ("savestate_features", "deterministic"), ("input_descriptors", "true"),
                       ("memory_descriptors", "true"), ("core_options", "true"), ("needs_fullpath", "false")):
        check(fields.get(key) == value, "the information file's %s is %r, not %r" % (key, fields.get(key), value))

    # A core built with a sanitizer loads only into a program whose runtime came first.
    needed = re.findall(r"\(NEEDED\).*\[(.*)\]", run(["readelf", "-d", core]).stdout)
    if any(re.match(r"lib[at]san|libubsan", n) for n in needed):
        print("the core is built with a sanitizer (%s): not loaded here" % ", ".join(needed), flush=True)
        return

    class SystemInfo(ctypes.Structure):
        _fields_ = [("library_name", ctypes.c_char_p), ("library_version", ctypes.c_char_p),
                    ("valid_extensions", ctypes.c_char_p), ("need_fullpath", ctypes.c_bool),
                    ("block_extract", ctypes.c_bool)]
    library = ctypes.CDLL(core)
    check(library.retro_api_version() == 1, "the core's API version is not 1")
    info = SystemInfo()
    library.retro_get_system_info(ctypes.byref(info))
    check((info.library_name, info.library_version, info.valid_extensions) ==
          (b"Zantivar", version.encode(), b"min"),
          "the core's system information: %r %r %r" %
          (info.library_name, info.library_version, info.valid_extensions))


def check_tree(args):
    work = tempfile.mkdtemp(prefix="zantivar-install-")
    try:
        prefix = os.path.join(work, "prefix")
        result = run(["cmake", "--install", args.build, "--prefix", prefix])
        if not check(result.returncode == 0, "cmake --install failed:\n" + result.stdout + result.stderr):
            return
        found = tree_of(prefix)
        expected = expected_tree(args.source, args.libretro_dir) | python_tree(args, prefix)
        check(not expected - found, "missing from the installed tree: %s" % sorted(expected - found))
        check(not found - expected, "not expected in the installed tree: %s" % sorted(found - expected))
        if args.python_module:
            check_python_module(args, os.path.join(prefix, python_folder(args, prefix)),
                                os.path.join(prefix, "share/zantivar/cartridges/demo.min"))

        for program in PROGRAMS:
            path = os.path.join(prefix, "bin", program)
            check(os.access(path, os.X_OK), "%s is not executable" % path)
        for cartridge in CARTRIDGES:
            with open(os.path.join(prefix, "share/zantivar/cartridges", cartridge), "rb") as a, \
                    open(os.path.join(args.build, "cartridges", cartridge), "rb") as b:
                check(a.read() == b.read(), "installed %s differs from the built one" % cartridge)

        # The desktop entry: valid, and naming the program by its installed path (so that
        # a prefix whose bin is not on PATH works), the file type and the icon.
        desktop = os.path.join(prefix, "share/applications/%s.desktop" % APP_ID)
        check_desktop_entry(desktop, os.path.join(prefix, "bin", "zantivar"))
        check_metainfo(os.path.join(prefix, "share/metainfo/%s.metainfo.xml" % APP_ID),
                       args.version, built_release_dates(args.build)[1])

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
        release_day = built_release_dates(args.build)[1]
        for program, section in PROGRAMS.items():
            path = os.path.join(prefix, "share/man/man%s/%s.%s.gz" % (section, program, section))
            check_gzip_header(path)
            text = gzip.open(path, "rt", encoding="utf-8").read()
            title = text.split("\n", 1)[0]
            # The date is the release's.
            check(re.match(r'\.TH %s %s "%s" "Zantivar %s"' % (re.escape(program.upper().replace("-", "\\-")),
                                                             section, release_day, re.escape(args.version)), title),
                  "%s: title line %r, not of %s" % (path, title, release_day))
            result = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path], env=man_env)
            check(result.returncode == 0 and not result.stderr.strip(),
                  "man warns on %s: %s" % (path, result.stderr.strip()))

        docs = os.path.join(prefix, "share/doc/zantivar")
        check_docs(docs, args.source, args.version, built_release_dates(args.build)[2])

        check_programs(prefix, args.version, list(PROGRAMS))
        check_settings_paths(prefix, args.build, work)
        if args.libretro_dir:
            check_libretro(prefix, args.libretro_dir, args.version)

    finally:
        shutil.rmtree(work, ignore_errors=True)


def release_dates(source):
    """The release's time (seconds), day (YYYY-MM-DD) and RFC 2822 form for the tree as it
    is now (packaging/release.py)."""
    result = run([sys.executable, os.path.join(source, "packaging", "release.py"), source, "dates"])
    check(result.returncode == 0, "release.py dates: %s" % result.stderr)
    return result.stdout.split("\n")[:3]


def built_release_dates(build):
    """The same three, as the build took them when it was configured."""
    with open(os.path.join(build, "packaging", "release-dates"), encoding="utf-8") as f:
        return f.read().split("\n")[:3]


def check_desktop_entry(path, program):
    result = run(["desktop-file-validate", path])
    check(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
          "desktop-file-validate: %s" % (result.stdout + result.stderr).strip())
    entry = desktop_entry(path)
    check(entry.get("Exec") == program + " %f", "Exec=%r, not %s %%f" % (entry.get("Exec"), program))
    check(entry.get("TryExec") == program, "TryExec=%r, not %s" % (entry.get("TryExec"), program))
    check({"Game", "Emulator"} <= set(entry.get("Categories", "").split(";")),
          "Categories=%r" % entry.get("Categories"))
    check(MIME_TYPE in entry.get("MimeType", "").split(";"), "MimeType=%r" % entry.get("MimeType"))
    check(entry.get("Icon") == "zantivar", "Icon=%r" % entry.get("Icon"))


def check_metainfo(path, version, day):
    """appstreamcli validate --pedantic with nothing to say (offline: the screenshots'
    addresses are not fetched); the ID, the desktop entry, what it provides, the release."""
    result = run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", path])
    said = [l for l in result.stdout.splitlines() if re.match(r"^[EWIP]: ", l)]
    check(result.returncode == 0 and not said,
          "appstreamcli validate --pedantic (exit %d): %s" % (result.returncode, result.stdout + result.stderr))
    root = ElementTree.parse(path).getroot()
    check(root.findtext("id") == APP_ID, "metainfo id %r" % root.findtext("id"))
    launchable = root.find("launchable")
    check(launchable is not None and launchable.text == APP_ID + ".desktop",
          "metainfo launchable %r" % (launchable.text if launchable is not None else None))
    binaries = {b.text for b in root.iterfind("provides/binary")}
    check(binaries == set(PROGRAMS), "metainfo provides the binaries %s" % sorted(binaries))
    types = {m.text for m in root.iterfind("provides/mediatype")}
    check(types == {MIME_TYPE}, "metainfo provides the types %s" % sorted(types))
    releases = [(r.get("version"), r.get("date")) for r in root.iterfind("releases/release")]
    check(releases[:1] == [(version, day)], "metainfo's newest release %s, not %s" % (releases[:1], (version, day)))
    check(root.find("content_rating") is not None, "metainfo has no content rating")
    check(len(list(root.iterfind("screenshots/screenshot"))) >= 1, "metainfo has no screenshot")


def check_docs(docs, source, version, stamp):
    """Each doc as in the tree (gzip -9n when over 4 kB), the changelog's entry of this
    version and release, and the copyright in the machine-readable form."""
    for doc in SOURCE_DOCS:
        name = os.path.basename(doc)
        with open(os.path.join(source, doc), "rb") as f:
            original = f.read()
        if len(original) > 4096:
            check_gzip_header(os.path.join(docs, name + ".gz"))
            installed = gzip.open(os.path.join(docs, name + ".gz")).read()
        else:
            installed = open(os.path.join(docs, name), "rb").read()
        check(installed == original, "the installed %s differs from the tree's" % name)
    check_gzip_header(os.path.join(docs, "changelog.gz"))
    changelog = gzip.open(os.path.join(docs, "changelog.gz"), "rt").read()
    check(changelog.startswith("%s (%s) unstable; urgency=medium\n" % (PACKAGE, version)),
          "the changelog's first entry is %r" % changelog.split("\n", 1)[0])
    check(" -- The Zantivar developers <zantivar@example.org>  %s\n" % stamp in changelog,
          "the changelog's entry is not signed on the release's date %s" % stamp)
    copyright = open(os.path.join(docs, "copyright"), encoding="utf-8").read()
    check(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
          "the copyright file is not in the machine-readable form")
    files = {}
    for stanza in copyright.split("\n\n"):
        fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", stanza, re.M))
        if "Files" in fields:
            files[fields["Files"]] = fields.get("License", "")
    check(files.get("*") == "Expat", "Files: * is under %r, not Expat" % files.get("*"))
    check(files.get("assets/fonts/*") == "OFL-1.1", "the font's stanza: %r" % files.get("assets/fonts/*"))
    check("SIL OPEN FONT LICENSE Version 1.1" in copyright, "the copyright file lacks the font's licence")
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
        expat = f.read().split("\n\n", 1)[1]
    stanza = copyright.split("\n\nLicense: Expat\n", 1)[1].split("\n\n")[0]
    body = "\n".join("" if l == " ." else l[1:] for l in stanza.splitlines())
    check(body.strip() == expat.strip(), "the copyright's Expat text differs from LICENSE")


def roff_text(line):
    """A line of a manual page's source without its macro, font changes and escapes."""
    line = re.sub(r"\\f[BIRP]", "", line).replace("\\-", "-").replace("\\e", "\\")
    return re.sub(r"^\.(B|I|BI|IB|BR|RB|IR|RI)\s+", "", line).replace('"', "")


def manual_sections(text):
    sections, name = {}, None
    for line in text.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = []
        elif name:
            sections[name].append(line)
    return sections


def help_options(text):
    """The options a text names: --word and -x where they stand alone."""
    return set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", text))


def check_manual(args):
    """Every option each program's --help names is the tag of an entry under OPTIONS, and
    every exit status it names is under EXIT STATUS, so a new option cannot be left out."""
    env = dict(os.environ)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(var, None)
    for program, section in PROGRAMS.items():
        page_path = os.path.join(args.build, "packaging", "man", "%s.%s" % (program, section))
        if not check(os.path.exists(page_path), "no manual page %s" % page_path):
            continue
        with open(page_path, encoding="utf-8") as f:
            sections = manual_sections(f.read())
        options = sections.get("OPTIONS", [])
        documented = set()
        for i in range(len(options) - 1):
            if options[i] == ".TP":
                documented |= help_options(roff_text(options[i + 1]))
        result = run([os.path.join(args.build, program), "--help"], env=env)
        check(result.returncode == 0, "%s --help exits with %d" % (program, result.returncode))
        named = help_options(result.stdout)
        check(len(named) >= 2, "%s --help names no options: %r" % (program, result.stdout))
        missing = sorted(named - documented)
        check(not missing, "%s(%s) lacks the options %s of --help" % (program, section, missing))
        statuses = set(re.findall(r"\bexits? (?:with(?: status)? )?(\d+)\b", result.stdout)) | {"0"}
        exit_text = " ".join(roff_text(l) for l in sections.get("EXIT STATUS", []))
        listed = set(re.findall(r"\b(\d+)\b", exit_text))
        check(statuses <= listed, "%s(%s)'s EXIT STATUS lacks %s" % (program, section, sorted(statuses - listed)))
        print("%s(%s): options %s and exit statuses %s checked" %
              (program, section, " ".join(sorted(named)), " ".join(sorted(statuses))), flush=True)


def built_package(source, out, env=None):
    """scripts/package.sh into out: (the programs' .deb, the core's .deb, the .dsc, the
    module's .deb) or (None, None, None, None)."""
    result = subprocess.run([os.path.join(source, "scripts", "package.sh"), out], capture_output=True,
                            text=True, env=env, timeout=1500)
    if not check(result.returncode == 0, "package.sh failed (exit %d):\n%s%s" %
                 (result.returncode, result.stdout[-3000:], result.stderr[-6000:])):
        return None, None, None, None
    lines = result.stdout.strip().splitlines()
    return lines[-1], lines[-2], lines[-3], lines[-4]


def check_hardening(root):
    """The programs as dpkg-buildflags made them: PIE, BIND_NOW, the stack protector and
    FORTIFY's checked functions."""
    for program in PROGRAMS:
        path = os.path.join(root, "usr/bin", program)
        dynamic = run(["readelf", "-d", "-W", path]).stdout
        check(re.search(r"FLAGS_1.*\bNOW\b.*\bPIE\b", dynamic) is not None and
              re.search(r"\(BIND_NOW\)|\bFLAGS\b.*\bBIND_NOW\b", dynamic) is not None,
              "%s is not linked with BIND_NOW as a PIE:\n%s" % (program, dynamic))
        symbols = run(["readelf", "--dyn-syms", "-W", path]).stdout
        check("__stack_chk_fail" in symbols, "%s has no stack protector" % program)
        check(re.search(r"\b__\w+_chk@", symbols) is not None, "%s calls no FORTIFY-checked function" % program)
        headers = run(["readelf", "-S", "-W", path]).stdout
        check(".debug_info" not in headers, "%s is not stripped" % program)


def deb_files(deb):
    """The files that dpkg-deb -c lists, relative to /usr, and the owners of everything."""
    files, owners = set(), set()
    for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines():
        parts = line.split()
        owners.add(parts[1])
        if not parts[0].startswith("d"):
            files.add(parts[-1][len("./usr/"):])
    return files, owners


def check_core_package(core_deb, version, arch, libretro_dir, work):
    """libretro-zantivar: the core and its information file alone, as Debian's other cores
    are packaged, depending on a libretro front end and not on the desktop's libraries."""
    check(os.path.basename(core_deb) == "%s_%s_%s.deb" % (CORE_PACKAGE, version, arch),
          "the core's package is %s" % core_deb)
    fields = {name: run(["dpkg-deb", "-f", core_deb, name]).stdout.strip()
              for name in ("Package", "Version", "Section", "Multi-Arch", "Depends")}
    check(fields["Package"] == CORE_PACKAGE, "the core's Package: %r" % fields["Package"])
    check(fields["Version"] == version, "the core's Version: %r" % fields["Version"])
    check(fields["Section"] == "games", "the core's Section: %r" % fields["Section"])
    check(fields["Multi-Arch"] == "same", "the core's Multi-Arch: %r" % fields["Multi-Arch"])
    depends = [d.strip() for d in fields["Depends"].split(",") if d.strip()]
    names = {d.split()[0] for d in depends}
    check("retroarch | libretro-frontend" in depends, "the core's Depends lacks a front end: %r" % fields["Depends"])
    for library in ("libc6", "zlib1g"):
        check(library in names, "the core's Depends lacks %s: %r" % (library, fields["Depends"]))
    for desktop in ("libqt6widgets6", "libsdl2-2.0-0", "fonts-leckerli-one", PACKAGE):
        check(desktop not in names, "the core's Depends names %s: %r" % (desktop, fields["Depends"]))
    files, owners = deb_files(core_deb)
    expected = libretro_tree(libretro_dir) | {"share/doc/%s/%s" % (CORE_PACKAGE, d) for d in ("copyright", "changelog.gz")}
    # The override of lintian's take of the information file as documentation.
    expected.add("share/lintian/overrides/" + CORE_PACKAGE)
    check(files == expected, "dpkg-deb -c of the core lists %s missing and %s more" %
          (sorted(expected - files), sorted(files - expected)))
    check(owners == {"root/root"}, "owners in the core's package: %s" % sorted(owners))
    contents = os.path.join(work, "core-contents")
    result = run(["dpkg-deb", "-x", core_deb, contents])
    check(result.returncode == 0, "dpkg-deb -x of the core: %s" % result.stderr)
    core = os.path.join(contents, "usr", libretro_dir, LIBRETRO_CORE)
    dynamic = run(["readelf", "-d", "-W", core]).stdout
    check(re.search(r"\(BIND_NOW\)|\bFLAGS\b.*\bBIND_NOW\b", dynamic) is not None,
          "the core is not linked with BIND_NOW:\n%s" % dynamic)
    check(".debug_info" not in run(["readelf", "-S", "-W", core]).stdout, "the core is not stripped")
    check_libretro(os.path.join(contents, "usr"), libretro_dir, version)


def check_scratch_install(deb, core_deb, python_deb, args, work):
    """dpkg installs the package into an empty root of its own and purges it again; the
    installed programs run from there. (Without a network no Debian root can be made here:
    the libraries are the build machine's.)"""
    root = os.path.join(work, "root")
    admin = os.path.join(root, "var/lib/dpkg")
    os.makedirs(os.path.join(admin, "updates"))
    os.makedirs(os.path.join(admin, "info"))
    open(os.path.join(admin, "status"), "w").close()
    dpkg = ["dpkg", "--root=" + root, "--admindir=" + admin, "--force-not-root", "--force-depends",
            "--force-script-chrootless", "--log=/dev/null"]
    libretro_dir = args.libretro_dir
    result = run(dpkg + ["-i", deb, core_deb, python_deb])
    if not check(result.returncode == 0, "dpkg -i into a scratch root: %s" % (result.stdout + result.stderr)):
        return
    for package in (PACKAGE, CORE_PACKAGE, PYTHON_PACKAGE):
        result = run(dpkg + ["-s", package])
        check("Status: install ok installed" in result.stdout, "dpkg -s %s after the install: %s" % (package, result.stdout))
    for path in libretro_tree(libretro_dir):
        check(os.path.isfile(os.path.join(root, "usr", path)), "the scratch root lacks /usr/%s" % path)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    result = run([os.path.join(root, "usr/bin/zantivar"), "--help"], env=env)
    check(result.returncode == 0 and "Bundled cartridges: %s/usr/share/zantivar/cartridges/" %
          os.path.realpath(root) in result.stdout,
          "the packaged zantivar --help: %d %r" % (result.returncode, result.stdout + result.stderr))
    lcd = os.path.join(work, "lcd.png")
    result = run([os.path.join(root, "usr/bin/zantivar-headless"),
                  os.path.join(root, "usr/share/zantivar/cartridges/demo.min"), "--frames", "30", "--lcd", lcd])
    check(result.returncode == 0 and png_size(lcd) == (96, 64),
          "the packaged zantivar-headless on demo.min: %d %s" % (result.returncode, result.stderr))
    check(desktop_entry(os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID)).get("Exec")
          == "/usr/bin/zantivar %f", "the package's desktop entry does not start /usr/bin/zantivar")
    check_python_module(args, os.path.join(root, "usr", python_folder(args, "/usr")),
                        os.path.join(root, "usr/share/zantivar/cartridges/demo.min"))
    result = run(dpkg + ["--purge", PACKAGE, CORE_PACKAGE, PYTHON_PACKAGE])
    check(result.returncode == 0, "dpkg --purge: %s" % (result.stdout + result.stderr))
    left = [f for f in tree_of(root) if not f.startswith("var/lib/dpkg/")] + \
        [os.path.relpath(d, root) for d, subs, names in os.walk(os.path.join(root, "usr"))]
    check(not left, "left in the scratch root after the purge: %s" % sorted(left))


def check_python_package(python_deb, args, arch, work):
    """python3-zantivar: the module alone, where Debian's python3 finds it, depending on
    the Python it is built for and on numpy, and not on the desktop's libraries."""
    check(os.path.basename(python_deb) == "%s_%s_%s.deb" % (PYTHON_PACKAGE, args.version, arch),
          "the module's package is %s" % python_deb)
    fields = {name: run(["dpkg-deb", "-f", python_deb, name]).stdout.strip()
              for name in ("Package", "Version", "Section", "Depends")}
    check(fields["Package"] == PYTHON_PACKAGE, "the module's Package: %r" % fields["Package"])
    check(fields["Version"] == args.version, "the module's Version: %r" % fields["Version"])
    check(fields["Section"] == "python", "the module's Section: %r" % fields["Section"])
    depends = [d.strip() for d in fields["Depends"].split(",") if d.strip()]
    names = {d.split()[0] for d in depends}
    # dh_python3's range: the one Python version the extension's ABI tag names.
    major, minor = args.python_version.split(".")
    for wanted in ("python3 (>= %s.%s~)" % (major, minor), "python3 (<< %s.%d)" % (major, int(minor) + 1)):
        check(wanted in depends, "the module's Depends lacks %s: %r" % (wanted, fields["Depends"]))
    for library in ("python3-numpy", "libc6", "libstdc++6", "zlib1g"):
        check(library in names, "the module's Depends lacks %s: %r" % (library, fields["Depends"]))
    for other in ("libqt6widgets6", "libsdl2-2.0-0", "fonts-leckerli-one", "retroarch", PACKAGE, CORE_PACKAGE):
        check(other not in names, "the module's Depends names %s: %r" % (other, fields["Depends"]))
    files, owners = deb_files(python_deb)
    expected = python_tree(args, "/usr") | {"share/doc/%s/%s" % (PYTHON_PACKAGE, d) for d in ("copyright", "changelog.gz")}
    check(files == expected, "dpkg-deb -c of the module lists %s missing and %s more" %
          (sorted(expected - files), sorted(files - expected)))
    check(owners == {"root/root"}, "owners in the module's package: %s" % sorted(owners))
    contents = os.path.join(work, "python-contents")
    result = run(["dpkg-deb", "-x", python_deb, contents])
    check(result.returncode == 0, "dpkg-deb -x of the module: %s" % result.stderr)
    module = os.path.join(contents, "usr", python_folder(args, "/usr"), "zantivar", args.python_module)
    dynamic = run(["readelf", "-d", "-W", module]).stdout
    check(re.search(r"\(BIND_NOW\)|\bFLAGS\b.*\bBIND_NOW\b", dynamic) is not None,
          "the module is not linked with BIND_NOW:\n%s" % dynamic)
    check(".debug_info" not in run(["readelf", "-S", "-W", module]).stdout, "the module is not stripped")


def check_python_module(args, folder, demo):
    """The installed module imports from its folder alone and runs the installed demo."""
    env = dict(os.environ, PYTHONPATH=folder, PYTHONDONTWRITEBYTECODE="1")
    if args.python_preload:  # a sanitizer's build: its runtime goes into Python first
        env.update(LD_PRELOAD=args.python_preload, ASAN_OPTIONS="detect_leaks=0")
    script = ("import zantivar, sys; m = zantivar.Machine(sys.argv[1]); m.run(60); "
              "print(zantivar.__file__); print(int(m.lcd.sum()))")
    result = run([args.python, "-c", script, demo], env=env, cwd=folder)
    lines = result.stdout.split()
    check(result.returncode == 0 and len(lines) == 2, "the installed module does not run: %s" % result.stderr)
    if len(lines) == 2:
        check(lines[0].startswith(folder), "zantivar imported from %s, not from %s" % (lines[0], folder))
        check(int(lines[1]) > 0, "the installed module's demo shows nothing after 60 frames")


def check_package(args):
    work = tempfile.mkdtemp(prefix="zantivar-package-")
    try:
        first = os.path.join(work, "first")
        deb, core_deb, dsc, python_deb = built_package(args.source, first)
        if deb is None:
            return
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        check(os.path.basename(deb) == "%s_%s_%s.deb" % (PACKAGE, args.version, arch), "the package is %s" % deb)
        check(os.path.basename(dsc) == "%s_%s.dsc" % (PACKAGE, args.version), "the source package is %s" % dsc)
        print("package: %s, %d bytes" % (os.path.basename(deb), os.path.getsize(deb)), flush=True)

        fields = {}
        for name in ("Package", "Version", "Architecture", "Section", "Priority", "Depends",
                     "Maintainer"):
            fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
        check(fields["Package"] == PACKAGE, "Package: %r" % fields["Package"])
        check(fields["Version"] == args.version, "Version: %r" % fields["Version"])
        check(fields["Section"] == "otherosfs", "Section: %r" % fields["Section"])
        check(fields["Priority"] == "optional", "Priority: %r" % fields["Priority"])
        # dpkg-shlibdeps found the libraries the programs link; the font is a dependency.
        depends = {d.split()[0] for d in fields["Depends"].split(", ") if d}
        for library in ("libc6", "libqt6widgets6", "libsdl2-2.0-0", "zlib1g", "fonts-leckerli-one"):
            check(library in depends, "Depends lacks %s: %r" % (library, fields["Depends"]))
        with open(dsc, encoding="utf-8") as f:
            control = f.read()
        check(re.search(r"^Format: 3\.0 \(native\)$", control, re.M) is not None, "the .dsc's Format")
        for test_only in ("libgtest-dev", "libgmock-dev", "libbenchmark-dev"):
            check(test_only not in control, "the source package build-depends on %s" % test_only)
        # Neither the core's nor the module's dependencies are the programs'.
        for other in ("python3", "python3-numpy", "retroarch"):
            check(other not in depends, "the programs' Depends names %s: %r" % (other, fields["Depends"]))

        files, owners = deb_files(deb)
        # The programs' package holds the tree but the core and the module, which are
        # packages of their own.
        expected = expected_tree(args.source)
        check(files == expected, "dpkg-deb -c lists %s missing and %s more" %
              (sorted(expected - files), sorted(files - expected)))
        check(owners == {"root/root"}, "owners in the package: %s" % sorted(owners))

        contents = os.path.join(work, "contents")
        result = run(["dpkg-deb", "-x", deb, contents])
        check(result.returncode == 0, "dpkg-deb -x: %s" % result.stderr)
        check_hardening(contents)
        # Built from the tree as it is: the last commit's date.
        check_docs(os.path.join(contents, "usr/share/doc/zantivar"), args.source, args.version,
                   release_dates(args.source)[2])
        check_desktop_entry(os.path.join(contents, "usr/share/applications/%s.desktop" % APP_ID), "/usr/bin/zantivar")
        day = release_dates(args.source)[1]
        check_metainfo(os.path.join(contents, "usr/share/metainfo/%s.metainfo.xml" % APP_ID), args.version, day)
        for program, section in PROGRAMS.items():
            page = os.path.join(contents, "usr/share/man/man%s/%s.%s.gz" % (section, program, section))
            title = gzip.open(page, "rt", encoding="utf-8").readline()
            check(('"%s" "Zantivar %s"' % (day, args.version)) in title,
                  "the package's %s(%s) is not of the release's date %s: %r" % (program, section, day, title))
        # The package takes the font from fonts-leckerli-one; the portable build carries it.
        with open(os.path.join(args.source, "assets/fonts/LeckerliOne-Regular.ttf"), "rb") as f:
            font = f.read()
        piece = font[len(font) // 2:len(font) // 2 + 256]
        with open(os.path.join(contents, "usr/bin/zantivar"), "rb") as f:
            check(piece not in f.read(), "the package's zantivar carries a copy of the font")
        with open(os.path.join(args.build, "zantivar"), "rb") as f:
            check(piece in f.read(), "the portable build's zantivar lacks its copy of the font")
        if check(args.libretro_dir is not None, "the build has no libretro core: the package test needs it"):
            check_core_package(core_deb, args.version, arch, args.libretro_dir, work)
        if check(args.python_module is not None, "the build has no Python module: the package test needs it"):
            check_python_package(python_deb, args, arch, work)
        if args.libretro_dir is not None and args.python_module is not None:
            check_scratch_install(deb, core_deb, python_deb, args, work)

        if args.twice:
            # Another folder, another umask, time zone and locale: the same bytes.
            second = os.path.join(work, "second-build", "elsewhere")
            env = dict(os.environ, TZ="Pacific/Kiritimati", LC_ALL="C.UTF-8", LANG="C.UTF-8")
            old = os.umask(0o002)
            try:
                again, core_again, _, python_again = built_package(args.source, second, env=env)
            finally:
                os.umask(old)
            if again is not None:
                for first_deb, second_deb in ((deb, again), (core_deb, core_again), (python_deb, python_again)):
                    with open(first_deb, "rb") as a, open(second_deb, "rb") as b:
                        same = a.read() == b.read()
                    check(same, "two builds of the package differ: %s and %s" % (first_deb, second_deb))
                    if not same:
                        diff = run(["bash", "-c", "diff <(dpkg-deb -c '%s') <(dpkg-deb -c '%s') | head -20" %
                                    (first_deb, second_deb)])
                        print(diff.stdout, flush=True)
                        keep = tempfile.mkdtemp(prefix="zantivar-unreproducible-")
                        shutil.copy(first_deb, os.path.join(keep, "first.deb"))
                        shutil.copy(second_deb, os.path.join(keep, "second.deb"))
                        print("kept both in %s" % keep, flush=True)
                    else:
                        print("reproducible: both builds of %s gave %d identical bytes" %
                              (os.path.basename(first_deb), os.path.getsize(first_deb)), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--twice", action="store_true",
                        help="package: build a second time elsewhere and compare the bytes")
    parser.add_argument("--libretro-dir", help="where the libretro core goes, under the prefix")
    parser.add_argument("--python-module", help="the Python module's file name, when the build has it")
    parser.add_argument("--python", help="the Python the module is for")
    parser.add_argument("--python-version", help="its version, X.Y")
    parser.add_argument("--python-preload", help="LD_PRELOAD for that Python (a sanitizer's runtime)")
    parser.add_argument("what", choices=["tree", "manual", "package"])
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.source = os.path.abspath(args.source)
    {"tree": check_tree, "manual": check_manual, "package": check_package}[args.what](args)
    print("%s: %s" % (args.what, "%d failures" % len(failures) if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
