#!/usr/bin/python3
"""What a sysop installs: `cmake --install` into a scratch DESTDIR, checked file by file, with
the installed programs run and the manual pages rendered (the Debian packages: package.py).

usage: install.py BUILD SOURCE VERSION PROGRAMS CASE
  PROGRAMS: the installed programs, comma-separated (ringvett-db only when it is built)
  CASE: files, manpages or readme; 77 when a tool the case needs is missing
"""
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
DOC = "usr/share/doc/ringvett"
# Keywords that collect entries; every other keyword is given at most once in an example.
COLLECTING = {"AREACODE", "QUICKPHONE"}
# What every example node needs to validate a caller and to say why it did not.
REQUIRED = {"SYSOPNAME", "DEVICE", "LOGPATH", "USERDIR", "BADNUMBER", "VALIDGOODBYE",
            "INVALIDGOODBYE", "LDGOODBYE", "MAXATTEMPTS", "USERTIMEOUT", "YOURCITYST",
            "MODEMINIT", "DIALPREFIX"}
GOODBYES = ("VALIDGOODBYE", "INVALIDGOODBYE", "LDGOODBYE")
# YOURCITYST is only in the "1-" question, which a node under the plan of a region outside North
# America never asks (the examples' regions of country code 1: US and CA).
NORTH_AMERICAN = ("US", "CA")


class Run:
    def __init__(self, build, source, version, programs):
        self.build, self.source, self.version = build, source, version
        self.programs = programs.split(",")
        self.failures = []

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)

    def expected_files(self):
        files = {"usr/bin/" + p for p in self.programs}
        files |= {"usr/share/man/man1/%s.1" % p for p in self.programs}
        files |= {"usr/share/man/man5/rv.cfg.5", DOC + "/README.md", DOC + "/errorlevels.txt"}
        # The number plugin beside the door, where the door looks for it (when it was built).
        if os.path.exists(os.path.join(self.build, "lib/ringvett/ringvett-numbers.so")):
            files.add("usr/lib/ringvett/ringvett-numbers.so")
        examples = os.path.join(self.source, "examples")
        for folder, _, names in os.walk(examples):
            for name in names:
                rel = os.path.relpath(os.path.join(folder, name), examples)
                files.add(DOC + "/examples/" + rel)
        return files

    def install(self, root):
        env = dict(os.environ, DESTDIR=root)
        p = subprocess.run(["cmake", "--install", self.build, "--prefix", "/usr"], env=env,
                           capture_output=True, text=True)
        if p.returncode != 0:
            raise RuntimeError("cmake --install failed: " + p.stderr)


def tree(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def run(program, *args, cwd=None, stdin=subprocess.DEVNULL):
    p = subprocess.run([program, *args], capture_output=True, text=True, timeout=10, cwd=cwd,
                       stdin=stdin)
    return p.returncode, p.stdout, p.stderr


def documented_keywords(page):
    """The keywords of rv.cfg(5): the `.TP` items whose next line is `.B KEYWORD`, in the
    KEYWORDS section."""
    text = open(page, encoding="utf-8").read()
    section = text.split("\n.SH KEYWORDS\n", 1)[1].split("\n.SH ", 1)[0]
    return set(re.findall(r"^\.TP\n\.B ([A-Z0-9]+)$", section, re.M))


def check_example(r, folder, keywords):
    name = os.path.basename(folder)
    lines = open(os.path.join(folder, "rv.cfg"), "rb").read().decode("cp437").split("\r\n")
    r.check(lines[-1] == "", "%s: rv.cfg does not end in CR LF" % name)
    seen = {}
    for line in lines:
        if not line or line.startswith("%"):
            continue
        keyword, _, value = line.partition(" ")
        keyword = keyword.upper()
        r.check(keyword in keywords, "%s: %s is not in rv.cfg(5)" % (name, keyword))
        r.check(keyword not in seen or keyword in COLLECTING, "%s: %s twice" % (name, keyword))
        seen[keyword] = value
    required = set(REQUIRED)
    if seen.get("NUMBERREGION", "US").strip().upper() not in NORTH_AMERICAN:
        required.discard("YOURCITYST")
    missing = required - set(seen)
    r.check(not missing, "%s: lacks %s" % (name, sorted(missing)))
    for keyword in ("MAXATTEMPTS", "USERTIMEOUT"):
        r.check(seen.get(keyword, "0").strip() not in ("", "0"), "%s: %s 0" % (name, keyword))
    init = seen.get("MODEMINIT", "").upper()
    r.check("&C1" in init and "&D2" in init, "%s: MODEMINIT %r lacks &C1&D2" % (name, init))
    for keyword in GOODBYES:
        path = os.path.join(folder, seen.get(keyword, "?"))
        r.check(os.path.isfile(path), "%s: %s names a missing file" % (name, keyword))
    return seen.get("DEVICE", "")


def case_files(r):
    with tempfile.TemporaryDirectory(prefix="rv_install_") as root:
        r.install(root)
        want, got = r.expected_files(), tree(root)
        r.check(got == want, "installed files: missing %s, unexpected %s"
                % (sorted(want - got), sorted(got - want)))
        bindir = os.path.join(root, "usr/bin")
        # The programs answer from any folder, here one with a configuration that names a log.
        with tempfile.TemporaryDirectory(prefix="rv_node_") as node:
            with open(os.path.join(node, "rv.cfg"), "w") as f:
                f.write("SYSOPNAME Sysop\nLOGPATH rv.log\n")
            for program in r.programs:
                rc, out, err = run(os.path.join(bindir, program), "--version", cwd=node)
                line = "%s 1.15Q (build %s)\n" % (program, r.version)
                r.check((rc, out, err) == (0, line, ""),
                        "%s --version: %r %r %r" % (program, rc, out, err))
            rc, out, err = run(os.path.join(bindir, "ringvett"), "--help", cwd=node)
            r.check(rc == 0 and out.startswith("Usage: ringvett [CONFIGFILE]\n") and err == "",
                    "ringvett --help: %r %r %r" % (rc, out, err))
            for word in ("--check-config", "rv.cfg(5)", "ringvett(1)", "callback", "text message",
                         "SMSDEVICE", "NUMBERREGION"):
                r.check(word in out, "ringvett --help does not mention %s" % word)
            r.check(os.listdir(node) == ["rv.cfg"], "the options left %r" % os.listdir(node))
        keywords = documented_keywords(os.path.join(root, "usr/share/man/man5/rv.cfg.5"))
        devices = {}
        examples = os.path.join(root, DOC, "examples")
        for example in sorted(os.listdir(examples)):
            if os.path.exists(os.path.join(examples, example, "rv.cfg")):  # a node's folder
                devices[example] = check_example(r, os.path.join(examples, example), keywords)
        kinds = sorted(d.split(":")[0] if ":" in d else "path" for d in devices.values())
        r.check(kinds == ["fd", "path", "path", "path", "rfc2217", "rfc2217", "rfc2217"],
                "example ports: %r" % devices)
        # One node verifies by text message, with what that needs.
        sms = open(os.path.join(examples, "sms-node", "rv.cfg"), encoding="cp437",
                   newline="").read()
        for line in ("VERIFYBY CHOICE\r\n", "NUMBERREGION US\r\n", "SMSDEVICE "):
            r.check(line in sms, "sms-node: rv.cfg lacks %r" % line)
        # The installed check finds no error in an example node (a USB adapter that is not
        # plugged in here is a warning), and the errors of a broken one.
        door = os.path.join(bindir, "ringvett")
        for example in sorted(devices):
            with tempfile.TemporaryDirectory(prefix="rv_node_") as node:
                shutil.copytree(os.path.join(root, DOC, "examples", example), node,
                                dirs_exist_ok=True)
                # As a sysop runs it at a shell prompt: standard input a terminal (the line
                # that DEVICE fd:0 names is the board's, which this check cannot see).
                master, slave = pty.openpty()
                try:
                    rc, out, err = run(door, "--check-config", cwd=node, stdin=slave)
                finally:
                    os.close(master)
                    os.close(slave)
                r.check(rc in (0, 1) and ": error: " not in out and err == "",
                        "--check-config on %s: %d\n%s%s" % (example, rc, out, err))
        with tempfile.TemporaryDirectory(prefix="rv_node_") as node:
            with open(os.path.join(node, "node.cfg"), "w") as f:
                f.write("SYSNAME1 Board\nMODEMINT ATZ\nDEVICE fd:x\n")
            rc, out, _ = run(door, "--check-config", "node.cfg", cwd=node)
            for want in ("node.cfg: error: SYSOPNAME missing",
                         "node.cfg:2: warning: unknown keyword \"MODEMINT\", ignored; did you "
                         "mean MODEMINIT?", "node.cfg:3: error: DEVICE \"fd:x\" does not parse"):
                r.check(want in out, "--check-config on a broken node lacks %r:\n%s" % (want, out))
            r.check(rc == 2, "--check-config on a broken node: exit %d" % rc)


def case_manpages(r):
    if shutil.which("groff") is None:
        return SKIP
    with tempfile.TemporaryDirectory(prefix="rv_man_") as root:
        r.install(root)
        pages = sorted(os.path.join(folder, n) for folder, _, names in
                       os.walk(os.path.join(root, "usr/share/man")) for n in names)
        r.check(len(pages) == len(r.programs) + 1, "pages: %r" % pages)
        for page in pages:
            p = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True,
                               text=True)
            r.check(p.returncode == 0 and p.stderr == "",
                    "groff warns on %s: %s" % (os.path.basename(page), p.stderr))
            if shutil.which("man"):
                p = subprocess.run(["man", "--warnings", "-l", page], capture_output=True,
                                   text=True, env=dict(os.environ, MANWIDTH="80"))
                r.check(p.returncode == 0 and p.stderr == "" and "NAME" in p.stdout,
                        "man warns on %s: %s" % (os.path.basename(page), p.stderr))


def case_readme(r):
    # The README's errorlevel table says what the manual page and the demo say.
    table = {}
    for line in open(os.path.join(r.source, "doc/errorlevels.txt"), encoding="utf-8"):
        if line[:1].isdigit():
            code, _, meaning = line.rstrip("\n").partition(" ")
            table[code] = meaning
    readme = open(os.path.join(r.source, "README.md"), encoding="utf-8").read()
    section = readme.split("\n## Errorlevels\n", 1)[1].split("\n## ", 1)[0]
    rows = dict(re.findall(r"^\| (\d+) \| (.*) \|$", section, re.M))
    r.check(rows == table, "README errorlevels differ from doc/errorlevels.txt: %r"
            % sorted(set(rows.items()) ^ set(table.items())))
    # The install line brings everything a fresh Debian 12 lacks for the package build: the
    # Build-Depends of debian/control (debhelper-compat is debhelper's) and build-essential,
    # which dpkg-checkbuilddeps asks for besides them.
    section = readme.split("\n## Installing\n", 1)[1].split("\n## ", 1)[0]
    lines = re.findall(r"^    sudo apt install ([a-z0-9 .+-]+)$", section, re.M)
    r.check(len(lines) == 1, "the README's install line: %r" % lines)
    listed = set(lines[0].split()) if lines else set()
    control = open(os.path.join(r.source, "debian/control"), encoding="utf-8").read()
    depends = re.search(r"^Build-Depends:(.*?)^\S", control, re.M | re.S).group(1)
    needed = {re.sub(r"\s*\(.*\)", "", d).strip() for d in depends.split(",") if d.strip()}
    needed = {"debhelper" if d == "debhelper-compat" else d for d in needed} | {"build-essential"}
    r.check(needed <= listed, "the README's install line lacks %s" % sorted(needed - listed))


def main():
    build, source, version, programs, name = sys.argv[1:6]
    r = Run(os.path.abspath(build), os.path.abspath(source), version, programs)
    if globals()["case_" + name](r) == SKIP:
        print("skipped: %s needs a tool that is not installed" % name)
        sys.exit(SKIP)
    for f in r.failures:
        print("FAIL:", f)
    if r.failures:
        sys.exit(1)
    print("ok:", name)


if __name__ == "__main__":
    main()
