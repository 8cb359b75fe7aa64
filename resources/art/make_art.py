#!/usr/bin/env python3
"""Draws Sonivex's artwork: the built-in skin, the skin files and the about picture.

Run from the repository root:

    python3 resources/art/make_art.py            # write resources/skins/*.bmp and previews
    python3 resources/art/make_art.py --check    # redraw into a temp folder, compare bytes

Everything is drawn here from numbers: no source images, no randomness that is not
derived from fixed seeds. Text comes from the DejaVu fonts (Debian fonts-dejavu-core),
rasterised by PIL (Debian python3-pil) with its basic layout engine, so the output is
the same bytes on every run with the same packages.

The BMP files are written by hand because the host's LoadImage and our own portable
decoder both expect exactly one variant: BITMAPINFOHEADER (40 bytes), 8 bits per
pixel, 256-entry palette, BI_RGB, bottom-up rows.
"""

import argparse
import math
import os
import struct
import sys
import tempfile

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:  # pragma: no cover - only reached on a machine without the package
    # A python3 from a version manager may shadow Debian's, which has the package.
    if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3" \
            and not os.environ.get("SONIVEX_ART_REEXEC"):
        os.environ["SONIVEX_ART_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("make_art.py needs PIL: apt-get install python3-pil fonts-dejavu-core "
             "(and run it with Debian's /usr/bin/python3)")

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SKIN_DIR = os.path.join(REPO, "resources", "skins")
PREVIEW_DIR = os.path.join(HERE, "previews")

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu"]

VERSION_TEXT = "1.1"
PRODUCT = "Sonivex"
MAKER = "Kestrow Systems"
# The about box opens this address when its strip is clicked; the picture shows it.
WEB_ADDRESS = "www.kestrow-systems.example"

# ---------------------------------------------------------------------------
# Skin layout. Inclusive pixel rectangles (left, top, right, bottom) in skin pixels;
# these must agree with the control table in panel/ and with every skin file.
# ---------------------------------------------------------------------------

SKIN_W, SKIN_H = 512, 156
PANEL = (0, 0, 299, 155)
THUMB = (301, 0, 313, 6)
BYPASS_IMAGES = [(301, 8, 381, 28), (301, 30, 381, 50)]
CLIP_IMAGES = [(301, 52, 381, 72), (301, 74, 381, 94)]
PRESET_IMAGES = [(383, 0 + 22 * i, 508, 20 + 22 * i) for i in range(5)]
PRESET_MODIFIED = (383, 110, 508, 130)
PRESET_NAMES = ["CLASSICAL", "HIP HOP", "JAZZ", "ROCK", "TECHNO"]
MODIFIED_NAME = "Custom"

ABOUT_FRAME = (7, 66, 87, 86)
BYPASS_FRAME = (7, 87, 87, 107)
CLIP_FRAME = (7, 108, 87, 128)
PRESET_FRAME = (7, 129, 132, 149)
LOGO_FRAME = (0, 32, 133, 62)
VOLUME_RESET_FRAME = (244, 123, 291, 142)

# (label, frame) of the four vertical sliders; the thumb is 13 x 7, so half = 3.
SLIDERS = [
    ("BASS", (141, 22, 153, 102)),
    ("EXCITER", (183, 47, 195, 124)),
    ("STEREO", (227, 31, 239, 101)),
    ("VOLUME", (271, 34, 283, 122)),
]
THUMB_HALF = 3

ABOUT_W, ABOUT_H = 408, 324
ABOUT_STRIP = (0, 134, 176, 150)

NEUTRAL = (128, 128, 128)

# ---------------------------------------------------------------------------
# Colour schemes
# ---------------------------------------------------------------------------


class Scheme:
    def __init__(self, **kw):
        self.__dict__.update(kw)


SCHEMES = {
    # The default: dark graphite with an ice-blue display.
    "graphite": Scheme(
        plate_top=(62, 66, 75), plate_bottom=(36, 39, 46), brush=5.0,
        bay_top=(27, 29, 35), bay_bottom=(20, 22, 27),
        edge_light=(112, 118, 130), edge_dark=(10, 11, 14),
        ink=(214, 221, 232), ink_dim=(138, 146, 160), ink_shadow=(8, 9, 12),
        tick=(120, 128, 142),
        key_top=(86, 91, 102), key_bottom=(52, 56, 65), key_ink=(228, 233, 240),
        key_edge=(12, 13, 16), key_light=(140, 147, 160),
        lcd_top=(6, 16, 26), lcd_bottom=(10, 28, 42), lcd_ink=(120, 212, 255),
        lcd_dim=(50, 104, 140), lcd_custom=(255, 206, 110),
        accent=(96, 196, 255),
        led_off=(70, 58, 30), led_on=(255, 190, 60),
        lit_ink=(255, 214, 130), lit_glow=(255, 170, 40),
        groove=(6, 7, 9), groove_light=(78, 84, 96),
        cap_top=(214, 219, 226), cap_bottom=(120, 126, 136), cap_line=(40, 160, 230),
        logo_top=(250, 252, 255), logo_bottom=(170, 186, 206),
        badge=(96, 196, 255), badge_ink=(8, 20, 32),
        grille_hole=(10, 11, 14),
    ),
    # Warm bronze with an amber display.
    "amber": Scheme(
        plate_top=(74, 60, 46), plate_bottom=(42, 33, 25), brush=5.0,
        bay_top=(31, 24, 18), bay_bottom=(23, 18, 13),
        edge_light=(132, 110, 84), edge_dark=(12, 9, 6),
        ink=(240, 224, 196), ink_dim=(170, 148, 116), ink_shadow=(10, 7, 4),
        tick=(150, 126, 94),
        key_top=(104, 86, 66), key_bottom=(64, 51, 38), key_ink=(246, 232, 206),
        key_edge=(14, 10, 7), key_light=(162, 138, 108),
        lcd_top=(22, 12, 4), lcd_bottom=(40, 22, 6), lcd_ink=(255, 176, 48),
        lcd_dim=(136, 86, 26), lcd_custom=(140, 230, 255),
        accent=(255, 170, 50),
        led_off=(62, 50, 26), led_on=(120, 255, 110),
        lit_ink=(170, 255, 160), lit_glow=(60, 220, 60),
        groove=(8, 6, 4), groove_light=(96, 80, 60),
        cap_top=(236, 222, 196), cap_bottom=(150, 128, 98), cap_line=(230, 130, 20),
        logo_top=(255, 240, 206), logo_bottom=(226, 164, 72),
        badge=(255, 170, 50), badge_ink=(36, 20, 4),
        grille_hole=(12, 9, 6),
    ),
    # Light brushed aluminium with a deep-blue display.
    "ice": Scheme(
        plate_top=(214, 220, 228), plate_bottom=(168, 176, 188), brush=6.0,
        bay_top=(150, 160, 174), bay_bottom=(176, 186, 198),
        edge_light=(250, 252, 255), edge_dark=(88, 96, 110),
        ink=(22, 30, 44), ink_dim=(70, 82, 100), ink_shadow=(246, 250, 255),
        tick=(70, 82, 100),
        key_top=(246, 248, 252), key_bottom=(190, 198, 210), key_ink=(20, 30, 46),
        key_edge=(84, 92, 108), key_light=(255, 255, 255),
        lcd_top=(10, 22, 48), lcd_bottom=(18, 44, 84), lcd_ink=(150, 230, 255),
        lcd_dim=(70, 130, 180), lcd_custom=(255, 200, 120),
        accent=(0, 120, 210),
        led_off=(120, 110, 80), led_on=(255, 176, 30),
        lit_ink=(176, 84, 0), lit_glow=None,
        groove=(40, 46, 58), groove_light=(236, 240, 246),
        cap_top=(60, 68, 82), cap_bottom=(24, 28, 36), cap_line=(110, 210, 255),
        logo_top=(30, 44, 70), logo_bottom=(0, 96, 170),
        badge=(0, 110, 200), badge_ink=(240, 248, 255),
        grille_hole=(90, 98, 112),
    ),
}

# Output file -> scheme. The built-in skin and the default skin file are the same look,
# so a user who picks sonivex1.bmp from the menu sees what the plug-in starts with.
SKIN_FILES = [
    ("builtin.bmp", "graphite"),
    ("sonivex1.bmp", "graphite"),
    ("soniamber.bmp", "amber"),
    ("soniice.bmp", "ice"),
]
ABOUT_FILE = "about.bmp"

# ---------------------------------------------------------------------------
# Small float canvas
# ---------------------------------------------------------------------------


def clamp01(v):
    return 0.0 if v < 0.0 else (1.0 if v > 1.0 else v)


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def scale(c, k):
    return (c[0] * k, c[1] * k, c[2] * k)


def add(c, d):
    return (c[0] + d, c[1] + d, c[2] + d)


class Canvas:
    """RGB image with float channels, composited in straight alpha."""

    def __init__(self, w, h, colour=(0.0, 0.0, 0.0)):
        self.w, self.h = w, h
        self.px = [tuple(map(float, colour))] * (w * h)

    def get(self, x, y):
        return self.px[y * self.w + x]

    def set(self, x, y, c):
        self.px[y * self.w + x] = c

    def blend(self, x, y, c, a):
        if a <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        i = y * self.w + x
        if a >= 1.0:
            self.px[i] = c
        else:
            self.px[i] = mix(self.px[i], c, a)

    def fill(self, rect, fn):
        """fn(x, y) -> colour for every pixel of an inclusive rectangle."""
        x0, y0, x1, y1 = rect
        for y in range(max(0, y0), min(self.h - 1, y1) + 1):
            for x in range(max(0, x0), min(self.w - 1, x1) + 1):
                self.px[y * self.w + x] = fn(x, y)

    def shade(self, rect, fn):
        """fn(x, y, old) -> (colour, alpha) for every pixel of a rectangle."""
        x0, y0, x1, y1 = rect
        for y in range(max(0, y0), min(self.h - 1, y1) + 1):
            for x in range(max(0, x0), min(self.w - 1, x1) + 1):
                c, a = fn(x, y, self.px[y * self.w + x])
                if a > 0.0:
                    self.blend(x, y, c, a)

    def crop(self, rect):
        x0, y0, x1, y1 = rect
        out = Canvas(x1 - x0 + 1, y1 - y0 + 1)
        for y in range(y0, y1 + 1):
            row = self.px[y * self.w + x0:y * self.w + x1 + 1]
            out.px[(y - y0) * out.w:(y - y0 + 1) * out.w] = row
        return out

    def paste(self, other, x0, y0):
        for y in range(other.h):
            self.px[(y0 + y) * self.w + x0:(y0 + y) * self.w + x0 + other.w] = \
                other.px[y * other.w:(y + 1) * other.w]

    def copy(self):
        out = Canvas(self.w, self.h)
        out.px = list(self.px)
        return out

    def to_rgb_bytes(self):
        out = bytearray()
        for c in self.px:
            for v in c:
                iv = int(v + 0.5)
                out.append(0 if iv < 0 else (255 if iv > 255 else iv))
        return bytes(out)


# ---------------------------------------------------------------------------
# Deterministic noise (integer hash, no library random generator)
# ---------------------------------------------------------------------------


def hash01(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return h / 4294967295.0


def value_noise_1d(x, period, row, seed):
    """Smooth noise along x, independent per row: the streaks of brushed metal."""
    f = x / period
    i = math.floor(f)
    t = f - i
    t = t * t * (3.0 - 2.0 * t)
    a = hash01(i, row, seed)
    b = hash01(i + 1, row, seed)
    return a + (b - a) * t


def brushed(x, y, seed):
    """Roughly -1..1: long horizontal streaks plus fine grain, varying per row."""
    row_bias = hash01(0, y, seed + 7) - 0.5
    s1 = value_noise_1d(x + 97 * y, 37.0, y, seed) - 0.5
    s2 = value_noise_1d(x + 31 * y, 9.0, y, seed + 3) - 0.5
    grain = hash01(x, y, seed + 11) - 0.5
    return 0.9 * row_bias + 0.9 * s1 + 0.5 * s2 + 0.35 * grain


# ---------------------------------------------------------------------------
# Shapes: signed distances give one-pixel anti-aliased edges
# ---------------------------------------------------------------------------


def sd_round_rect(px, py, x0, y0, x1, y1, r):
    """Signed distance to a rounded rectangle whose outer edges are x0..x1, y0..y1
    (continuous coordinates; pixel centres are at +0.5)."""
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hx, hy = (x1 - x0) * 0.5 - r, (y1 - y0) * 0.5 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r


def cover(d):
    return clamp01(0.5 - d)


def round_rect(cv, rect, r, fn, inset=0.0):
    """Fill an inclusive pixel rectangle as a rounded shape; fn(x, y, old) -> colour."""
    x0, y0, x1, y1 = rect
    fx0, fy0, fx1, fy1 = x0 + inset, y0 + inset, x1 + 1 - inset, y1 + 1 - inset
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            a = cover(sd_round_rect(x + 0.5, y + 0.5, fx0, fy0, fx1, fy1, r))
            if a > 0.0:
                cv.blend(x, y, fn(x, y, cv.get(x, y)), a)


def disc(cv, cx, cy, radius, fn):
    for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
        for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius
            a = cover(d)
            if a > 0.0:
                cv.blend(x, y, fn(x, y, d), a)


def vgrad(top, bottom, y0, y1):
    span = max(1, y1 - y0)
    return lambda x, y, *_: mix(top, bottom, clamp01((y - y0) / span))


# ---------------------------------------------------------------------------
# Masks: text from FreeType and a small blur for glows
# ---------------------------------------------------------------------------

_font_cache = {}


def font(name, size):
    key = (name, size)
    if key not in _font_cache:
        for d in FONT_DIRS:
            path = os.path.join(d, name)
            if os.path.exists(path):
                _font_cache[key] = ImageFont.truetype(
                    path, size, layout_engine=ImageFont.Layout.BASIC)
                break
        else:
            sys.exit("font %s not found: apt-get install fonts-dejavu-core" % name)
    return _font_cache[key]


BOLD = "DejaVuSans-Bold.ttf"
REGULAR = "DejaVuSans.ttf"


class Mask:
    """Alpha values 0..1 over a w x h box whose origin sits at (ox, oy) when drawn."""

    def __init__(self, w, h, data):
        self.w, self.h, self.a = w, h, data

    def at(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.a[y * self.w + x]
        return 0.0


def text_mask(text, fname, size, tracking=0, slant=0.0):
    """Render text with its baseline at y = size + pad; returns (mask, ink box, baseline).

    Letters are placed one by one so that small capitals can be spaced out like the
    engraving on a front panel; advances are FreeType's hinted ones."""
    f = font(fname, size)
    pad = 4
    width = pad * 2 + int(sum(f.getlength(ch) + tracking for ch in text)) + size
    height = size * 2 + pad * 2
    img = Image.new("L", (width, height), 0)
    dr = ImageDraw.Draw(img)
    base = size + pad
    x = float(pad)
    if tracking == 0:
        dr.text((pad, base), text, font=f, fill=255, anchor="ls")
    else:
        for ch in text:
            dr.text((int(round(x)), base), ch, font=f, fill=255, anchor="ls")
            x += f.getlength(ch) + tracking
    if slant:
        # lean the letters about the baseline (fonts-dejavu-core has no bold oblique)
        img = img.transform(img.size, Image.AFFINE, (1.0, slant, -slant * base, 0.0, 1.0, 0.0),
                            resample=Image.BILINEAR)
    box = img.getbbox() or (0, 0, 1, 1)
    data = [v / 255.0 for v in img.getdata()]
    return Mask(width, height, data), box, base


def cap_height(fname, size):
    _, box, base = text_mask("H", fname, size)
    return base - box[1]


def blur(mask, radius, passes=2):
    """Separable box blur, repeated: close enough to a Gaussian for a glow."""
    w, h, a = mask.w, mask.h, list(mask.a)
    n = 2 * radius + 1
    for _ in range(passes):
        out = [0.0] * (w * h)
        for y in range(h):
            row = a[y * w:(y + 1) * w]
            acc = 0.0
            for x in range(-radius, w + radius):
                acc += row[x + radius] if 0 <= x + radius < w else 0.0
                if x - radius - 1 >= 0:
                    acc -= row[x - radius - 1]
                if 0 <= x < w:
                    out[y * w + x] = acc / n
        a = out
        out = [0.0] * (w * h)
        for x in range(w):
            acc = 0.0
            for y in range(-radius, h + radius):
                acc += a[(y + radius) * w + x] if 0 <= y + radius < h else 0.0
                if y - radius - 1 >= 0:
                    acc -= a[(y - radius - 1) * w + x]
                if 0 <= y < h:
                    out[y * w + x] = acc / n
        a = out
    return Mask(w, h, a)


def stamp(cv, mask, ox, oy, colour, alpha=1.0, clip=None):
    """Blend colour through a mask placed with its origin at (ox, oy).
    colour may be a function (x, y) -> colour for gradient fills."""
    cx0, cy0, cx1, cy1 = clip if clip else (0, 0, cv.w - 1, cv.h - 1)
    for my in range(mask.h):
        y = oy + my
        if y < cy0 or y > cy1:
            continue
        for mx in range(mask.w):
            a = mask.a[my * mask.w + mx]
            if a <= 0.0:
                continue
            x = ox + mx
            if x < cx0 or x > cx1:
                continue
            c = colour(x, y) if callable(colour) else colour
            cv.blend(x, y, c, a * alpha)


def place_text(text, fname, size, tracking, box, align="centre", dx=0, dy=0, slant=0.0):
    """Position text in an inclusive box, centring its capital height vertically.
    Returns (mask, ox, oy) ready for stamp()."""
    mask, ink, base = text_mask(text, fname, size, tracking, slant)
    ch = cap_height(fname, size)
    x0, y0, x1, y1 = box
    ink_w = ink[2] - ink[0]
    if align == "centre":
        left = x0 + ((x1 - x0 + 1) - ink_w) // 2
    elif align == "left":
        left = x0
    else:
        left = x1 + 1 - ink_w
    cap_top = y0 + ((y1 - y0 + 1) - ch) // 2
    ox = left - ink[0] + dx
    oy = cap_top - (base - ch) + dy
    return mask, ox, oy


def engraved_text(cv, s, text, fname, size, tracking, box, colour=None, align="centre",
                  dx=0, dy=0):
    """Panel lettering: a faint shadow one pixel below, then the letters."""
    mask, ox, oy = place_text(text, fname, size, tracking, box, align, dx, dy)
    stamp(cv, mask, ox, oy + 1, s.ink_shadow, 0.55)
    stamp(cv, mask, ox, oy, colour or s.ink)
    return mask, ox, oy


# ---------------------------------------------------------------------------
# Colour quantisation: median cut, refined by a few k-means rounds, nearest mapping
# ---------------------------------------------------------------------------

W_R, W_G, W_B = 3, 4, 2


def _dist(a, b):
    dr, dg, db = a[0] - b[0], a[1] - b[1], a[2] - b[2]
    return W_R * dr * dr + W_G * dg * dg + W_B * db * db


def median_cut(hist, count):
    """hist: list of ((r, g, b), weight). Returns up to count representative colours."""
    boxes = [list(hist)]
    while len(boxes) < count:
        best, best_score = -1, 0.0
        for i, b in enumerate(boxes):
            if len(b) < 2:
                continue
            weight = sum(w for _, w in b)
            spans = [max(c[k] for c, _ in b) - min(c[k] for c, _ in b) for k in range(3)]
            score = max(spans[0] * W_R, spans[1] * W_G, spans[2] * W_B) * math.sqrt(weight)
            if score > best_score:
                best, best_score = i, score
        if best < 0:
            break
        b = boxes.pop(best)
        spans = [(max(c[k] for c, _ in b) - min(c[k] for c, _ in b)) * (W_R, W_G, W_B)[k]
                 for k in range(3)]
        axis = spans.index(max(spans))
        b.sort(key=lambda cw: (cw[0][axis], cw[0]))
        total = sum(w for _, w in b)
        acc, cut = 0, 1
        for j, (_, w) in enumerate(b):
            acc += w
            if acc * 2 >= total:
                cut = max(1, min(len(b) - 1, j + 1))
                break
        boxes.append(b[:cut])
        boxes.append(b[cut:])
    reps = []
    for b in boxes:
        tw = sum(w for _, w in b)
        reps.append(tuple(sum(c[k] * w for c, w in b) / tw for k in range(3)))
    return reps


class Nearest:
    """Nearest palette entry, searching outward from the entry closest in green."""

    def __init__(self, palette):
        self.entries = sorted(enumerate(palette), key=lambda e: (e[1][1], e[0]))
        self.greens = [e[1][1] for e in self.entries]
        self.cache = {}

    def __call__(self, c):
        hit = self.cache.get(c)
        if hit is not None:
            return hit
        import bisect
        n = len(self.entries)
        start = bisect.bisect_left(self.greens, c[1])
        best_i, best_d = -1, float("inf")
        lo, hi = start - 1, start
        while lo >= 0 or hi < n:
            progressed = False
            for j in (hi, lo):
                if 0 <= j < n:
                    g = self.greens[j]
                    if W_G * (g - c[1]) ** 2 > best_d:
                        continue
                    progressed = True
                    idx, pc = self.entries[j]
                    d = _dist(c, pc)
                    if d < best_d or (d == best_d and idx < best_i):
                        best_i, best_d = idx, d
            if not progressed and (lo < 0 or W_G * (self.greens[lo] - c[1]) ** 2 > best_d) \
                    and (hi >= n or W_G * (self.greens[hi] - c[1]) ** 2 > best_d):
                break
            lo -= 1
            hi += 1
        self.cache[c] = best_i
        return best_i


def quantise(rgb, reserved=()):
    """rgb: bytes of RGB triples. Returns (palette of 256 (r, g, b), indexes).

    Reserved colours are kept exactly; flat areas end up exact too, because an entry
    that is dominated by one colour is snapped to it after the k-means rounds."""
    counts = {}
    for i in range(0, len(rgb), 3):
        c = (rgb[i], rgb[i + 1], rgb[i + 2])
        counts[c] = counts.get(c, 0) + 1
    for c in reserved:
        counts.pop(c, None)
    hist = sorted(counts.items())
    free = 256 - len(reserved)
    if len(hist) <= free:
        reps = [c for c, _ in hist]
    else:
        reps = median_cut(hist, free)
        for _ in range(4):
            near = Nearest(reps)
            sums = [[0.0, 0.0, 0.0, 0.0] for _ in reps]
            for c, w in hist:
                s = sums[near(c)]
                s[0] += c[0] * w
                s[1] += c[1] * w
                s[2] += c[2] * w
                s[3] += w
            reps = [(s[0] / s[3], s[1] / s[3], s[2] / s[3]) if s[3] else reps[i]
                    for i, s in enumerate(sums)]
        near = Nearest(reps)
        top = {}
        weight = [0] * len(reps)
        for c, w in hist:
            k = near(c)
            weight[k] += w
            if k not in top or w > top[k][1]:
                top[k] = (c, w)
        snapped = []
        for i, rep in enumerate(reps):
            if i in top and top[i][1] * 2 >= weight[i]:
                snapped.append(top[i][0])
            else:
                snapped.append(tuple(int(v + 0.5) for v in rep))
        reps = snapped
    palette = sorted(set(tuple(int(v) for v in c) for c in reps) | set(reserved),
                     key=lambda c: (c[0] * 299 + c[1] * 587 + c[2] * 114, c))
    palette = palette[:256]
    palette += [(0, 0, 0)] * (256 - len(palette))
    lookup = Nearest(palette)
    exact = {c: i for i, c in reversed(list(enumerate(palette)))}
    idx = bytearray(len(rgb) // 3)
    for i in range(0, len(rgb), 3):
        c = (rgb[i], rgb[i + 1], rgb[i + 2])
        k = exact.get(c)
        idx[i // 3] = lookup(c) if k is None else k
    return palette, bytes(idx)


# ---------------------------------------------------------------------------
# BMP: write and read back the one variant we ship
# ---------------------------------------------------------------------------


def bmp_bytes(w, h, palette, idx):
    stride = (w + 3) & ~3
    image_size = stride * h
    offset = 14 + 40 + 256 * 4
    out = bytearray()
    out += struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset)
    out += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, image_size, 2835, 2835, 256, 0)
    for r, g, b in palette:
        out += bytes((b, g, r, 0))
    pad = bytes(stride - w)
    for y in range(h - 1, -1, -1):
        out += idx[y * w:(y + 1) * w]
        out += pad
    return bytes(out)


def read_bmp(data):
    """Decode our own variant; raises ValueError on anything else."""
    if len(data) < 54 or data[:2] != b"BM":
        raise ValueError("not a BMP file")
    size, _, _, offset = struct.unpack_from("<IHHI", data, 2)
    hsize, w, h, planes, bpp, comp, isize, _, _, used, _ = struct.unpack_from(
        "<IiiHHIIiiII", data, 14)
    if (hsize, planes, bpp, comp) != (40, 1, 8, 0) or h <= 0 or w <= 0:
        raise ValueError("not an uncompressed bottom-up 8-bit BITMAPINFOHEADER file")
    if size != len(data) or offset != 1078 or used != 256:
        raise ValueError("unexpected sizes")
    pal = [(data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(256)]
    stride = (w + 3) & ~3
    rows = []
    for y in range(h):
        start = offset + (h - 1 - y) * stride
        rows.append(data[start:start + w])
    return w, h, pal, rows


def used_regions():
    return [PANEL, THUMB] + BYPASS_IMAGES + CLIP_IMAGES + PRESET_IMAGES + [PRESET_MODIFIED]


def verify_skin(data):
    """Layout promises the panel code relies on; returns a list of complaints."""
    w, h, pal, rows = read_bmp(data)
    if (w, h) != (SKIN_W, SKIN_H):
        return ["size %dx%d" % (w, h)]
    problems = []

    def region(rect):
        x0, y0, x1, y1 = rect
        return [bytes(rows[y][x0:x1 + 1]) for y in range(y0, y1 + 1)]

    # the background under a button shows the button's first image
    for frame, image in ((BYPASS_FRAME, BYPASS_IMAGES[0]), (CLIP_FRAME, CLIP_IMAGES[0]),
                         (PRESET_FRAME, PRESET_IMAGES[0])):
        moved = (image[0], image[1], image[0] + frame[2] - frame[0], image[1] + frame[3] - frame[1])
        if region(frame) != region(moved):
            problems.append("background at %s differs from its first image" % (frame,))
    images = BYPASS_IMAGES + CLIP_IMAGES + PRESET_IMAGES + [PRESET_MODIFIED]
    for i, a in enumerate(images):
        for b in images[i + 1:]:
            if rect_wh(a) == rect_wh(b) and region(a) == region(b):
                problems.append("images at %s and %s are the same" % (a, b))
    inside = set()
    for x0, y0, x1, y1 in used_regions():
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                inside.add((x, y))
    for y in range(h):
        for x in range(w):
            if (x, y) not in inside and pal[rows[y][x]] != NEUTRAL:
                problems.append("unused pixel (%d, %d) is not the neutral fill" % (x, y))
                return problems
    return problems


def save_image(cv, path, previews=None, reserved=(NEUTRAL,)):
    palette, idx = quantise(cv.to_rgb_bytes(), reserved)
    data = bmp_bytes(cv.w, cv.h, palette, idx)
    with open(path, "wb") as f:
        f.write(data)
    if previews:
        img = Image.frombytes("P", (cv.w, cv.h), idx)
        flat = []
        for c in palette:
            flat.extend(c)
        img.putpalette(flat)
        rgb = img.convert("RGB")
        stem = os.path.splitext(os.path.basename(path))[0]
        rgb.save(os.path.join(previews, stem + ".png"), optimize=False)
        rgb.resize((cv.w * 2, cv.h * 2), Image.NEAREST).save(
            os.path.join(previews, stem + "@2x.png"), optimize=False)
        if (cv.w, cv.h) == (SKIN_W, SKIN_H):
            # two looks of the assembled panel: as it starts, and in use
            for suffix, values, bypass, clip, preset in (
                    ("panel", (0.5, 0.5, 0.5, 0.5), 0, 0, 0),
                    ("panel-busy", (0.8, 0.35, 0.6, 1.0), 1, 1, 5)):
                panel = assemble_panel(rgb, values, bypass, clip, preset)
                panel.save(os.path.join(previews, "%s-%s.png" % (stem, suffix)))
                panel.resize((panel.width * 2, panel.height * 2), Image.NEAREST).save(
                    os.path.join(previews, "%s-%s@2x.png" % (stem, suffix)))
    return data


def assemble_panel(skin, values, bypass, clip, preset):
    """Mimic what the panel shows: background, thumbs at the given values (the slider
    arithmetic of the controls), the buttons on the given images."""
    panel = skin.crop((0, 0, 300, 156))
    thumb = skin.crop((THUMB[0], THUMB[1], THUMB[2] + 1, THUMB[3] + 1))
    for (_, (left, top, right, bottom)), v in zip(SLIDERS, values):
        travel = (bottom - top + 1) - 2 * THUMB_HALF
        high = bottom - THUMB_HALF
        position = high - v * travel
        panel.paste(thumb, (left, int(position - THUMB_HALF + 0.5)))

    def show(frame, image):
        w, h = rect_wh(frame)
        panel.paste(skin.crop((image[0], image[1], image[0] + w, image[1] + h)),
                    (frame[0], frame[1]))

    show(BYPASS_FRAME, BYPASS_IMAGES[bypass])
    show(CLIP_FRAME, CLIP_IMAGES[clip])
    show(PRESET_FRAME, (PRESET_IMAGES + [PRESET_MODIFIED])[preset])
    return panel


# ---------------------------------------------------------------------------
# Panel parts
# ---------------------------------------------------------------------------


def rect_wh(rect):
    return rect[2] - rect[0] + 1, rect[3] - rect[1] + 1


def draw_plate(cv, s):
    """Brushed faceplate over the whole panel, with a bevelled outer edge."""
    x0, y0, x1, y1 = PANEL

    def metal(x, y):
        base = mix(s.plate_top, s.plate_bottom, y / (y1 - y0))
        # a soft diagonal sheen keeps the large plate from looking flat
        sheen = 1.0 - min(1.0, abs((x * 0.55 + y) - 70.0) / 110.0)
        return add(base, s.brush * brushed(x, y, 1) + 7.0 * sheen * sheen)

    cv.fill(PANEL, metal)
    for x in range(x0, x1 + 1):
        cv.blend(x, y0, s.edge_light, 0.8)
        cv.blend(x, y1, s.edge_dark, 0.9)
        cv.blend(x, y1 - 1, s.edge_dark, 0.35)
    for y in range(y0, y1 + 1):
        cv.blend(x0, y, s.edge_light, 0.6)
        cv.blend(x1, y, s.edge_dark, 0.9)
        cv.blend(x1 - 1, y, s.edge_dark, 0.35)


BAY = (134, 4, 295, 151)


def draw_bay(cv, s):
    """The recessed field in which the faders run."""
    x0, y0, x1, y1 = BAY

    def bay(x, y, old):
        return add(mix(s.bay_top, s.bay_bottom, (y - y0) / (y1 - y0)),
                   0.5 * s.brush * brushed(x, y, 5))

    round_rect(cv, BAY, 4.0, bay)
    # inner shadow along the top and left, a lit lip along the bottom and right
    for x in range(x0 + 3, x1 - 2):
        cv.blend(x, y0, s.edge_dark, 0.85)
        cv.blend(x, y0 + 1, s.edge_dark, 0.35)
        cv.blend(x, y1 + 1, s.edge_light, 0.45)
    for y in range(y0 + 3, y1 - 2):
        cv.blend(x0, y, s.edge_dark, 0.75)
        cv.blend(x0 + 1, y, s.edge_dark, 0.3)
        cv.blend(x1 + 1, y, s.edge_light, 0.35)


def draw_track(cv, s, frame):
    """Groove under the thumb's whole travel, with a scale on both sides."""
    left, top, right, bottom = frame
    cx = left + 6
    low = top + THUMB_HALF
    high = bottom - THUMB_HALF
    # the thumb can sit one pixel above low (value = maximum), so the groove
    # reaches from there to the bottom of the frame
    g0, g1 = low - THUMB_HALF - 1, high + THUMB_HALF
    round_rect(cv, (cx - 2, g0, cx + 2, g1), 2.0,
               lambda x, y, old: s.groove)
    for y in range(g0 + 2, g1):
        cv.blend(cx - 1, y, (0, 0, 0), 0.5)
        cv.blend(cx + 2, y, s.groove_light, 0.25)
    for y in (g1 + 1,):
        for x in range(cx - 1, cx + 2):
            cv.blend(x, y, s.groove_light, 0.3)
    # scale: 11 marks over the thumb centre's range, longer at the ends and middle
    for i in range(11):
        y = int(round(high - i * (high - low) / 10.0))
        long_mark = i in (0, 5, 10)
        length = 3 if long_mark else 2
        a = 0.95 if long_mark else 0.6
        for k in range(length):
            cv.blend(left - 2 - k, y, s.tick, a)
            cv.blend(right + 2 + k, y, s.tick, a)


def draw_thumb(cv, s):
    """The fader cap: a small metal block with a coloured index line."""
    x0, y0, x1, y1 = THUMB
    w, h = rect_wh(THUMB)
    rows = [None, 0.0, 0.25, None, 0.6, 0.85, None]
    for yy in range(h):
        for xx in range(w):
            x, y = x0 + xx, y0 + yy
            if yy == 3:
                c = s.cap_line
            elif rows[yy] is None:
                c = s.key_edge
            else:
                c = mix(s.cap_top, s.cap_bottom, rows[yy])
            if xx in (0, w - 1) and yy not in (0, h - 1):
                c = mix(c, s.key_edge, 0.75)
            cv.set(x, y, c)
    # soften the corners towards the edge colour
    for x, y in ((x0, y0), (x1, y0), (x0, y1), (x1, y1)):
        cv.set(x, y, mix(s.key_edge, s.groove, 0.5))
    # a highlight pixel run on the top bevel
    for x in range(x0 + 1, x1):
        cv.blend(x, y0 + 1, (255, 255, 255), 0.35)


def key(cv, s, frame, pressed=False, face=None):
    """A rounded push button filling its frame less a one-pixel margin."""
    x0, y0, x1, y1 = frame
    body = (x0 + 1, y0 + 1, x1 - 1, y1 - 1)
    top, bottom = face if face else (s.key_top, s.key_bottom)
    if pressed:
        top, bottom = mix(bottom, (0, 0, 0), 0.15), mix(top, (0, 0, 0), 0.1)
    # drop shadow below the key
    round_rect(cv, (body[0], body[1] + 1, body[2], body[3] + 1), 3.5,
               lambda x, y, old: mix(old, (0, 0, 0), 0.45))
    round_rect(cv, body, 3.5, lambda x, y, old: s.key_edge)
    grad = vgrad(top, bottom, body[1], body[3])
    round_rect(cv, body, 2.5, lambda x, y, old: grad(x, y), inset=1.0)
    hl = 0.18 if pressed else 0.55
    for x in range(body[0] + 3, body[2] - 2):
        cv.blend(x, body[1] + 1, s.key_light, hl)
    return body


def led(cv, cx, cy, colour, lit, radius=2.6):
    if lit:
        halo = Mask(15, 15, [clamp01(1.0 - math.hypot(x - 7, y - 7) / 7.0) ** 2
                             for y in range(15) for x in range(15)])
        stamp(cv, halo, int(cx) - 7, int(cy) - 7, colour, 0.8)
    def lens(x, y, d):
        t = clamp01(math.hypot(x + 0.5 - cx + 0.8, y + 0.5 - cy + 0.8) / radius)
        if lit:
            return mix(mix(colour, (255, 255, 255), 0.75), colour, t)
        return mix(mix(colour, (255, 255, 255), 0.25), scale(colour, 0.55), t)
    disc(cv, cx, cy, radius + 1.0, lambda x, y, d: (0, 0, 0))
    disc(cv, cx, cy, radius, lens)


def key_label(cv, s, body, text, colour, led_space, glow=None):
    x0, y0, x1, y1 = body
    box = (x0 + (14 if led_space else 2), y0, x1 - 2, y1)
    mask, ox, oy = place_text(text, BOLD, 9, 1, box)
    if glow:
        stamp(cv, blur(mask, 2), ox, oy, glow, 0.7, clip=(x0 + 1, y0 + 1, x1 - 1, y1 - 1))
    else:
        stamp(cv, mask, ox, oy + 1, (0, 0, 0), 0.35)
    stamp(cv, mask, ox, oy, colour)


def draw_about_key(cv, s):
    body = key(cv, s, ABOUT_FRAME)
    cx, cy = body[0] + 9.5, (body[1] + body[3] + 1) / 2.0
    disc(cv, cx, cy, 4.6, lambda x, y, d: s.key_ink)
    grad = vgrad(s.key_top, s.key_bottom, body[1], body[3])
    disc(cv, cx, cy, 3.6, lambda x, y, d: mix(grad(x, y), s.key_edge, 0.2))
    mask, ox, oy = place_text("i", BOLD, 8, 0, (int(cx) - 3, body[1], int(cx) + 3, body[3]))
    stamp(cv, mask, ox, oy, s.key_ink)
    key_label(cv, s, body, "ABOUT", s.key_ink, True)


def draw_bypass(cv, s, on):
    body = key(cv, s, BYPASS_FRAME, pressed=on)
    led(cv, body[0] + 9.5, (body[1] + body[3] + 1) / 2.0, s.led_on if on else s.led_off, on)
    # when engaged the legend lights up in the lamp's colour
    key_label(cv, s, body, "BYPASS", s.lit_ink if on else s.key_ink, True,
              glow=s.lit_glow if on else None)


CLIP_LIT_TOP = (255, 132, 48)
CLIP_LIT_BOTTOM = (214, 30, 10)
CLIP_DARK_LED = (96, 22, 18)


def draw_clip(cv, s, lit):
    if not lit:
        body = key(cv, s, CLIP_FRAME)
        led(cv, body[0] + 9.5, (body[1] + body[3] + 1) / 2.0, CLIP_DARK_LED, False)
        key_label(cv, s, body, "CLIP", mix(s.key_ink, s.key_bottom, 0.35), True)
        return
    body = key(cv, s, CLIP_FRAME, face=(CLIP_LIT_TOP, CLIP_LIT_BOTTOM))
    # hot core: brighter in the middle of the key, like a lamp behind a lens
    x0, y0, x1, y1 = body
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    round_rect(cv, body, 2.5, lambda x, y, old: mix(
        old, (255, 224, 140),
        0.45 * clamp01(1.0 - math.hypot((x - cx) / 34.0, (y - cy) / 9.0))), inset=1.0)
    led(cv, x0 + 9.5, (y0 + y1 + 1) / 2.0, (255, 236, 160), True)
    mask, ox, oy = place_text("CLIP", BOLD, 9, 1, (x0 + 14, y0, x1 - 2, y1))
    glow = blur(mask, 1)
    stamp(cv, glow, ox, oy, (120, 0, 0), 0.8)
    stamp(cv, mask, ox, oy, (255, 255, 255))


def draw_display(cv, s, frame, name, modified):
    """The preset window: a dark glass display with a caption and the preset's name."""
    x0, y0, x1, y1 = frame
    body = (x0 + 1, y0 + 1, x1 - 1, y1 - 1)
    round_rect(cv, (body[0], body[1] + 1, body[2], body[3] + 1), 3.0,
               lambda x, y, old: mix(old, s.edge_light, 0.35))
    round_rect(cv, body, 3.0, lambda x, y, old: s.key_edge)
    glass = vgrad(s.lcd_top, s.lcd_bottom, body[1], body[3])
    round_rect(cv, body, 2.0, lambda x, y, old: glass(x, y), inset=1.0)
    # faint pixel grid: it reads as a display, not as a painted box
    for y in range(body[1] + 2, body[3] - 1):
        for x in range(body[0] + 2, body[2] - 1):
            if (x + y) % 2 == 0:
                cv.blend(x, y, (0, 0, 0), 0.10)
    cap_box = (body[0] + 5, body[1], body[0] + 40, body[3])
    mask, ox, oy = place_text("PRESET", BOLD, 7, 1, cap_box, align="left")
    stamp(cv, mask, ox, oy, s.lcd_dim)
    # a divider between caption and value
    for y in range(body[1] + 4, body[3] - 3):
        cv.blend(body[0] + 41, y, s.lcd_dim, 0.6)
    ink = s.lcd_custom if modified else s.lcd_ink
    vbox = (body[0] + 43, body[1], body[2] - 3, body[3])
    mask, ox, oy = place_text(name, BOLD, 10, 0 if modified else 1, vbox,
                              slant=0.2 if modified else 0.0)
    stamp(cv, blur(mask, 2), ox, oy, ink, 0.9)
    stamp(cv, mask, ox, oy, ink)
    # reflection on the upper half of the glass
    for y in range(body[1] + 1, (body[1] + body[3]) // 2):
        for x in range(body[0] + 2, body[2] - 1):
            cv.blend(x, y, (255, 255, 255), 0.05)


def draw_logo(cv, s):
    """Product name and version in the logo button's area (it steps the skins)."""
    x0, y0, x1, y1 = LOGO_FRAME
    mask, ox, oy = place_text(PRODUCT, BOLD, 22, 0, (x0 + 8, y0, x1, y1), align="left")
    ink = vgrad(s.logo_top, s.logo_bottom, y0 + 6, y1 - 6)
    stamp(cv, mask, ox + 1, oy + 1, s.ink_shadow, 0.7)
    stamp(cv, mask, ox, oy, ink)
    _, ink_box, _ = text_mask(PRODUCT, BOLD, 22)
    right = ox + ink_box[2] + 4
    # version badge, sitting on the name's baseline
    bw = 21
    ch = cap_height(BOLD, 22)
    cap_top = y0 + ((y1 - y0 + 1) - ch) // 2
    badge = (right, cap_top + ch - 11, right + bw - 1, cap_top + ch)
    round_rect(cv, badge, 3.0, lambda x, y, old: s.badge)
    vm, vx, vy = place_text(VERSION_TEXT, BOLD, 9, 0, badge)
    stamp(cv, vm, vx, vy, s.badge_ink)


def draw_header(cv, s):
    """Maker's line above the logo, and a hairline that underlines the whole plate."""
    engraved_text(cv, s, MAKER.upper(), BOLD, 7, 2, (8, 9, 133, 17), colour=s.ink_dim,
                  align="left")
    for x in range(8, 131):
        a = clamp01(1.0 - (x - 8) / 123.0)
        cv.blend(x, 22, s.accent, 0.75 * a)
        cv.blend(x, 23, s.ink_shadow, 0.4 * a)


def draw_grille(cv, s):
    """Speaker-style perforation filling the space beside the buttons."""
    x0, y0, x1, y1 = 93, 68, 129, 126
    for gy in range(y0, y1 + 1, 5):
        for i, gx in enumerate(range(x0, x1 + 1, 5)):
            cx, cy = gx + 1.5 + (2.5 if (gy - y0) // 5 % 2 else 0.0), gy + 1.5
            if cx > x1:
                continue
            disc(cv, cx, cy + 0.6, 1.5, lambda x, y, d: s.edge_light)
            disc(cv, cx, cy, 1.5, lambda x, y, d: s.grille_hole)


def draw_labels(cv, s):
    for label, (left, top, right, bottom) in SLIDERS:
        if label == "VOLUME":
            continue
        _, ink, _ = text_mask(label, BOLD, 8, 1)
        # centred under the groove, but never over the bay's rim
        x = max(BAY[0] + 4, left + 6 - (ink[2] - ink[0]) // 2)
        engraved_text(cv, s, label, BOLD, 8, 1, (x, bottom + 3, x + 80, bottom + 12),
                      align="left")
    # The volume reset is the VOLUME label itself: a flat plate that looks pressable.
    x0, y0, x1, y1 = VOLUME_RESET_FRAME
    plate = (x0 + 1, y0 + 3, x1 - 1, y1 - 3)
    round_rect(cv, plate, 3.0, lambda x, y, old: mix(old, s.edge_light, 0.3))
    round_rect(cv, plate, 2.0, lambda x, y, old: mix(old, s.groove, 0.3), inset=1.0)
    engraved_text(cv, s, "VOLUME", BOLD, 8, 1, (x0, y0, x1, y1))


def draw_skin(s):
    cv = Canvas(SKIN_W, SKIN_H, NEUTRAL)
    draw_plate(cv, s)
    draw_bay(cv, s)
    for _, frame in SLIDERS:
        draw_track(cv, s, frame)
    draw_labels(cv, s)
    draw_header(cv, s)
    draw_logo(cv, s)
    draw_grille(cv, s)
    draw_about_key(cv, s)

    # Each state image is drawn over the very plate it will cover, so its rounded
    # corners blend into the panel wherever the button sits.
    def states(frame, images, paint):
        backing = cv.crop(frame)
        for n, image in enumerate(images):
            scratch = cv.copy()
            scratch.paste(backing, frame[0], frame[1])
            paint(scratch, n)
            cv.paste(scratch.crop(frame), image[0], image[1])
        cv.paste(cv.crop(images[0]), frame[0], frame[1])

    states(BYPASS_FRAME, BYPASS_IMAGES, lambda c, n: draw_bypass(c, s, n == 1))
    states(CLIP_FRAME, CLIP_IMAGES, lambda c, n: draw_clip(c, s, n == 1))
    names = PRESET_NAMES + [MODIFIED_NAME]
    states(PRESET_FRAME, PRESET_IMAGES + [PRESET_MODIFIED],
           lambda c, n: draw_display(c, s, PRESET_FRAME, names[n], n == 5))
    draw_thumb(cv, s)
    return cv


# ---------------------------------------------------------------------------
# About picture
# ---------------------------------------------------------------------------


def draw_about():
    s = SCHEMES["graphite"]
    cv = Canvas(ABOUT_W, ABOUT_H)
    w, h = ABOUT_W, ABOUT_H

    def backdrop(x, y):
        t = y / (h - 1)
        base = mix((24, 30, 42), (8, 10, 15), t)
        glow = clamp01(1.0 - math.hypot((x - 300) / 260.0, (y - 70) / 170.0))
        return add(mix(base, (30, 70, 110), 0.55 * glow * glow),
                   2.0 * (hash01(x, y, 21) - 0.5))

    cv.fill((0, 0, w - 1, h - 1), backdrop)

    # three waves for the three stages: low and round, bright and fine, wide
    waves = [((70, 150, 255), 26.0, 0.020, 0.0, 0.6),
             ((120, 220, 255), 12.0, 0.061, 1.3, 0.5),
             ((255, 190, 90), 18.0, 0.034, 2.4, 0.45)]
    for colour, amp, freq, phase, alpha in waves:
        m = [0.0] * (w * h)
        steps = w * 5
        for k in range(steps + 1):
            x = k / 5.0
            env = clamp01(x / 120.0) * clamp01((w - x) / 40.0)
            yc = 238 + amp * env * math.sin(x * freq * math.tau + phase) \
                * (0.75 + 0.25 * math.sin(x * 0.013))
            for py in range(int(yc) - 2, int(yc) + 3):
                for px in range(int(x) - 1, int(x) + 2):
                    if 0 <= px < w and 0 <= py < h:
                        d = math.hypot(px + 0.5 - x, py + 0.5 - yc)
                        a = clamp01(1.1 - d)
                        if a > m[py * w + px]:
                            m[py * w + px] = a
        line = Mask(w, h, m)
        stamp(cv, blur(line, 3), 0, 0, colour, alpha * 0.9)
        stamp(cv, line, 0, 0, mix(colour, (255, 255, 255), 0.35), alpha + 0.3)

    # title
    mask, ox, oy = place_text(PRODUCT, BOLD, 52, 0, (26, 34, 400, 86), align="left")
    stamp(cv, blur(mask, 4), ox, oy + 2, (0, 0, 0), 0.8)
    stamp(cv, mask, ox, oy, vgrad((255, 255, 255), (150, 196, 236), 34, 86))
    _, ink_box, _ = text_mask(PRODUCT, BOLD, 52)
    right = ox + ink_box[2] + 8
    badge = (right, 62, right + 40, 86)
    round_rect(cv, badge, 5.0, lambda x, y, old: s.badge)
    vm, vx, vy = place_text(VERSION_TEXT, BOLD, 16, 0, badge)
    stamp(cv, vm, vx, vy, s.badge_ink)
    mask, ox, oy = place_text("SOUND ENHANCER FOR WINAMP", BOLD, 10, 2, (28, 98, 400, 110),
                              align="left")
    stamp(cv, mask, ox, oy, (150, 176, 206))

    # the clickable strip with the web address, flush with the left edge
    x0, y0, x1, y1 = ABOUT_STRIP
    round_rect(cv, (x0 - 8, y0, x1, y1), 4.0, lambda x, y, old: mix(
        (120, 210, 255), (50, 150, 230), (y - y0) / (y1 - y0)))
    for x in range(x0, x1 - 3):
        cv.blend(x, y0, (255, 255, 255), 0.45)
    mask, ox, oy = place_text(WEB_ADDRESS, REGULAR, 10, 0, (x0 + 4, y0 + 1, x1 - 4, y1),
                              align="centre")
    stamp(cv, mask, ox, oy, (4, 22, 44))

    lines = [
        (BOLD, 10, 1, (220, 230, 242), "BASS  \u00b7  EXCITER  \u00b7  STEREO"),
        (REGULAR, 10, 0, (150, 166, 186), "Deeper bass, clearer highs, a wider stage."),
    ]
    y = 166
    for fname, size, track, colour, text in lines:
        mask, ox, oy = place_text(text, fname, size, track, (28, y, 400, y + 10),
                                  align="left")
        stamp(cv, mask, ox, oy, colour)
        y += 18

    mask, ox, oy = place_text(MAKER, BOLD, 13, 0, (28, 284, 400, 296), align="left")
    stamp(cv, mask, ox, oy, (236, 242, 250))
    mask, ox, oy = place_text("Version " + VERSION_TEXT + "  \u00b7  dsp_soni.dll",
                              REGULAR, 9, 0, (28, 302, 400, 310), align="left")
    stamp(cv, mask, ox, oy, (120, 136, 156))
    # thin frame
    for x in range(w):
        cv.blend(x, 0, (90, 110, 140), 0.6)
        cv.blend(x, h - 1, (0, 0, 0), 0.8)
    for y in range(h):
        cv.blend(0, y, (90, 110, 140), 0.4)
        cv.blend(w - 1, y, (0, 0, 0), 0.8)
    return cv


# ---------------------------------------------------------------------------


def generate(out_dir, preview_dir=None):
    os.makedirs(out_dir, exist_ok=True)
    if preview_dir:
        os.makedirs(preview_dir, exist_ok=True)
    written = []
    drawn = {}
    for name, scheme in SKIN_FILES:
        first = scheme not in drawn
        if first:
            drawn[scheme] = draw_skin(SCHEMES[scheme])
        # a second file with the same look gets no previews of its own
        save_image(drawn[scheme], os.path.join(out_dir, name), preview_dir if first else None)
        written.append(name)
    save_image(draw_about(), os.path.join(out_dir, ABOUT_FILE), preview_dir)
    written.append(ABOUT_FILE)
    return written


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="redraw into a temporary folder and compare with resources/skins")
    ap.add_argument("--out", default=SKIN_DIR, help="output folder for the BMP files")
    ap.add_argument("--no-previews", action="store_true", help="skip the PNG previews")
    args = ap.parse_args()

    if args.check:
        with tempfile.TemporaryDirectory() as tmp:
            names = generate(tmp)
            bad = []
            for name in names:
                committed = os.path.join(args.out, name)
                with open(os.path.join(tmp, name), "rb") as f:
                    fresh = f.read()
                try:
                    with open(committed, "rb") as f:
                        old = f.read()
                except OSError:
                    old = None
                if old != fresh:
                    bad.append(name)
                elif name != ABOUT_FILE:
                    for problem in verify_skin(old):
                        bad.append(name + ": " + problem)
                else:
                    if read_bmp(old)[:2] != (ABOUT_W, ABOUT_H):
                        bad.append(name + ": wrong size")
            if bad:
                print("artwork out of date or broken: " + "; ".join(bad) +
                      " (run python3 resources/art/make_art.py)")
                return 1
            print("artwork up to date: " + ", ".join(names))
            return 0

    names = generate(args.out, None if args.no_previews else PREVIEW_DIR)
    status = 0
    for name in names:
        with open(os.path.join(args.out, name), "rb") as f:
            data = f.read()
        w, h, _, _ = read_bmp(data)
        problems = [] if name == ABOUT_FILE else verify_skin(data)
        print("%s %dx%d%s" % (name, w, h, "".join("\n  " + p for p in problems)))
        status |= bool(problems)
    return status


if __name__ == "__main__":
    sys.exit(main())
