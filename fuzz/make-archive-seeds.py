#!/usr/bin/env python3
"""Writes the small archives that seed the archive fuzz target (fuzz/seeds/fuzz_archive)."""
import io
import os
import zipfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "fuzz_archive")


def archive(name, entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for entry, data in entries:
            info = zipfile.ZipInfo(entry, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            info.external_attr = (0o40755 << 16) if entry.endswith("/") else (0o100755 << 16)
            z.writestr(info, data)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(buf.getvalue())


os.makedirs(OUT, exist_ok=True)
archive("empty.zip", [])
archive("one-file.zip", [("ffmpeg", b"#!/bin/sh\nexit 0\n")])
archive("stored.zip", [("bin/", b""), ("bin/ffmpeg", b"stored bytes")], zipfile.ZIP_STORED)
archive("nested.zip", [("a/", b""), ("a/b/", b""), ("a/b/c.txt", b"c" * 40)])
archive("escape.zip", [("../outside", b"x"), ("/abs", b"y")])
