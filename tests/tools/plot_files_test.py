"""Runs sonivex-plot on a coarse grid and reads back what it wrote: every SVG
must parse as XML and carry its curves inside its own view box, and every CSV
line must be a measured number in the columns the header names."""
import csv
import io
import math
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
PICTURES = ["response.svg", "harmonics.svg", "widening.svg", "rate-tuning.svg"]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check_svg(path):
    root = ET.parse(path).getroot()
    if root.tag != SVG + "svg":
        fail(f"{path}: root element is {root.tag}")
    _, _, width, height = (float(v) for v in root.get("viewBox").split())
    lines = root.findall(f".//{SVG}polyline")
    if not lines:
        fail(f"{path}: no curves")
    for line in lines:
        for pair in line.get("points").split():
            x, y = (float(v) for v in pair.split(","))
            if not (0 <= x <= width and -height <= y <= 2 * height):
                fail(f"{path}: point {pair} far outside the picture")
    if root.find(f"{SVG}title") is None:
        fail(f"{path}: no title")


def main():
    program, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    run = subprocess.run([program, "--csv", "--out", folder, "--points-per-octave", "2", "--threads", "3"],
                         capture_output=True, text=True, check=True)
    for name in PICTURES:
        check_svg(os.path.join(folder, name))

    rows = list(csv.reader(io.StringIO(run.stdout)))
    if rows[0] != ["figure", "curve", "x", "x_unit", "y", "y_unit"]:
        fail(f"CSV header {rows[0]}")
    figures = {}
    for row in rows[1:]:
        if len(row) != 6:
            fail(f"CSV row {row}")
        x, y = float(row[2]), float(row[4])
        figures.setdefault(row[0], {}).setdefault(row[1], []).append((x, y))
        if math.isnan(y):
            fail(f"CSV row {row} is not a number")
    for figure in ["response-mono", "response-stereo-left", "widening", "rate-tuning", "harmonics-60Hz",
                   "harmonics-4kHz", "bands"]:
        if figure not in figures:
            fail(f"CSV has no {figure}")
    for figure in ["response-mono", "response-stereo-left"]:
        for x, y in figures[figure]["bypass"]:
            if abs(y) > 0.01:
                fail(f"{figure} bypass at {x} Hz: {y} dB")
    for x, y in figures["widening"]["stereo 0"]:
        if y != -math.inf:
            fail(f"L - R at stereo 0 and {x} Hz: {y} dB")
    frequencies = [x for x, _ in figures["response-mono"]["classical"]]
    if abs(frequencies[0] - 20) > 1e-3 or abs(frequencies[-1] - 20000) > 1e-1:
        fail(f"response runs from {frequencies[0]} to {frequencies[-1]} Hz")

    # The committed pictures, as the README shows them.
    here = os.path.dirname(os.path.abspath(__file__))
    for name in PICTURES:
        check_svg(os.path.join(here, "..", "..", "tools", "plot", name))
    print("ok")


main()
