#!/usr/bin/env python3
"""Writes the EXITINFO.BBS a board would hand the door for a caller on line at 2400 bit/s:
make_exitinfo.py [FILE] (default exitinfo.bbs)."""
import sys

record = bytearray(644)
record[0:2] = (2400).to_bytes(2, "little")  # the caller's speed; 0 would be a local log-on
for offset, text in ((241, "John Doe"), (277, "Springfield, IL"), (303, "SECRET"),
                     (319, "217-555-0101"), (332, "217-555-0102")):
    record[offset] = len(text)  # a length byte, then the characters
    record[offset + 1:offset + 1 + len(text)] = text.encode("latin-1")
with open(sys.argv[1] if len(sys.argv) > 1 else "exitinfo.bbs", "wb") as f:
    f.write(record)
