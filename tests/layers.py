#!/usr/bin/env python3
"""Checks the floors of the door's includes; exits 1 and names every breach.

The floors are read from the picture at the top of CODEMAP.md, so the rule is written once. A
file of the logic (src/<floor>/) includes its own floor and the floors below, never host/
(only src/driver/main.cpp wires the host), and of the system headers only the C++ standard
library's, <fstream> aside: files are reached through the file seam.
"""
import pathlib
import re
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


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    table = floors(root / "CODEMAP.md")
    if not table:
        print("layers: no picture of the floors at the top of CODEMAP.md", file=sys.stderr)
        return 1
    found = breaches(root, table)
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
