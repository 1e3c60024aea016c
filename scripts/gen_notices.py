#!/usr/bin/env python3
"""Writes the program's third-party notices from the Debian copyright files of the libraries it
links and the header-only ones compiled into it.

    gen_notices.py OUT NAME=PACKAGE...

OUT gets a C++ raw string literal; each NAME is the library as the notices call it, PACKAGE the
Debian package whose /usr/share/doc/PACKAGE/copyright describes it.
"""
import os
import subprocess
import sys

CORE_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "internal", "wasm", "embedded",
                         "core-plugins.tsv")
RULE = "=" * 72


def carried_plugins():
    """The plug-ins the program carries, as socket/name, in the core list's order."""
    out = []
    with open(CORE_LIST, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) < 2:
                sys.exit(f"gen_notices: {CORE_LIST}: a row needs a socket and a name: {line!r}")
            if len(fields) > 5 and fields[5] == "no":
                continue
            out.append(fields[0] + "/" + fields[1])
    return out


def version_of(pkg):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True, text=True,
                              check=False).stdout.strip() or "unknown"
    except OSError:
        return "unknown"


def parse(text):
    """The rights-holder lines and licences of a machine-readable copyright file; the whole text
    of any other kind."""
    holders, licenses, texts = [], [], {}
    if not text.startswith("Format:"):
        return holders, ["see notice"], {}, text
    current, body = None, []
    for para in text.split("\n\n"):
        lines = para.split("\n")
        in_copyright = False
        for i, line in enumerate(lines):
            if line.startswith("Copyright:"):
                in_copyright = True
                first = line[len("Copyright:"):].strip()
                if first:
                    holders.append(first)
            elif line.startswith("License:"):
                in_copyright = False
                name = line[len("License:"):].strip()
                rest = [l[1:] if l.startswith(" ") else l for l in lines[i + 1:]]
                rest = ["" if l.strip() == "." else l for l in rest]
                if name and name not in licenses:
                    licenses.append(name)
                if name and any(r.strip() for r in rest) and name not in texts:
                    texts[name] = "\n".join(rest).strip()
                break
            elif in_copyright and line.startswith(" "):
                holders.append(line.strip())
            else:
                in_copyright = False
    seen = []
    for h in holders:
        if h not in seen:
            seen.append(h)
    return seen, licenses, texts, None


def main():
    out, specs = sys.argv[1], sys.argv[2:]
    entries, all_texts = [], {}
    for spec in specs:
        name, pkg = spec.split("=", 1)
        try:
            with open(f"/usr/share/doc/{pkg}/copyright", encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            text = ""
        holders, licenses, texts, notice = parse(text)
        for k, v in texts.items():
            all_texts.setdefault(k, v)
        entries.append((name, version_of(pkg), licenses, holders, notice))
    lines = ["Third-party notices for the vorlane binary", "",
             "This file lists every dependency compiled into the vorlane binary: the host (vorlane) and each",
             "embedded plugin (" + ", ".join(carried_plugins()) + "). It is generated from the dependency set",
             "the binary is built from.", "", RULE, "Dependencies", RULE, ""]
    for name, version, licenses, holders, notice in entries:
        lines.append(f"{name} {version}")
        lines.append("  License: " + (", ".join(licenses) if licenses else "unknown"))
        lines.append("  Compiled into: vorlane")
        for h in holders:
            lines.append("  Copyright " + h)
        if notice:
            lines.append("  Notice:")
            lines.extend("    " + l for l in notice.strip().split("\n"))
        lines.append("")
    for spdx, body in all_texts.items():
        lines.extend([RULE, spdx, RULE, body, ""])
    text = "\n".join(lines)
    delim = "VORLANE_NOTICES"
    with open(out, "w", encoding="utf-8") as f:
        f.write(f'R"{delim}({text}){delim}"\n')


if __name__ == "__main__":
    main()
