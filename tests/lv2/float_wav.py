#!/usr/bin/env python3
"""32-bit float WAV files for the host checks, with nothing but the standard library.

  float_wav.py make INPUT.wav OUTPUT.wav RATE
      the samples of a 16-bit WAV as a 32-bit float WAV (each sample v / 32768,
      exact), its header saying RATE: the same music at another rate without
      resampling, so that every host and the renderer read the same values
  float_wav.py compare HOST.wav REFERENCE.wav DELAY
      exits 0 when HOST.wav holds REFERENCE.wav's samples bit for bit, delayed
      by DELAY frames (silence before, the tail cut to the same length), at
      the same rate and channel count, over HOST.wav's length (REFERENCE.wav
      may go on past it); otherwise says where they first differ
"""
import struct
import sys
import wave
from pathlib import Path


def write_float(path, channels, rate, words):
    data = struct.pack(f"<{len(words)}I", *words)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_float(path):
    """(channels, rate, interleaved samples as raw 32-bit words) of a float WAV."""
    blob = Path(path).read_bytes()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    at, fmt, data = 12, None, None
    while at + 8 <= len(blob):
        kind, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        body = blob[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            # WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID.
            tag = struct.unpack("<H", body[24:26])[0] if fmt[0] == 0xFFFE else fmt[0]
        elif kind == b"data":
            data = body
        at += 8 + size + (size & 1)
    if fmt is None or data is None or tag != 3 or fmt[5] != 32:
        sys.exit(f"{path}: not a 32-bit float WAV")
    return fmt[1], fmt[2], struct.unpack(f"<{len(data) // 4}I", data)


def make(source, target, rate):
    with wave.open(str(source), "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit(f"{source}: want 16-bit PCM")
        channels, frames = w.getnchannels(), w.getnframes()
        values = struct.unpack(f"<{frames * channels}h", w.readframes(frames))
    floats = struct.pack(f"<{len(values)}f", *(v / 32768.0 for v in values))
    write_float(target, channels, rate, struct.unpack(f"<{len(values)}I", floats))


def compare(host, reference, delay):
    ch, rate, got = read_float(host)
    ch2, rate2, ref = read_float(reference)
    # A reference that goes on past the host's output (the renderer's player
    # stream is longer than its input by the latency) is compared as far as
    # the host's output goes.
    ref = ref[:len(got)]
    if (ch, rate, len(got)) != (ch2, rate2, len(ref)):
        print(f"shapes differ: {ch} x {len(got) // ch} at {rate} Hz against "
              f"{ch2} x {len(ref) // max(ch2, 1)} at {rate2} Hz")
        return 1
    want = ((0,) * (delay * ch) + ref)[:len(ref)]
    differing = [i for i, (x, y) in enumerate(zip(got, want)) if x != y]
    if not differing:
        print(f"equal bit for bit: {len(got) // ch} frames at {rate} Hz")
        return 0
    print(f"{len(differing)} of {len(got)} samples differ, the first at frame {differing[0] // ch}")
    return 1


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "make" and len(sys.argv) == 5:
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif what == "compare" and len(sys.argv) == 5:
        sys.exit(compare(sys.argv[2], sys.argv[3], int(sys.argv[4])))
    else:
        sys.exit(__doc__)
