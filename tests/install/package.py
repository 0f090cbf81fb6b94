#!/usr/bin/python3
"""The Debian packages as Debian builds them: a clone of the committed HEAD (uncommitted
changes are not in it) built with `dpkg-buildpackage -us -uc -b`, which writes beside the
clone, without a compiler warning; then lintian on both .deb files and on the .changes, which
must report no error and no warning; then each package's files, its Depends and Recommends,
and that neither has a maintainer script.

usage: package.py SOURCE OUTPUT
  OUTPUT: a folder, emptied first, that keeps the clone, the packages and build.log
Exit status 0 when all holds, 1 when not, 77 when a tool it needs is not installed.
"""
import os
import re
import shutil
import subprocess
import sys

SKIP = 77
TOOLS = ("git", "dpkg-buildpackage", "dpkg-deb", "dpkg-parsechangelog", "lintian", "dh")
PROGRAMS = ("ringvett", "ringvett-db", "ringvett-modemsim", "ringvett-exitinfo")


def run(args, cwd=None, log=None):
    p = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    if log is not None:
        with open(log, "a") as f:
            f.write("$ %s\n%s" % (" ".join(args), p.stdout))
    return p.returncode, p.stdout


class Check:
    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        if not ok:
            self.failures.append(what)


def package_files(deb):
    """The files (not folders) of a package, without the leading './'."""
    _, listing = run(["dpkg-deb", "-c", deb])
    print("$ dpkg-deb -c %s\n%s" % (os.path.basename(deb), listing))
    return {line.split()[-1][2:] for line in listing.splitlines() if not line.startswith("d")}


def field(deb, name):
    _, value = run(["dpkg-deb", "-f", deb, name])
    return value.strip()


def expected_files(source):
    doc = "usr/share/doc/ringvett/"
    files = {"usr/bin/" + p for p in PROGRAMS}
    files |= {"usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS}
    files |= {"usr/share/man/man5/rv.cfg.5.gz"}
    # The README is compressed (larger than 4 KiB), the examples never are.
    files |= {doc + n for n in ("README.md.gz", "errorlevels.txt", "copyright", "changelog.gz")}
    examples = os.path.join(source, "examples")
    for folder, _, names in os.walk(examples):
        for name in names:
            files.add(doc + "examples/" + os.path.relpath(os.path.join(folder, name), examples))
    numbers = {"usr/lib/ringvett/ringvett-numbers.so", "usr/share/doc/ringvett-numbers/copyright",
               "usr/share/doc/ringvett-numbers/changelog.gz"}
    return files, numbers


def main():
    source, output = (os.path.abspath(p) for p in sys.argv[1:3])
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: the package build needs %s" % ", ".join(missing))
        return SKIP
    check = Check()
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    log = os.path.join(output, "build.log")
    clone = os.path.join(output, "ringvett")
    _, head = run(["git", "-C", source, "rev-parse", "HEAD"])
    _, dirty = run(["git", "-C", source, "status", "--porcelain", "--untracked-files=no"])
    if dirty.strip():
        print("note: uncommitted changes in %s are not in the packages" % source)
    rc, out = run(["git", "clone", "--quiet", "--no-hardlinks", source, clone], log=log)
    if rc == 0:
        rc, out = run(["git", "-C", clone, "checkout", "--quiet", "--detach", head.strip()],
                      log=log)
    if rc != 0:
        print("FAIL: cloning %s: %s" % (source, out))
        return 1
    # One version: the CMake project's is the package's.
    cmake = open(os.path.join(clone, "CMakeLists.txt"), encoding="utf-8").read()
    version = re.search(r"project\(ringvett VERSION (\S+)", cmake).group(1)
    changelog = os.path.join(clone, "debian", "changelog")
    _, changelog_version = run(["dpkg-parsechangelog", "-l", changelog, "-S", "Version"])
    check(changelog_version.strip() == version, "debian/changelog has %r, CMakeLists.txt %r"
          % (changelog_version.strip(), version))

    jobs = "-j%d" % (os.cpu_count() or 2)
    rc, out = run(["dpkg-buildpackage", "-us", "-uc", "-b", jobs], cwd=clone, log=log)
    if rc != 0:
        print("FAIL: dpkg-buildpackage ended with %d; the end of %s:" % (rc, log))
        lines = out.splitlines()
        # Parallel jobs bury the cause: the compiler's own findings first, then the end.
        errors = [l for l in lines if re.search(r"\b(error|warning):", l)]
        print("\n".join(errors[:20] + ["..."] + lines[-15:]))
        return 1
    # The package is built as a sysop builds it, without -Werror: a warning of the compiler
    # under Debian's flags (fortified headers, hardening) fails here instead.
    warnings = [l for l in out.splitlines() if re.search(r":\d+:(\d+:)? warning: ", l)]
    check(not warnings, "the compiler warns in the package build: %s" % warnings[:10])
    tests = re.findall(r"^\d+% tests passed, \d+ tests failed out of \d+$", out, re.M)
    print("dpkg-buildpackage: the unit tests: %s" % (tests or ["none ran"]))
    check(len(tests) == 1 and " 0 tests failed" in tests[0], "unit tests in the build: %r"
          % tests)
    deb = os.path.join(output, "ringvett_%s_amd64.deb" % version)
    numbers_deb = os.path.join(output, "ringvett-numbers_%s_amd64.deb" % version)
    changes = os.path.join(output, "ringvett_%s_amd64.changes" % version)
    for path in (deb, numbers_deb, changes):
        if not os.path.exists(path):
            print("FAIL: dpkg-buildpackage made no %s (made %s)" % (path, os.listdir(output)))
            return 1

    # lintian: neither an error nor a warning, on the packages and on the upload as a whole.
    for args in ([deb, numbers_deb], [changes]):
        _, out = run(["lintian", "--display-info", *args])
        print("$ lintian --display-info %s\n%s"
              % (" ".join(os.path.basename(a) for a in args), out or "(no output)\n"))
        tags = [line for line in out.splitlines() if re.match(r"^[EW]: ", line)]
        check(not tags, "lintian reports %s" % tags)

    want, want_numbers = expected_files(source)
    for path, expected in ((deb, want), (numbers_deb, want_numbers)):
        got = package_files(path)
        check(got == expected, "%s: missing %s, unexpected %s" % (
            os.path.basename(path), sorted(expected - got), sorted(got - expected)))
    depends, recommends = field(deb, "Depends"), field(deb, "Recommends")
    numbers_depends = field(numbers_deb, "Depends")
    print("ringvett: Depends: %s\nringvett: Recommends: %s\nringvett-numbers: Depends: %s"
          % (depends, recommends, numbers_depends))
    # The door loads the number library only through the plugin, and only for NUMBERREGION.
    check("libncursesw6" in depends and "phonenumber" not in depends, "ringvett Depends")
    check(recommends == "ringvett-numbers", "ringvett Recommends %r" % recommends)
    check("libphonenumber" in numbers_depends and "ringvett (= %s)" % version in numbers_depends,
          "ringvett-numbers Depends %r" % numbers_depends)
    # Both ways of verifying are named where a sysop chooses packages (apt show), and the plugin
    # says that the text message needs it.
    for path in (deb, numbers_deb):
        description = field(path, "Description")
        check(re.search(r"callback|calling them back", description) is not None
              and "text message" in description,
              "%s names only one way of verifying: %r" % (os.path.basename(path), description))
    check("needs this package" in field(numbers_deb, "Description"),
          "ringvett-numbers does not say that text messages need it")
    for path in (deb, numbers_deb):
        tarball = subprocess.run(["dpkg-deb", "--ctrl-tarfile", path], capture_output=True).stdout
        members = subprocess.run(["tar", "-t"], input=tarball, capture_output=True).stdout.decode()
        scripts = [m for m in members.split() if os.path.basename(m) in
                   ("preinst", "postinst", "prerm", "postrm", "triggers", "shlibs")]
        check(not scripts, "%s has %s" % (os.path.basename(path), scripts))
        check(field(path, "Version") == version, "%s: version" % os.path.basename(path))

    for f in check.failures:
        print("FAIL:", f)
    if check.failures:
        return 1
    print("ok: the packages in %s" % output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
