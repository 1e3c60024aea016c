#!/usr/bin/python3
"""Writes platform/base/unicode_tables.cpp from the Unicode Character Database.

Run from anywhere:  /usr/bin/python3 scripts/gen_unicode_tables.py
Options: --ucd DIR (default /usr/share/unicode, Debian's unicode-data) and --output PATH (default
platform/base/unicode_tables.cpp in this checkout). The output depends only on the database files,
so running it again reproduces the committed file byte for byte.

What is written (see unicode_tables.h for the types):
  * a Latin-1 property table, so the common runes need no search;
  * class tables for runes above U+00FF as sorted (lo, hi, stride) ranges;
  * case ranges with per-case deltas, where alternating upper/lower pairs share one range;
  * the simple-fold orbit pairs, only for runes where the ToLower/ToUpper fallback is wrong.
"""

import argparse
import os
import re
import sys

MAX_RUNE = 0x10FFFF
MAX_LATIN1 = 0xFF
UPPER_LOWER = MAX_RUNE + 1  # delta marking an alternating upper/lower range

# Latin-1 property bits; the same names appear in unicode_tables.h.
LATIN1_BITS = [
    ("kPropControl", 1 << 0),
    ("kPropPunct", 1 << 1),
    ("kPropNumber", 1 << 2),
    ("kPropSymbol", 1 << 3),
    ("kPropSpaceSep", 1 << 4),
    ("kPropUpper", 1 << 5),
    ("kPropLower", 1 << 6),
    ("kPropOtherLetter", 1 << 7),
    ("kPropSpace", 1 << 8),
]
BIT = dict(LATIN1_BITS)


def parse_code(text):
    return int(text, 16)


def data_lines(path):
    """Yields the fields of each non-comment line, split on ';' and stripped."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_range(text):
    if ".." in text:
        lo, hi = text.split("..")
        return parse_code(lo), parse_code(hi)
    c = parse_code(text)
    return c, c


def read_unicode_data(ucd):
    """Returns the general category of every rune and the simple case mappings."""
    category = ["Cn"] * (MAX_RUNE + 1)
    upper, lower, title = {}, {}, {}
    first = None
    for f in data_lines(os.path.join(ucd, "UnicodeData.txt")):
        code, name, cat = parse_code(f[0]), f[1], f[2]
        if name.endswith(", First>"):
            first = code
            continue
        if name.endswith(", Last>"):
            for c in range(first, code + 1):
                category[c] = cat
            first = None
            continue
        category[code] = cat
        if f[12]:
            upper[code] = parse_code(f[12])
        if f[13]:
            lower[code] = parse_code(f[13])
        if f[14]:
            title[code] = parse_code(f[14])
        elif f[12]:
            title[code] = upper[code]  # no title case given: the upper case stands in
    return category, upper, lower, title


def read_property(ucd, filename, prop):
    codes = []
    for f in data_lines(os.path.join(ucd, filename)):
        if f[1] == prop:
            lo, hi = code_range(f[0])
            codes.extend(range(lo, hi + 1))
    return sorted(codes)


def read_fold_classes(ucd):
    """Groups runes into classes by the simple case folding (statuses C and S)."""
    parent = {}

    def find(c):
        parent.setdefault(c, c)
        while parent[c] != c:
            parent[c] = parent[parent[c]]
            c = parent[c]
        return c

    for f in data_lines(os.path.join(ucd, "CaseFolding.txt")):
        if f[1] not in ("C", "S"):
            continue
        a, b = find(parse_code(f[0])), find(parse_code(f[2]))
        if a != b:
            parent[max(a, b)] = min(a, b)
    classes = {}
    for c in sorted(parent):
        classes.setdefault(find(c), []).append(c)
    member_of = {}
    for members in classes.values():
        for c in members:
            member_of[c] = members
    return member_of


def unicode_version(ucd):
    with open(os.path.join(ucd, "ReadMe.txt"), encoding="utf-8") as f:
        m = re.search(r"Version (\d+\.\d+\.\d+) of the Unicode Standard", f.read())
    if not m:
        sys.exit("gen_unicode_tables: no version in ReadMe.txt")
    return m.group(1)


def stride_ranges(codes):
    """Packs sorted codes into (lo, hi, stride) ranges, greedily; a lone pair stays two singles."""
    out = []
    i, n = 0, len(codes)
    while i < n:
        if i + 1 == n:
            out.append((codes[i], codes[i], 1))
            break
        stride = codes[i + 1] - codes[i]
        j = i + 1
        while j + 1 < n and codes[j + 1] - codes[j] == stride:
            j += 1
        if j - i == 1 and stride != 1:
            out.append((codes[i], codes[i], 1))
            i += 1
            continue
        out.append((codes[i], codes[j], stride))
        i = j + 1
    return out


def case_ranges(upper, lower, title):
    def deltas(c):
        return (upper.get(c, c) - c, lower.get(c, c) - c, title.get(c, c) - c)

    codes = sorted(c for c in set(upper) | set(lower) | set(title) if deltas(c) != (0, 0, 0))
    have = set(codes)
    out = []
    i, n = 0, len(codes)
    while i < n:
        c = codes[i]
        d = deltas(c)
        # Alternating pairs: an upper case rune followed by its lower case.
        if d == (0, 1, 0) and c + 1 in have and deltas(c + 1) == (-1, 0, -1):
            hi = c + 1
            while (hi + 2 in have and deltas(hi + 1) == (0, 1, 0)
                   and deltas(hi + 2) == (-1, 0, -1)):
                hi += 2
            out.append((c, hi, (UPPER_LOWER, UPPER_LOWER, UPPER_LOWER)))
            i = codes.index(hi, i) + 1
            continue
        j = i
        while j + 1 < n and codes[j + 1] == codes[j] + 1 and deltas(codes[j + 1]) == d:
            j += 1
        out.append((c, codes[j], d))
        i = j + 1
    return out


def fold_orbit(member_of, upper, lower):
    """Pairs (r, SimpleFold(r)) wherever the orbit disagrees with the ToLower/ToUpper fallback."""
    pairs = []
    for c in sorted(set(member_of) | set(upper) | set(lower)):
        members = member_of.get(c, [c])
        greater = [m for m in members if m > c]
        want = min(greater) if greater else min(members)
        fallback = lower.get(c, c)
        if fallback == c:
            fallback = upper.get(c, c)
        if want != fallback:
            pairs.append((c, want))
    return pairs


def hex_code(c):
    return "0x%04X" % c


def emit(ucd):
    category, upper, lower, title = read_unicode_data(ucd)
    white_space = read_property(ucd, "PropList.txt", "White_Space")
    member_of = read_fold_classes(ucd)
    version = unicode_version(ucd)

    space_set = set(white_space)
    latin1 = []
    for c in range(MAX_LATIN1 + 1):
        cat = category[c]
        bits = 0
        if cat == "Cc":
            bits |= BIT["kPropControl"]
        if cat[0] == "P":
            bits |= BIT["kPropPunct"]
        if cat[0] == "N":
            bits |= BIT["kPropNumber"]
        if cat[0] == "S":
            bits |= BIT["kPropSymbol"]
        if cat == "Zs":
            bits |= BIT["kPropSpaceSep"]
        if cat == "Lu":
            bits |= BIT["kPropUpper"]
        if cat == "Ll":
            bits |= BIT["kPropLower"]
        if cat[0] == "L" and cat not in ("Lu", "Ll"):
            bits |= BIT["kPropOtherLetter"]
        if c in space_set:
            bits |= BIT["kPropSpace"]
        latin1.append(bits)

    above = range(MAX_LATIN1 + 1, MAX_RUNE + 1)

    def by_category(pred):
        return [c for c in above if pred(category[c])]

    tables = [
        ("kLetter", "L", by_category(lambda k: k[0] == "L")),
        ("kUpper", "Lu", by_category(lambda k: k == "Lu")),
        ("kLower", "Ll", by_category(lambda k: k == "Ll")),
        ("kTitle", "Lt", by_category(lambda k: k == "Lt")),
        ("kMark", "M", by_category(lambda k: k[0] == "M")),
        ("kDigit", "Nd", by_category(lambda k: k == "Nd")),
        ("kNumber", "N", by_category(lambda k: k[0] == "N")),
        ("kPunct", "P", by_category(lambda k: k[0] == "P")),
        ("kSymbol", "S", by_category(lambda k: k[0] == "S")),
        ("kSpaceSeparator", "Zs", by_category(lambda k: k == "Zs")),
        ("kPrint", "L, M, N, P and S", by_category(lambda k: k[0] in "LMNPS")),
        ("kWhiteSpace", "the White_Space property", [c for c in white_space if c > MAX_LATIN1]),
    ]

    out = []
    w = out.append
    w("// Generated by `/usr/bin/python3 scripts/gen_unicode_tables.py` from the Unicode Character\n")
    w("// Database %s (Debian's unicode-data, /usr/share/unicode). Do not edit by hand.\n" % version)
    w("\n")
    w('#include "platform/base/unicode_tables.h"\n')
    w("\n")
    w("namespace vorlane::unicode::tables {\n")
    w("\n")
    w('const char kUnicodeVersion[] = "%s";\n' % version)
    w("\n")
    w("const uint16_t kLatin1Properties[256] = {\n")
    for row in range(0, 256, 8):
        w("    " + ", ".join("0x%03X" % b for b in latin1[row:row + 8]) + ",  // 0x%02X\n" % row)
    w("};\n")
    for name, what, codes in tables:
        ranges = stride_ranges(codes)
        w("\n")
        w("// %s, above U+00FF.\n" % what)
        w("static constexpr Range %sRanges[] = {\n" % name)
        for lo, hi, stride in ranges:
            w("    {%s, %s, %d},\n" % (hex_code(lo), hex_code(hi), stride))
        w("};\n")
        w("const std::span<const Range> %s = %sRanges;\n" % (name, name))
    w("\n")
    w("// Simple case mappings: upper, lower and title deltas; kUpperLower marks alternating pairs.\n")
    w("static constexpr CaseRange kCaseRangesData[] = {\n")
    for lo, hi, d in case_ranges(upper, lower, title):
        ds = ", ".join("kUpperLower" if x == UPPER_LOWER else str(x) for x in d)
        w("    {%s, %s, {%s}},\n" % (hex_code(lo), hex_code(hi), ds))
    w("};\n")
    w("const std::span<const CaseRange> kCaseRanges = kCaseRangesData;\n")
    w("\n")
    w("// Simple-fold orbit steps where the ToLower/ToUpper fallback would be wrong.\n")
    w("static constexpr FoldPair kCaseOrbitData[] = {\n")
    for a, b in fold_orbit(member_of, upper, lower):
        w("    {%s, %s},\n" % (hex_code(a), hex_code(b)))
    w("};\n")
    w("const std::span<const FoldPair> kCaseOrbit = kCaseOrbitData;\n")
    w("\n")
    w("}  // namespace vorlane::unicode::tables\n")
    return "".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", default="/usr/share/unicode")
    parser.add_argument("--output", default=os.path.join(root, "platform", "base", "unicode_tables.cpp"))
    args = parser.parse_args()
    text = emit(args.ucd)
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
