#!/usr/bin/env python3
"""Makes the sample cloud folder: an index.xml and a few small packages of several types.

Usage: make_sample_cloud.py <output folder>

The folder plays the cloud folder for the folder plug-in, so a new user can run a whole sync
without an account. Everything is generated (short tones as WAV files, text catalogues), with
fixed time stamps, so the output is the same on every build. The folder is built beside the
output and swapped in at the end, so an interrupted build never leaves half a sample.
"""
import io
import math
import os
import shutil
import struct
import sys
import wave
import zipfile

ZIP_TIME = (2024, 3, 1, 9, 0, 0)


def tone(frequency, seconds=0.4, rate=8000):
    """A short 8-bit mono sine tone as WAV bytes."""
    frames = bytearray()
    for i in range(int(seconds * rate)):
        fade = min(1.0, i / 400, (seconds * rate - i) / 400)
        frames.append(128 + int(100 * fade * math.sin(2 * math.pi * frequency * i / rate)))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    return out.getvalue()


def playlist(entries, folder):
    """An extended M3U playlist whose media lines carry the producer's Windows folders."""
    lines = ["#EXTM3U"]
    for title, name in entries:
        lines.append("#EXTINF:1,%s" % title)
        lines.append("%s\\%s" % (folder, name))
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def write_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(zipfile.ZipInfo(name, ZIP_TIME), data)


def packages():
    music = [("Morning Drive - Sunrise", "sunrise.wav", 440), ("Morning Drive - Coffee Run", "coffee_run.wav", 494),
             ("Morning Drive - Open Road", "open_road.wav", 523)]
    jingles = [("Station ID", "station_id.wav", 880), ("Traffic Bed", "traffic_bed.wav", 660),
               ("Advert - Bakery Müller", "advert_bakery.wav", 587)]
    yield ("Music Morning Drive.zip", "Music", "Morning Drive", "2024-03-01T09:00:00",
           [("Music/" + n, tone(f)) for _, n, f in music]
           + [("playlist.m3u8", playlist([(t, n) for t, n, _ in music], r"D:\Producer\Music\Morning"))])
    yield ("Jingles Spring.zip", "Jingle/Adverts", "Spring jingles and adverts", "2024-03-02T10:30:00",
           [(n, tone(f, 0.25)) for _, n, f in jingles]
           + [("playlist.m3u8", playlist([(t, n) for t, n, _ in jingles], r"D:\Producer\Jingles"))])
    yield ("PlayList Saturday.zip", "PlayList", "Saturday afternoon", "2024-03-03T12:00:00",
           [("playlist.m3u8", playlist([("Station ID", "station_id.wav"), ("Sunrise", "sunrise.wav"),
                                        ("Open Road", "open_road.wav")], r"D:\Producer\Lists"))])
    yield ("Custom List Top Three.zip", "Custom List", "Top three this week", "2024-03-04T08:15:00",
           [("playlist.m3u8", playlist([("Coffee Run", "coffee_run.wav"), ("Sunrise", "sunrise.wav"),
                                        ("Open Road", "open_road.wav")], r"D:\Producer\Charts"))])
    yield ("Database Catalogue.zip", "Database", "Music catalogue", "2024-03-05T07:45:00",
           [("catalogue.csv", "file,title,artist,seconds\r\nsunrise.wav,Sunrise,Morning Drive,0.4\r\n"
                              "coffee_run.wav,Coffee Run,Morning Drive,0.4\r\n"
                              "open_road.wav,Open Road,Morning Drive,0.4\r\n".encode("utf-8")),
            ("list.xml", b"<?xml version=\"1.0\"?><list><file>catalogue.csv</file></list>\n")])
    yield ("Database Audio Library.zip", "Database Audio", "Library audio by genre", "2024-03-06T18:20:00",
           [("Library/Rock/riff.wav", tone(330)), ("Library/Jazz/brush.wav", tone(392)),
            ("Library/Classical/strings.wav", tone(262))])


def index_xml(records):
    def escape(text):
        return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")

    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<TonnikaPackages DBUniqueId="LarkspanSample0001">']
    for filename, type_, name, stamp in records:
        lines += ["  <Package>",
                  "    <Filename>%s</Filename>" % escape(filename),
                  "    <Type>%s</Type>" % escape(type_),
                  "    <Name>%s</Name>" % escape(name),
                  "    <TimeStamp>%sZ</TimeStamp>" % stamp,
                  "  </Package>"]
    lines.append("</TonnikaPackages>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    target = os.path.abspath(sys.argv[1])
    staging = target + ".new"
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)
    records = []
    for filename, type_, name, stamp, entries in packages():
        write_zip(os.path.join(staging, filename), entries)
        records.append((filename, type_, name, stamp))
    with open(os.path.join(staging, "index.xml"), "wb") as out:
        out.write(index_xml(records))
    old = target + ".old"
    shutil.rmtree(old, ignore_errors=True)
    if os.path.exists(target):
        os.rename(target, old)
    os.rename(staging, target)
    shutil.rmtree(old, ignore_errors=True)


if __name__ == "__main__":
    main()
