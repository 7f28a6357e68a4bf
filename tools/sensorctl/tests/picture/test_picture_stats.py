#!/usr/bin/python3
"""The simulated processor's picture against its settings, for every profile.

Each profile runs one `sensorctl shell`: for every case it sets a baseline,
takes a snapshot, changes what the case changes, takes another, and goes back
to the saved settings. Pillow (Debian's python3-pil), not the project,
decodes the JPEG files; each case checks the direction of one statistic
measured on the decoded pictures, and every failure names the numbers.

Usage: test_picture_stats.py SENSORCTL WORKDIR
"""

import os
import subprocess
import sys

from PIL import Image, ImageStat

WIDTH = 480

# Where the scene's parts are, in fractions of the frame (docs/picture.md).
CORNER = (0.00, 0.00, 0.16, 0.26)
WINDOW_ROWS = (0.0, 0.92)              # everything above the overlay band
MARK_ROWS = (0.0, 0.34)
GREY_PATCHES = range(19, 25)
CHART = (0.04, 0.36, 0.50, 0.78)


def star_box(w, h):
    half = 0.19 * 0.7071
    half_x = half * h / w
    return (0.74 - half_x, 0.575 - half, 0.74 + half_x, 0.575 + half)


def patch_box(n, inner=0.6):
    i = n - 1
    cw, ch = (CHART[2] - CHART[0]) / 6, (CHART[3] - CHART[1]) / 4
    x0, y0 = CHART[0] + (i % 6) * cw, CHART[1] + (i // 6) * ch
    m = (1 - inner) / 2
    return (x0 + cw * m, y0 + ch * m, x0 + cw * (1 - m), y0 + ch * (1 - m))


def crop(img, box):
    w, h = img.size
    return img.crop((int(box[0] * w), int(box[1] * h), int(box[2] * w), int(box[3] * h)))


def above_overlay(img):
    return crop(img, (0, WINDOW_ROWS[0], 1, WINDOW_ROWS[1]))


# --- Statistics of a decoded picture -----------------------------------------

def mean_luma(img):
    return ImageStat.Stat(above_overlay(img).convert("L")).mean[0]


def luma_spread(img):
    return ImageStat.Stat(above_overlay(img).convert("L")).stddev[0]


def chroma(img):
    ycc = above_overlay(img).convert("YCbCr")
    _, cb, cr = ycc.split()
    dev = lambda band: sum(abs(v - 128) * n for v, n in enumerate(band.histogram())) / (band.size[0] * band.size[1])
    return dev(cb) + dev(cr)


def mark_side(img):
    """Horizontal centre of the mark (0 left, 1 right): its red pixels in a
    visible picture, else (thermal) its hottest, in the top rows."""
    part = crop(img, (0, MARK_ROWS[0], 1, MARK_ROWS[1]))
    w, h = part.size
    px = part.load()
    red = [x for y in range(h) for x in range(w) if px[x, y][0] - max(px[x, y][1], px[x, y][2]) > 60]
    if len(red) < 50:
        lp = part.convert("L").load()
        top = max(lp[x, y] for x in range(w) for y in range(h))
        red = [x for y in range(h) for x in range(w) if lp[x, y] >= top - 12]
    return sum(red) / max(len(red), 1) / w


def star_detail(img):
    lum = crop(img, star_box(*img.size)).convert("L")
    w, h = lum.size
    p = lum.load()
    energy = 0
    for y in range(h - 1):
        for x in range(w - 1):
            energy += abs(p[x + 1, y] - p[x, y]) + abs(p[x, y + 1] - p[x, y])
    return energy / ((w - 1) * (h - 1))


def flat_noise(img):
    return ImageStat.Stat(crop(img, patch_box(22)).convert("L")).stddev[0]


def corner_luma(img):
    return ImageStat.Stat(crop(img, CORNER).convert("L")).mean[0]


def grey_cast(img):
    cast = 0
    for n in GREY_PATCHES:
        r, g, b = ImageStat.Stat(crop(img, patch_box(n))).mean
        cast += abs(r - g) + abs(b - g)
    return cast / len(GREY_PATCHES)


# --- The cases ----------------------------------------------------------------
# (name, which pictures, light, baseline, change, statistic, check)
# check(before, after) -> true when the picture answered the setting.

# Which pictures a case is for: by kind, less the profiles ("-name") whose
# page does not offer the setting (the dome runs at 60 frames a second, where wide dynamic
# range is not offered).
VISIBLE, THERMAL, ALL = {"visible"}, {"thermal"}, {"visible", "thermal"}
# Held in day (colour, no infrared lamp) at low light: manual exposure at
# 1/25 s and no noise reduction.
MANUAL_LOW = {"144": 1, "16": 1, "50": 8, "2304": 0, "2308": 0}
NR_ON = {"2304": 1, "2305": 1, "2307": 100, "2308": 1, "2309": 1, "2313": 100}

rises = lambda margin: lambda a, b: b > a + margin
falls = lambda margin: lambda a, b: b < a - margin

CASES = [
    ("mean luma rises with brightness", ALL, 100, {"34": 50}, {"34": 80}, mean_luma, rises(8)),
    ("mean luma rises with exposure (manual shutter 1/100 -> 1/25)", VISIBLE, 100,
     {"16": 1, "50": 12, "66": 0}, {"50": 8}, mean_luma, rises(8)),
    ("luma spread rises with contrast", ALL, 100, {"2353": 50}, {"2353": 90}, luma_spread, rises(5)),
    ("chroma is zero at saturation 0", VISIBLE, 100, {"2337": 50}, {"2337": 0}, chroma,
     lambda a, b: a > 4 and b < 1.0),
    ("the mark swaps sides with mirror", ALL, 100, {"2384": 0}, {"2384": 1}, mark_side,
     lambda a, b: a < 0.45 and b > 0.55),
    ("high-frequency energy of the star falls with sharpness 0", ALL, 100, {"2321": 50}, {"2321": 0}, star_detail,
     lambda a, b: b < a * 0.85),
    ("high-frequency energy of the star falls out of focus", VISIBLE, 100, {"1536": 1, "1552": 500},
     {"1552": 1000}, star_detail, lambda a, b: b < a * 0.7),
    ("the dark corner rises with wide dynamic range", VISIBLE | {"-dome"}, 100, {"2368": 0}, {"2368": 1, "2369": 80},
     corner_luma, rises(6)),
    ("grey patches turn neutral under automatic white balance", VISIBLE, 100,
     {"768": 1, "770": 50, "771": 50}, {"768": 0}, grey_cast, lambda a, b: a > 10 and b < 4),
    ("a frozen frame stops: brightness does not reach it", ALL, 100, {"2512": 1, "34": 50}, {"34": 90}, mean_luma,
     lambda a, b: abs(a - b) < 0.5),
    # Low light last: a profile that switches schemes by day and night (lpr)
    # takes its switch delay to come back to day.
    ("chroma is zero at night behind the infrared lamp", VISIBLE, 3, {"144": 1, "160": 1}, {"144": 2}, chroma,
     lambda a, b: a > 4 and b < 1.0),
    ("noise in a flat patch rises with gain at low light", VISIBLE, 10, dict(MANUAL_LOW, **{"66": 0}),
     {"66": 60}, flat_noise, rises(0.8)),
    ("noise in a flat patch falls with noise reduction", VISIBLE, 10, dict(MANUAL_LOW, **{"66": 60}), NR_ON,
     flat_noise, falls(0.8)),
]

# Every profile's first channel (the thermal device's is its thermal sensor).
RUNS = [("box", 0, "visible"), ("dome", 0, "visible"), ("lpr", 0, "visible"), ("thermal", 0, "thermal")]


# Set before every case: the plate camera's capture window starts at one end
# of its travel; centred, its picture has the scene's parts where the table says.
SETUP = {"lpr": {"2436": 128, "2439": 128}}


def settings_words(settings):
    return " ".join("%s=%s" % (k, v) for k, v in settings.items())


def run_profile(sensorctl, work, profile, channel, kind):
    folder = os.path.join(work, "%s-%d" % (profile, channel))
    os.makedirs(folder, exist_ok=True)
    cases = [c for c in CASES if kind in c[1] and "-" + profile not in c[1]]
    lines = []
    for i, (_, _, light, base, change, _, _) in enumerate(cases):
        lines.append("revert")
        lines.append("watch --light %d --duration 0.6" % light)  # automatic exposure settles
        lines.append("set " + settings_words(dict(SETUP.get(profile, {}), **base)))
        lines.append("snapshot --width %d --out %s/%02d-a.jpg" % (WIDTH, folder, i))
        lines.append("set " + settings_words(change))
        lines.append("snapshot --width %d --out %s/%02d-b.jpg" % (WIDTH, folder, i))
    args = [sensorctl, "--profile", profile, "--root", os.path.join(folder, "state")]
    if channel:
        args += ["--channel", str(channel)]
    run = subprocess.run(args + ["shell"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         timeout=240)
    failures = []
    # The shell ends by saying its changes were not saved: they are not meant to be.
    said = "\n".join(line for line in run.stderr.splitlines() if "changes not saved are lost now" not in line)
    if run.returncode != 0 or said.strip():
        failures.append("%s channel %d: the shell said (status %d): %s" % (profile, channel, run.returncode,
                                                                            run.stderr.strip()[:2000]))
    for i, (name, _, light, base, change, stat, check) in enumerate(cases):
        a_path, b_path = "%s/%02d-a.jpg" % (folder, i), "%s/%02d-b.jpg" % (folder, i)
        if not (os.path.exists(a_path) and os.path.exists(b_path)):
            failures.append("%s channel %d: %s: no snapshots" % (profile, channel, name))
            continue
        a, b = Image.open(a_path).convert("RGB"), Image.open(b_path).convert("RGB")
        va, vb = stat(a), stat(b)
        ok = check(va, vb)
        print("%-8s ch%d %-4s %-70s %s: %.2f -> %.2f" % (profile, channel, "ok" if ok else "FAIL", name,
                                                        stat.__name__, va, vb))
        if not ok:
            failures.append("%s channel %d: %s: %s %.3f -> %.3f (light %d, %s then %s)" % (
                profile, channel, name, stat.__name__, va, vb, light, settings_words(base), settings_words(change)))
    return failures


def main():
    sensorctl, work = sys.argv[1], sys.argv[2]
    failures = []
    for profile, channel, kind in RUNS:
        failures += run_profile(sensorctl, work, profile, channel, kind)
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
