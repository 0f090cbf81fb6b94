#!/usr/bin/python3
"""The README's wiring of two nodes, run as written on a system that has none of it yet: the
steps of "Several nodes under different users, from nothing" in order, then the check as the
node's user, then the board's door command line and the log rotation they set up.

It runs as root in a mount namespace of its own whose /etc (a copy), /home, /srv, /usr/local,
/var/log and /var/mail are scratch ones, and whose /usr/share/doc/ringvett/examples is the
checkout's: the users, group and folders it makes vanish with it, and the system it runs on
keeps its own. The door is the build's, put where the recipe's PATH finds an installed one.

usage: wiring.py BUILD SOURCE
Exit status 0 when all holds, 1 when not, 77 when not root or without unshare, adduser,
setpriv or logrotate.
"""
import grp
import os
import pwd
import re
import shutil
import stat
import subprocess
import sys
import tempfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from package import Check  # noqa: E402  (the failures of a run, in order)


def readme_block(readme, after):
    """The first indented block of the README after the text `after`, as it reads there."""
    text = open(readme, encoding="utf-8").read()
    rest = text.split(after, 1)[1]
    block = rest.split("\n\n    ", 1)[1].split("\n\n", 1)[0]
    return "\n".join(line[4:] for line in ("    " + block).splitlines()) + "\n"


def mode_of(path):
    st = os.stat(path)
    return (pwd.getpwuid(st.st_uid).pw_name, grp.getgrgid(st.st_gid).gr_name,
            stat.S_IMODE(st.st_mode))


def inside(build, source, scratch):
    """In the namespace: the scratch system, the README's steps, and what they must leave."""
    check = Check()
    os.chdir("/")

    def sh(*args, **kw):
        return subprocess.run(args, capture_output=True, text=True, timeout=60, **kw)

    # The system as the steps find it: nothing of the board yet, nothing of this one touched.
    shutil.copytree("/etc", os.path.join(scratch, "etc"), symlinks=True)
    sh("mount", "--bind", os.path.join(scratch, "etc"), "/etc")
    for folder in ("/home", "/srv", "/usr/local", "/var/log", "/var/mail"):
        if os.path.isdir(folder):
            sh("mount", "-t", "tmpfs", "tmpfs", folder)
    docs = os.path.join(scratch, "doc")
    shutil.copytree(os.path.join(source, "examples"), os.path.join(docs, "ringvett", "examples"))
    sh("mount", "--bind", docs, "/usr/share/doc")
    # The door installed as `cmake --install --prefix /usr/local` puts it, with its plugin.
    os.makedirs("/usr/local/bin")
    shutil.copy(os.path.join(build, "ringvett"), "/usr/local/bin/ringvett")
    plugin = os.path.join(build, "lib", "ringvett", "ringvett-numbers.so")
    if os.path.exists(plugin):
        os.makedirs("/usr/local/lib/ringvett")
        shutil.copy(plugin, "/usr/local/lib/ringvett/")
    check(not os.path.exists("/srv/bbs") and "bbs" not in [g.gr_name for g in grp.getgrall()],
          "the scratch system already has the board's group or folder")

    readme = os.path.join(source, "README.md")
    steps = readme_block(readme, "**Several nodes under different users, from nothing.**")
    env = dict(os.environ, PATH="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin")
    p = sh("bash", "-e", "-c", steps, env=env)
    print("$ the README's steps\n%s%s%s" % (steps, p.stdout, p.stderr))
    check(p.returncode == 0, "the README's steps ended with %d: %s" % (p.returncode, p.stderr))

    bbs = grp.getgrnam("bbs").gr_gid if "bbs" in [g.gr_name for g in grp.getgrall()] else None
    check(bbs is not None, "no group bbs")
    dialout = grp.getgrnam("dialout").gr_gid
    for user in ("node1", "node2"):
        try:
            entry = pwd.getpwnam(user)
        except KeyError:
            check(False, "no user %s" % user)
            continue
        groups = os.getgrouplist(user, entry.pw_gid)
        check(bbs in groups and dialout in groups, "%s is in %r" % (user, groups))
        folder = "/srv/bbs/" + user
        check(os.path.isdir(folder) and mode_of(folder) == (user, "bbs", 0o2775),
              "%s: %r" % (folder, os.path.isdir(folder) and mode_of(folder)))
        for name in ("rv.cfg", "valid.txt", "invalid.txt", "ld.txt"):
            path = os.path.join(folder, name)
            check(os.path.exists(path) and mode_of(path)[:2] == (user, "bbs"),
                  "%s: %r" % (path, os.path.exists(path) and mode_of(path)))
    check(mode_of("/srv/bbs/shared") == ("root", "bbs", 0o2775),
          "/srv/bbs/shared: %r" % (mode_of("/srv/bbs/shared"),))
    check(mode_of("/usr/local/bin/ringvett-node")[2] == 0o755, "the wrapper's mode")
    check(os.path.exists("/etc/logrotate.d/ringvett"), "no /etc/logrotate.d/ringvett")
    if check.failures:
        return check.failures

    # The edit the README asks for, on both nodes: the shared files by their full paths.
    shared = readme_block(readme, "and the shared files by their full paths,").splitlines()
    for user in ("node1", "node2"):
        path = "/srv/bbs/%s/rv.cfg" % user
        lines = open(path, "rb").read().decode("cp437").split("\r\n")
        for line in shared:
            keyword = line.split(" ", 1)[0]
            lines = [line if l.startswith(keyword + " ") else l for l in lines]
        with open(path, "wb") as f:
            f.write("\r\n".join(lines).encode("cp437"))
    # The check as the node's user, as written: the shared folder takes that user's files; the
    # example's USB adapter is not plugged in here (a warning).
    command = readme_block(readme, "and check it as the node's user:").strip()
    for user in ("node1", "node2"):
        p = sh("bash", "-c", command.replace("node1", user), env=env)
        findings = [l for l in p.stdout.splitlines() if re.match(r"^rv\.cfg(:\d+)?: ", l)]
        print("$ %s\n%s" % (command.replace("node1", user), "\n".join(findings)))
        check(p.returncode in (0, 1) and not [f for f in findings if ": error: " in f],
              "%s: the check ended with %d: %r %s" % (user, p.returncode, findings, p.stderr))
        check("USERDIR           \"/srv/bbs/shared/phones.dat\"" in p.stdout,
              "%s: the check did not read the edited rv.cfg" % user)

    # The board's door command line, as node1 with its groups: a caller on line on a node
    # without a port ends at once (errorlevel 6, "sysop"), its log made in the node's folder
    # with the folder's group and the wrapper's umask.
    from wholerun import exitinfo  # the caller's record
    with open("/srv/bbs/node1/exitinfo.bbs", "wb") as f:
        f.write(exitinfo())
    os.chown("/srv/bbs/node1/exitinfo.bbs", pwd.getpwnam("node1").pw_uid, bbs)
    cfg = "/srv/bbs/node1/rv.cfg"
    text = open(cfg, "rb").read().replace(b"DEVICE /dev/ttyUSB0", b"DEVICE NONE")
    open(cfg, "wb").write(text)
    wrapper_line = readme_block(readme, "menu, with the caller's connection").split("#")[0].split()
    p = sh("setpriv", "--reuid=node1", "--regid=bbs", "--init-groups", *wrapper_line, env=env,
           stdin=subprocess.DEVNULL)
    check(p.returncode == 3 and p.stderr == "",
          "the wrapper as node1: %d %r" % (p.returncode, p.stderr))
    check(open("/srv/bbs/node1/ringvett.next").read() == "sysop 6\n", "ringvett.next")
    log = "/srv/bbs/node1/rv.log"
    check(os.path.exists(log) and mode_of(log) == ("node1", "bbs", 0o664),
          "the log: %r" % (os.path.exists(log) and mode_of(log),))

    # The log rotation the steps installed, as logrotate runs it.
    logrotate = shutil.which("logrotate", path=env["PATH"])
    p = sh(logrotate, "-f", "-s", os.path.join(scratch, "logrotate.state"),
           "/etc/logrotate.d/ringvett")
    check(p.returncode == 0 and p.stderr == "", "logrotate: %d %s" % (p.returncode, p.stderr))
    check(not os.path.exists(log) and os.path.exists(log + ".1"), "the log was not rotated: %r"
          % sorted(os.listdir("/srv/bbs/node1")))
    return check.failures


def main():
    build, source = (os.path.abspath(p) for p in sys.argv[1:3])
    if len(sys.argv) > 3:  # in the namespace
        failures = inside(build, source, sys.argv[3])
        for f in failures:
            print("FAIL:", f)
        return 1 if failures else 0
    tools = ("unshare", "adduser", "addgroup", "setpriv", "logrotate", "su")
    path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
    missing = [t for t in tools if shutil.which(t, path=path) is None]
    if os.geteuid() != 0 or missing:
        print("skipped: needs root and %s" % ", ".join(missing or tools))
        return SKIP
    with tempfile.TemporaryDirectory(prefix="rv_wiring_") as scratch:
        p = subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable,
                            os.path.abspath(__file__), build, source, scratch], timeout=300)
        if p.returncode != 0:
            return 1
    print("ok: the README's wiring of two nodes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
