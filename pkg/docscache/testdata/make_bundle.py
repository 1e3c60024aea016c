# Writes a gzip-compressed tar archive, base64-encoded on standard output, of the members
# described on standard input as a JSON list: each with "name", "type" (file, dir, symlink,
# hardlink, fifo, chr), and optionally "data" (text), "zeros" (a count of zero bytes), "mode" and
# "link". Python's tarfile writes the names exactly as given, hostile ones included.
import base64
import io
import json
import sys
import tarfile

TYPES = {
    "file": tarfile.REGTYPE,
    "dir": tarfile.DIRTYPE,
    "symlink": tarfile.SYMTYPE,
    "hardlink": tarfile.LNKTYPE,
    "fifo": tarfile.FIFOTYPE,
    "chr": tarfile.CHRTYPE,
}

members = json.load(sys.stdin)
out = io.BytesIO()
with tarfile.open(fileobj=out, mode="w:gz", format=tarfile.PAX_FORMAT) as tar:
    for m in members:
        info = tarfile.TarInfo(m["name"])
        info.type = TYPES[m.get("type", "file")]
        info.mode = m.get("mode", 0o755 if info.type == tarfile.DIRTYPE else 0o644)
        info.linkname = m.get("link", "")
        data = m.get("data", "").encode() + b"\0" * m.get("zeros", 0)
        if info.type == tarfile.REGTYPE:
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
        else:
            tar.addfile(info)
sys.stdout.write(base64.b64encode(out.getvalue()).decode())
