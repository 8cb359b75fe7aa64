#!/usr/bin/env python3
"""Files for an Ardour export check, with nothing but the standard library.

  ardour_export.py region SESSION_DIR NAME TRACK INPUT.wav
      puts a 16-bit stereo WAV on the track as one region from the session's
      start (each channel a 32-bit float file of the session, as Ardour's
      import makes them) and sets the session range to it
  ardour_export.py pad INPUT.wav OUTPUT.wav FRAMES
      the same 16-bit WAV with FRAMES frames of silence before it
  ardour_export.py compare EXPORT.wav RENDER.wav SKIP [flushed]
      compares two float WAVs sample for sample, RENDER from frame SKIP on;
      prints the largest difference and until when they differ, and exits 1
      unless they are equal bit for bit; with "flushed", a denormal sample
      of RENDER that is 0 in EXPORT counts as equal (and is counted apart)
"""
import re
import struct
import sys
import wave
from pathlib import Path

import float_wav  # beside this script

RATE = 44100
SUPERCLOCK = 282240000  # Ardour's time unit per second


def read_pcm16(path):
    with wave.open(str(path), "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2 or w.getframerate() != RATE:
            sys.exit(f"{path}: want 16-bit stereo at {RATE} Hz")
        return w.readframes(w.getnframes()), w.getnframes()


def write_float_mono(path, samples):
    words = struct.unpack(f"<{len(samples)}I", struct.pack(f"<{len(samples)}f", *samples))
    float_wav.write_float(path, 1, RATE, words)


def read_float(path):
    """(channels, interleaved samples as raw 32-bit words) of a float WAV."""
    channels, _, words = float_wav.read_float(path)
    return channels, words


def region(session_dir, name, track, source):
    pcm, frames = read_pcm16(source)
    values = struct.unpack(f"<{frames * 2}h", pcm)
    folder = Path(session_dir) / "interchange" / name / "audiofiles"
    folder.mkdir(parents=True, exist_ok=True)
    for c in range(2):
        write_float_mono(folder / f"input-{c + 1}.wav", [v / 32768.0 for v in values[c::2]])
    path = Path(session_dir) / f"{name}.ardour"
    text = path.read_text()
    length = frames * (SUPERCLOCK // RATE)
    sources = "".join(
        f'<Source name="input-{c + 1}.wav" type="audio" flags="" id="{9001 + c}" captured-for="" '
        f'take-id="" channel="0" origin="" gain="1"/>\n' for c in range(2))
    text = text.replace("<Sources/>", f"<Sources>\n{sources}</Sources>", 1)
    text = text.replace(
        "<Locations/>",
        f'<Locations>\n<Location id="9010" name="session" start="a0" end="a{length}" '
        f'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n</Locations>', 1)
    # No fades and no envelope: the region's samples reach the track as they are.
    body = (f'<Region name="input" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" '
            f'whole-file="0" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" '
            f'hidden="0" position-locked="0" valid-transients="0" start="a0" length="a{length}@a0" '
            f'sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" '
            f'layering-index="0" tags="" contents="0" rgroup="0" envelope-active="0" default-fade-in="0" '
            f'default-fade-out="0" fade-in-active="0" fade-out-active="0" fade-before-fx="0" '
            f'scale-amplitude="1" id="9003" type="audio" first-edit="nothing" source-0="9001" '
            f'source-1="9002" master-source-0="9001" master-source-1="9002" channels="2"/>')
    text, n = re.subn(rf'(<Playlist id="\d+" name="{re.escape(track)}" type="audio"[^>]*?)/>',
                      lambda m: f"{m.group(1)}>\n{body}\n</Playlist>", text, count=1)
    if n != 1:
        sys.exit(f"no empty playlist for track {track} in {path}")
    path.write_text(text)


def pad(source, target, frames):
    pcm, _ = read_pcm16(source)
    with wave.open(str(target), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames * 4) + pcm)


def denormal(word):
    return (word & 0x7F800000) == 0 and (word & 0x007FFFFF) != 0


def compare(export, render, skip, flushed=False):
    ch, a = read_float(export)
    ch2, b = read_float(render)
    b = b[skip * ch:]
    if ch != ch2 or len(a) != len(b):
        print(f"shapes differ: {ch} x {len(a) // ch} against {ch2} x {len(b) // max(ch2, 1)}")
        return 1
    as_float = lambda w: struct.unpack("<f", struct.pack("<I", w))[0]
    largest, last, count, zeroed = 0.0, -1, 0, 0
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y and flushed and (x & 0x7FFFFFFF) == 0 and denormal(y):
            zeroed += 1
        elif x != y:
            count += 1
            last = i
            largest = max(largest, abs(as_float(x) - as_float(y)))
    if count == 0:
        print(f"equal bit for bit: {len(a) // ch} frames"
              + (f", but for {zeroed} denormal samples that are 0" if zeroed else ""))
        return 0
    print(f"{count} samples differ, by up to {largest:.3g}, the last at {last // ch / RATE:.3f} s "
          f"of {len(a) // ch / RATE:.3f} s")
    return 1


if __name__ == "__main__":
    what = sys.argv[1]
    if what == "region":
        region(*sys.argv[2:6])
    elif what == "pad":
        pad(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif what == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5:] == ["flushed"]))
    else:
        sys.exit(__doc__)
