#!/usr/bin/env python3
"""Builds the two archives of the extraction benchmark in a folder of the build tree.

media.zip: about 1 GiB in ~200 media files of incompressible data, stored as zip tools store
already-compressed audio, plus a playlist. small.zip: 10,000 small files (1-8 KiB of text-like
data), deflated.
"""
import os
import random
import sys
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(20261215)

media = os.path.join(out, "media.zip")
if not os.path.exists(media):
    chunk = os.urandom(8 << 20)
    with zipfile.ZipFile(media + ".tmp", "w", zipfile.ZIP_STORED) as z:
        lines = ["#EXTM3U"]
        total = 0
        for i in range(200):
            size = rng.randint(4 << 20, (6 << 20) + (3 << 19))
            name = f"Music/Artist {i % 17}/Track {i:03d}.mp3"
            start = rng.randint(0, len(chunk) - size)
            z.writestr(name, chunk[start:start + size])
            lines += [f"#EXTINF:{rng.randint(120, 400)},Artist {i % 17} - Track {i:03d}", "C:\\Producer\\" + name.replace("/", "\\")]
            total += size
        z.writestr("playlist.m3u8", "\r\n".join(lines) + "\r\n")
    os.rename(media + ".tmp", media)

small = os.path.join(out, "small.zip")
if not os.path.exists(small):
    words = [w.encode() for w in "station jingle advert news weather traffic sport music top hour cart promo".split()]
    with zipfile.ZipFile(small + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(10000):
            size = rng.randint(1024, 8192)
            data = bytearray()
            while len(data) < size:
                data += rng.choice(words) + b" " + str(rng.randint(0, 99999)).encode() + b"\n"
            z.writestr(f"Carts/{i // 500:02d}/cart{i:05d}.txt", bytes(data[:size]))
    os.rename(small + ".tmp", small)
