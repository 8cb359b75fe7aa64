#!/usr/bin/env python3
"""Writes the seed corpora of the saved-settings and pipeline fuzz targets
(the BMP decoder's comes from make_bmp_corpus.py). Run it from anywhere; its
output is committed."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
REG_SZ, REG_BINARY, REG_DWORD, REG_QWORD = 1, 3, 4, 11


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


def saved_settings():
    # Reader 0: a number; 1: a path; 2: the install folder; 3: the panel's
    # size. Then the type.
    def value(reader, kind, data):
        return bytes([reader]) + struct.pack("<I", kind) + data

    folder = "saved_settings_corpus"
    write(folder, "float_half", value(0, REG_DWORD, struct.pack("<f", 0.5)))
    write(folder, "float_position", value(0, REG_DWORD, struct.pack("<f", 120.5)))
    write(folder, "float_minimised", value(0, REG_DWORD, struct.pack("<f", -32000.0)))
    write(folder, "float_huge", value(0, REG_DWORD, struct.pack("<f", 3e38)))
    write(folder, "float_nan", value(0, REG_DWORD, struct.pack("<I", 0x7FC00000)))
    write(folder, "double_eight_bytes", value(0, REG_QWORD, struct.pack("<d", 3.0)))
    write(folder, "float_short", value(0, REG_BINARY, b"\x00\x3f"))
    path = b"C:\\Program Files\\Winamp\\Plugins\\Sonivex 1.1 for Winamp"
    write(folder, "path", value(1, REG_SZ, path + b"\\soniice.bmp\0"))
    write(folder, "path_without_zero", value(1, REG_SZ, path))
    write(folder, "path_buffer_260", value(1, REG_SZ, (path + b"\0").ljust(260, b"\0")))
    write(folder, "path_260_no_zero", value(1, REG_SZ, b"B" * 260))
    write(folder, "path_as_dword", value(1, REG_DWORD, b"ABCD"))
    write(folder, "install_folder", value(2, REG_SZ, path + b"\0"))
    write(folder, "install_folder_empty", value(2, REG_SZ, b"\0"))
    write(folder, "install_folder_binary", value(2, REG_BINARY, path))
    write(folder, "install_folder_too_long", value(2, REG_SZ, b"T" * 300 + b"\0"))
    write(folder, "scale_double", value(3, REG_DWORD, struct.pack("<I", 2)))
    write(folder, "scale_four", value(3, REG_DWORD, struct.pack("<I", 4)))
    write(folder, "scale_as_text", value(3, REG_SZ, b"3\0"))


def pipeline():
    # Format selectors (bits, channels), four slider bytes, then the stream.
    folder = "pipeline_corpus"
    bits_names = {0: 8, 1: 16, 2: 32, 3: 24, 4: 0, 5: -8}
    for bits_index, channels_index in [(0, 0), (0, 1), (1, 0), (1, 1), (2, 0), (2, 1), (3, 1), (1, 2)]:
        bits = bits_names[bits_index]
        channels = [1, 2, 3, 0][channels_index]
        frames = 700
        stream = bytearray()
        for i in range(frames * max(channels, 1)):
            x = 0.6 * math.sin(2 * math.pi * 110 * i / 44100) + 0.3 * math.sin(2 * math.pi * 3000 * i / 44100)
            if bits == 8:
                stream += bytes([int(128 + 127 * x) & 0xFF])
            elif bits == 32:
                stream += struct.pack("<f", x * 1.5)  # past full scale too
            else:
                stream += struct.pack("<h", int(32767 * x))
        header = bytes([bits_index, channels_index, 128, 200, 255, 127])
        write(folder, "bits%d_ch%d" % (bits, channels), header + bytes(stream))


saved_settings()
pipeline()
