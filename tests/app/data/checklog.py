"""Checks every line of a Sorvane log against its documented layout.

usage: checklog.py file|console PATH

File lines: the time "hh:mm:ss.zzz" padded to 14 columns, the level tag
padded to 11, the source file name padded to 25 (a longer name whole), one
blank, the message. Console lines have no time column. Prints the first line
that does not fit and exits with 1; exits with 0 when all fit.
"""
import re
import sys

TAGS = ["[Debug]", "[Info]", "[Warning]", "[Critical]", "[Fatal]"]
tag = "(?:" + "|".join(re.escape(t) + " " * (11 - len(t)) for t in TAGS) + ")"
# A name shorter than 25 characters fills the column with blanks; a longer one
# is written whole.
source = "(?:" + "|".join(f"[^ ]{{{n}}} {{{25 - n}}}" for n in range(1, 25)) + "|[^ ]{25,})"
time = r"\d\d:\d\d:\d\d\.\d{3}  "


def main():
    mode, path = sys.argv[1], sys.argv[2]
    layout = re.compile("^" + (time if mode == "file" else "") + tag + source + " .*$")
    with open(path, encoding="utf-8", errors="replace") as log:
        lines = log.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    else:
        print("last line has no line feed")
        return 1
    if not lines:
        print("no lines")
        return 1
    for number, line in enumerate(lines, 1):
        if not layout.match(line):
            print(f"line {number} does not fit: {line!r}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
