#!/usr/bin/env python3
"""Checks the floors of the door's includes and links; exits 1 and names every breach.

The floors are read from the picture at the top of CODEMAP.md, so the rule is written once. A
file of the logic (src/<floor>/) includes its own floor and the floors below, never host/
(only src/driver/main.cpp wires the host), and of the system headers only the C++ standard
library's, <fstream> aside: files are reached through the file seam.

Given the object files (--objects LIST, a file naming one object a line, and --cxx COMPILER), it
also checks what they link to: every symbol an object of a floor needs must be defined on that
floor or below, or by the C++ runtime, libc or libm (or a sanitizer's runtime); never on a
higher floor, never in host/, and never nowhere. An include can be avoided by a declaration
written by hand; a link cannot.

usage: layers.py SOURCE_DIR [--objects LIST --cxx COMPILER]
"""
import pathlib
import re
import subprocess
import sys

# C++20 standard library headers (the <c...> forms of the C headers included).
STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
exception execution filesystem format forward_list fstream functional future initializer_list iomanip
ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource mutex
new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore
set shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
unordered_set utility valarray variant vector version
""".split())
BARRED = {"fstream"}  # the file seam is the way to a file
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FLOOR_LINE = re.compile(r"^\s*(\d+)\s+([a-z]+(?:\s+·\s+[a-z]+)*)(?:\s{2,}|$)")


def floors(codemap):
    """{folder: floor} from the first fenced block of CODEMAP.md."""
    text = codemap.read_text(encoding="utf-8")
    block = re.search(r"```[^\n]*\n(.*?)```", text, re.S)
    table = {}
    for line in block.group(1).splitlines() if block else []:
        m = FLOOR_LINE.match(line)
        if m:
            for folder in m.group(2).split("·"):
                table[folder.strip()] = int(m.group(1))
    return table


def breaches(root, table):
    found = []
    src = root / "src"
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src)
        folder = rel.parts[0]
        if folder == "host":
            continue
        if folder not in table:
            found.append(f"src/{rel}: folder {folder}/ is on no floor of CODEMAP.md")
            continue
        wires_host = rel.as_posix() == "driver/main.cpp"
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"src/{rel}:{number}: #include {kind}{name}{'>' if kind == '<' else kind}"
            if kind == "<":
                if wires_host:
                    continue
                if name in BARRED:
                    found.append(f"{where}: files go through the file seam (util/fileio.h)")
                elif name not in STANDARD:
                    found.append(f"{where}: not a C++ standard library header")
                continue
            target = name.split("/")[0] if "/" in name else None
            if target == "host":
                if not wires_host:
                    found.append(f"{where}: only driver/main.cpp includes host/")
            elif target not in table:
                found.append(f"{where}: not a header of a floor (write it as folder/name)")
            elif table[target] > table[folder]:
                found.append(f"{where}: {target}/ is floor {table[target]}, above "
                             f"{folder}/ (floor {table[folder]})")
    return found


# Symbols a sanitizer's instrumentation or the linker itself provides.
RUNTIME_PREFIXES = ("__asan_", "__ubsan_", "__sanitizer_", "__lsan_", "__sancov", "__start_",
                    "__stop_", "_GLOBAL_OFFSET_TABLE_", "__dso_handle", "__tls_get_addr")
SYSTEM_LIBRARIES = ("libstdc++.so.6", "libc.so.6", "libm.so.6", "libgcc_s.so.1")


def nm(path, *flags):
    """The symbol names nm lists for `path` with `flags` (portable format, mangled)."""
    out = subprocess.run(["nm", "-P", *flags, str(path)], check=True, capture_output=True,
                         text=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        # "name type [value size]"; an archive member's own line ends with ":".
        if len(fields) >= 2 and not fields[0].endswith(":"):
            names.add(fields[0].split("@")[0])
    return names


def demangled(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return dict(zip(names, out.stdout.splitlines())) if out.returncode == 0 else {}


def link_breaches(objects, cxx, table):
    """The symbols an object needs from a higher floor, from host/, or from nowhere."""
    system = set()
    for lib in SYSTEM_LIBRARIES:
        path = subprocess.run([cxx, "-print-file-name=" + lib], capture_output=True,
                              text=True).stdout.strip()
        if path and pathlib.Path(path).exists():
            system |= nm(path, "-D", "--defined-only")
    defined = {}  # symbol -> the floors (host: None) whose objects define it
    needs = []  # (object, floor, symbols it needs)
    for obj in objects:
        m = re.search(r"/src/([a-z]+)/", obj.as_posix())
        folder = m.group(1) if m else None
        floor = None if folder == "host" else table.get(folder)
        if folder != "host" and floor is None:
            continue  # not an object of src/ (a tool, a test)
        for name in nm(obj, "--defined-only"):
            defined.setdefault(name, set()).add(floor)
        if floor is not None:
            needs.append((obj, floor, nm(obj, "--undefined-only")))
    floor_name = {v: k for k, v in table.items()}
    found = []
    for obj, floor, names in needs:
        for name in sorted(names):
            where = defined.get(name, set())
            if any(f is not None and f <= floor for f in where):
                continue
            if where:
                up = sorted(f for f in where if f is not None)
                place = "host/" if None in where else \
                    "floor %d (%s/)" % (up[0], floor_name.get(up[0], "?"))
                found.append((obj, name, "defined on " + place))
            elif name not in system and not name.startswith(RUNTIME_PREFIXES):
                found.append((obj, name, "defined nowhere in the door, the C++ runtime or libc"))
    names = demangled([name for _, name, _ in found])
    return ["%s: links to %s, %s" % (source_of(obj), names.get(name, name), why)
            for obj, name, why in found]


def source_of(obj):
    """src/<floor>/<file>.cpp of an object file's path."""
    return re.sub(r"^.*/(src/.*)\.o$", r"\1", obj.as_posix())


def main():
    args = sys.argv[1:]
    root = pathlib.Path(args[0] if args and not args[0].startswith("--") else ".").resolve()
    table = floors(root / "CODEMAP.md")
    if not table:
        print("layers: no picture of the floors at the top of CODEMAP.md", file=sys.stderr)
        return 1
    found = breaches(root, table)
    if "--objects" in args:
        listing = pathlib.Path(args[args.index("--objects") + 1])
        cxx = args[args.index("--cxx") + 1] if "--cxx" in args else "c++"
        objects = [pathlib.Path(line) for line in listing.read_text().split() if line]
        found += link_breaches(objects, cxx, table)
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
