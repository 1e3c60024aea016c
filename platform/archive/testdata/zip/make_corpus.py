"""Writes the zip corpus the reader is compared on into the directory named by argv[1]: one
archive per file, made by Python's zipfile, each showing one feature a reader must get right."""
import io
import os
import sys
import zipfile

out = sys.argv[1]


def info(name, system=3, mode=None, external=None, method=zipfile.ZIP_DEFLATED):
    zi = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
    zi.create_system = system
    zi.compress_type = method
    if mode is not None:
        zi.external_attr = mode << 16
    if external is not None:
        zi.external_attr = external
    return zi


def write(name, members, **kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", **kw) as z:
        for zi, data in members:
            z.writestr(zi, data)
    save(name, buf.getvalue())


def save(name, data):
    with open(os.path.join(out, name + ".zip"), "wb") as f:
        f.write(data)


class Unseekable(io.RawIOBase):
    """A stream that can tell but not seek, so zipfile writes data descriptors."""

    def __init__(self):
        self.buf = io.BytesIO()

    def writable(self):
        return True

    def write(self, b):
        return self.buf.write(b)

    def tell(self):
        return self.buf.tell()

    def seek(self, *a):
        raise OSError("unseekable")

    def flush(self):
        pass


text = b"kind: Component\nmetadata:\n  name: web\n" * 40
write("stored", [(info("a.txt", mode=0o100644, method=zipfile.ZIP_STORED), b"hello\n"),
                 (info("dir/b.txt", mode=0o100600, method=zipfile.ZIP_STORED), text)])
write("deflated", [(info("main.tf", mode=0o100644), text), (info("modules/vpc/main.tf", mode=0o100644), text * 3),
                   (info("empty.txt", mode=0o100644), b"")])
write("directories", [(info("modules/", mode=0o40755), b""), (info("modules/vpc/", mode=0o40755), b""),
                      (info("modules/vpc/main.tf", mode=0o100644), b"resource {}\n"),
                      (info("slashonly/", mode=0o100644), b"")])
write("symlinks", [(info("target.txt", mode=0o100644), b"target\n"),
                   (info("link.txt", mode=0o120777, method=zipfile.ZIP_STORED), b"target.txt"),
                   (info("fifo", mode=0o10644, method=zipfile.ZIP_STORED), b"")])
write("msdos", [(info("ro.txt", system=0, external=0x01), b"read only\n"),
                (info("rw.txt", system=0, external=0x20), b"read write\n"),
                (info("folder", system=0, external=0x10, method=zipfile.ZIP_STORED), b"")])

buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", compression=zipfile.ZIP_DEFLATED) as z:
    with z.open(info("big.txt", mode=0o100644), "w", force_zip64=True) as f:
        f.write(text * 10)
    with z.open(info("small.txt", mode=0o100644, method=zipfile.ZIP_STORED), "w", force_zip64=True) as f:
        f.write(b"small\n")
save("zip64", buf.getvalue())

stream = Unseekable()
with zipfile.ZipFile(stream, "w", compression=zipfile.ZIP_DEFLATED) as z:
    z.writestr(info("streamed.txt", mode=0o100644), text)
    z.writestr(info("streamed2.txt", mode=0o100644, method=zipfile.ZIP_STORED), b"plain\n")
save("descriptor", stream.buf.getvalue())

buf = io.BytesIO()
with zipfile.ZipFile(buf, "w") as z:
    z.comment = b"an archive comment"
    z.writestr(info("c.txt", mode=0o100644), b"commented\n")
save("comment", buf.getvalue())
save("trailing", buf.getvalue() + b"trailing bytes after the end record")
save("prepended", b"#!/bin/sh\necho a self-extracting stub\nexit 0\n" + buf.getvalue())

write("empty", [])
write("bzip2", [(info("b.txt", mode=0o100644, method=zipfile.ZIP_BZIP2), text),
                (info("plain.txt", mode=0o100644), b"plain\n")])
write("names", [(info("../evil", mode=0o100644), b"x"), (info("/abs", mode=0o100644), b"y"),
                (info("./dot/./x", mode=0o100644), b"z"), (info("back\\slash", mode=0o100644), b"w")])
