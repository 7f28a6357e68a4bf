// The simulated processor's pipeline, frame by frame: the lens (zoom, crop,
// mirror, rotation, focus), the sensor (exposure, gain, noise), and the
// processing (white balance, noise reduction, colour, tone, sharpening),
// then the overlay. Everything per pixel is integer arithmetic over tables
// worked out once a frame (or once a size): no pow, no division per pixel.

#include "sensorcontroller/sim/Picture.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "Font.h"
#include "FrameSettings.h"
#include "Scene.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensorpicture {

namespace {

// Shutter codes as the processor's lists number them, in seconds.
const double kShutterDenominators[] = {1,   2,   3,   4,    6,    8,    12,   15,    25,    30,    50,    60,     100,
                                       120, 150, 200, 250,  500,  1000, 2000, 4000, 5000, 10000, 20000, 100000};
const int kShutterCodes = sizeof(kShutterDenominators) / sizeof(kShutterDenominators[0]);
// 1/100 s at gain 1 and F8 is 0.8: a wall of 25 % under the full light of
// day reads 20 % of the sensor's range.
const double kExposureScale = 80.0;
const double kTargetLevel = 0.20;
const double kMinIris = 0.25, kMaxAutoIris = 8.0, kFullyOpen = 32.0;  // against F8
// The room's light: warmer than daylight, which white balance takes out.
const double kCast[3] = {1.22, 1.0, 0.74};
const double kIrPower = 0.5, kWhitePower = 0.35;  // a lamp at 100 against the full light of day
// The sensor: full well and read noise in sensor units (kUnity = white at gain 1).
const double kShotScale = 0.5, kReadNoise = 2.5;
const double kThermalNoise = 0.2 * kTempScale;
const double kHaze = 0.035;  // the veil of the air in front of the scene, against the mean level
const int kSettleFramesMax = 120;

double shutterSeconds(int code)
{
    int i = std::min(std::max(code, 0), kShutterCodes - 1);
    return 1.0 / kShutterDenominators[i];
}

double gainFactor(int value)
{
    return pow(10.0, std::min(std::max(value, 0), 100) * 0.36 / 20.0);
}

double irisFactor(const FrameSettings& s)
{
    if (2 == s.irisMode)
        return kFullyOpen;
    if (1 == s.irisMode)
        return std::min(std::max(s.irisPosition / 1024.0, kMinIris), kFullyOpen);
    return 1.0;
}

struct Exposure {
    double shutter = 0.01;
    double gain = 1;
    double iris = 1;
    double value() const { return shutter * kExposureScale * gain * iris; }
};

// The exposure the mode reaches for `wanted`: the mode's fixed parts as
// set, the free ones in the order a camera spends them (shutter up to its
// longest, then the iris, then gain).
Exposure allocate(const FrameSettings& s, double wanted)
{
    Exposure e;
    const double minShutter = shutterSeconds(kShutterCodes - 1);
    const double maxShutter = shutterSeconds(s.maxShutter);
    const double maxGain = gainFactor(s.maxGain);
    const bool autoIris = 0 == s.irisMode;
    e.iris = irisFactor(s);
    double rest = wanted / kExposureScale;
    switch (s.exposeMode) {
    case 1:  // manual
        e.shutter = shutterSeconds(s.fixShutter);
        e.gain = gainFactor(s.fixGain);
        return e;
    case 2:  // shutter priority
        e.shutter = shutterSeconds(s.fixShutter);
        break;
    case 3:  // gain priority
        e.gain = gainFactor(s.fixGain);
        e.shutter = std::min(std::max(rest / (e.gain * e.iris), minShutter), maxShutter);
        break;
    default:
        e.shutter = std::min(std::max(rest / e.iris, minShutter), maxShutter);
        break;
    }
    double left = rest / (e.shutter * e.gain);
    if (autoIris)
        e.iris = std::min(std::max(left, kMinIris), kMaxAutoIris);
    if (3 != s.exposeMode)
        e.gain = std::min(std::max(left / e.iris, 1.0), maxGain);
    return e;
}

// Lamp strengths (near, medium, far) against the full light of day.
void lampStrengths(const FrameSettings& s, double out[kLampCount])
{
    for (int k = 0; k < kLampCount; ++k) {
        double ir = 0, white = 0;
        if (s.night && s.irSwitch) {
            ir = (1 == s.irMode ? s.irManual[k] : s.irAuto[k]) / 100.0;
            if (2 == s.irMode && 0 == k)
                ir *= 0.5;  // smart: the near lamp held back so close things do not burn out
        }
        if (s.whiteSwitch && (1 == s.whiteMode || s.night))
            white = s.white[k] / 100.0;
        out[k] = ir * kIrPower + white * kWhitePower;
    }
}

int meterAreaOf(const FrameSettings& s)
{
    if (s.blc) {
        const int areas[] = {kAreaCentre, kAreaUpper, kAreaLower, kAreaLeft, kAreaRight};
        return areas[std::min(std::max(s.blcArea, 0), 4)];
    }
    const int areas[] = {kAreaCentre, kAreaFull, kAreaUpper, kAreaLower};
    return areas[std::min(std::max(s.meterArea, 0), 3)];
}

double ambientOf(const FrameSettings& s)
{
    return std::max(0, s.light) / 100.0;
}

double opticalZoom(const FrameSettings& s)
{
    const double wide = 16384, tele = 31424;
    if (s.zoomPosition <= wide)
        return 1.0;
    return pow(2.0, 4.0 * (std::min<double>(s.zoomPosition, tele) - wide) / (tele - wide));
}

double digitalZoom(const FrameSettings& s, bool thermal)
{
    if (thermal)
        return s.digitalZoom <= 0 ? 1.0 : s.digitalZoom == 1 ? 2.0 : 4.0;
    return s.digitalZoom ? 2.0 : 1.0;
}

// Where the lens is sharp: a visible lens refocuses as it zooms; the
// thermal lens is sharp at its rest position.
double focusTarget(const FrameSettings& s, bool thermal)
{
    if (thermal)
        return 0;
    double tele = std::min(std::max((s.zoomPosition - 16384) / 15040.0, 0.0), 1.0);
    return 500 + 500 * tele;
}

uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// The sensor's noise: a table of values in -127..127 with a bell-shaped
// spread, drawn once; a frame reads it from a place its number and the row
// decide, so frames differ and a frame is the same every time it is drawn.
enum : uint32_t { kNoiseSize = 1U << 20, kNoiseMask = kNoiseSize - 1 };
struct NoiseTable {
    int8_t values[kNoiseSize];
    double sigma;
};

const NoiseTable& noise()
{
    static const NoiseTable* s_pTable = [] {
        NoiseTable* t = new NoiseTable;
        double sum = 0;
        for (uint32_t i = 0; i < kNoiseSize; ++i) {
            uint32_t h = hash32(i * 0x9E3779B1U + 0x632BE5ABU);
            int v = (static_cast<int>(h & 255) + static_cast<int>((h >> 8) & 255) + static_cast<int>((h >> 16) & 255) +
                     static_cast<int>(h >> 24) - 510) / 4;
            t->values[i] = static_cast<int8_t>(std::min(std::max(v, -127), 127));
            sum += static_cast<double>(v) * v;
        }
        t->sigma = sqrt(sum / kNoiseSize);
        return t;
    }();
    return *s_pTable;
}

// A box blur of radius r over C interleaved channels, in place.
void boxBlur(std::vector<uint16_t>& buf, int w, int h, int C, int r, std::vector<uint32_t>& sums)
{
    if (r <= 0)
        return;
    const int n = 2 * r + 1;
    const uint32_t recip = (1U << 16) / static_cast<uint32_t>(n);
    std::vector<uint16_t> line(static_cast<size_t>(std::max(w, h)) * C);
    for (int y = 0; y < h; ++y) {
        uint16_t* row = &buf[static_cast<size_t>(y) * w * C];
        memcpy(line.data(), row, static_cast<size_t>(w) * C * sizeof(uint16_t));
        for (int c = 0; c < C; ++c) {
            uint32_t sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += line[static_cast<size_t>(std::min(std::max(i, 0), w - 1)) * C + c];
            for (int x = 0; x < w; ++x) {
                row[static_cast<size_t>(x) * C + c] = static_cast<uint16_t>((sum * recip) >> 16);
                int out = std::max(x - r, 0), in = std::min(x + r + 1, w - 1);
                sum += line[static_cast<size_t>(in) * C + c];
                sum -= line[static_cast<size_t>(out) * C + c];
            }
        }
    }
    // Columns: one running sum per column and channel, row by row.
    const size_t stride = static_cast<size_t>(w) * C;
    sums.assign(stride, 0);
    std::vector<uint16_t> copy(buf);
    for (int i = -r; i <= r; ++i) {
        const uint16_t* row = &copy[static_cast<size_t>(std::min(std::max(i, 0), h - 1)) * stride];
        for (size_t k = 0; k < stride; ++k)
            sums[k] += row[k];
    }
    for (int y = 0; y < h; ++y) {
        uint16_t* row = &buf[static_cast<size_t>(y) * stride];
        const uint16_t* in = &copy[static_cast<size_t>(std::min(y + r + 1, h - 1)) * stride];
        const uint16_t* out = &copy[static_cast<size_t>(std::max(y - r, 0)) * stride];
        for (size_t k = 0; k < stride; ++k) {
            row[k] = static_cast<uint16_t>((sums[k] * recip) >> 16);
            sums[k] += in[k];
            sums[k] -= out[k];
        }
    }
}

// Unsharp mask over a 3 x 3 box: out = blur + (pixel - blur) * amount / 256.
// Below 256 it softens (noise reduction, low sharpness), above it sharpens.
// One output row from the rows above, at and below it (the caller repeats
// the outermost rows at the edges; the ends of a row repeat their pixels);
// `col` holds the row's column sums, stride + 2 * C of them.
__attribute__((noinline)) void sharpenRow(const uint8_t* __restrict r0, const uint8_t* __restrict r1, const uint8_t* __restrict r2,
                uint8_t* __restrict out, size_t stride, int C, int amount, uint16_t* __restrict col)
{
    uint16_t* __restrict cs = col + C;
    for (size_t k = 0; k < stride; ++k)
        cs[k] = static_cast<uint16_t>(r0[k] + r1[k] + r2[k]);
    for (int c = 0; c < C; ++c) {
        cs[c - C] = cs[c];
        cs[stride + static_cast<size_t>(c)] = cs[stride - static_cast<size_t>(C) + static_cast<size_t>(c)];
    }
    const uint16_t* __restrict left = col;
    const uint16_t* __restrict right = col + 2 * C;
    // In unsigned 16 bits, so that a vector unit takes eight or more at a
    // time: the sum of nine is below 2^12; (d * amount) >> 8, d in -255..255,
    // is ((d + 256) * amount >> 8) - amount, and that shift is the high half
    // of (16 (d + 256)) * (16 amount), both factors within 16 bits.
    const int by = std::min(std::max(amount, 0), 4095);
    const uint16_t by16 = static_cast<uint16_t>(by * 16);
    for (size_t k = 0; k < stride; ++k) {
        const uint16_t sum = static_cast<uint16_t>(left[k] + cs[k] + right[k]);
        const uint16_t blur = static_cast<uint16_t>((static_cast<uint32_t>(sum) * 7282U) >> 16);  // / 9
        const uint16_t d = static_cast<uint16_t>((r1[k] + 256 - blur) * 16);
        const uint16_t lift = static_cast<uint16_t>((static_cast<uint32_t>(d) * by16) >> 16);
        const int16_t v = static_cast<int16_t>(blur + lift - by);
        out[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// The whole frame through sharpenRow, from `in` into `out`.
void sharpen(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int w, int h, int C, int amount,
             std::vector<uint16_t>& col)
{
    const size_t stride = static_cast<size_t>(w) * C;
    col.resize(stride + 2 * static_cast<size_t>(C));
    out.resize(stride * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        sharpenRow(&in[static_cast<size_t>(std::max(y - 1, 0)) * stride], &in[static_cast<size_t>(y) * stride],
                   &in[static_cast<size_t>(std::min(y + 1, h - 1)) * stride], &out[static_cast<size_t>(y) * stride],
                   stride, C, amount, col.data());
}

// Saturation over a row in place: each channel's distance from the pixel's
// luma times sat / 256. The luma first, once for each of a pixel's three
// bytes into `luma` (3 w of them), so that the second loop runs over
// bytes in order and a vector unit takes many at a time, in unsigned 16
// bits as sharpenRow does: with d in -255..255 and sat <= 512,
// (d * sat) >> 8 is the high half of (16 (d + 256)) * (16 sat), less sat.
void saturateRow(uint8_t* __restrict row, int w, int sat, uint16_t* __restrict luma)
{
    for (int x = 0; x < w; ++x) {
        const uint8_t* p = row + x * 3;
        const uint16_t yv = static_cast<uint16_t>((54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8);
        luma[x * 3] = luma[x * 3 + 1] = luma[x * 3 + 2] = yv;
    }
    const uint16_t by16 = static_cast<uint16_t>(std::min(std::max(sat, 0), 512) * 16);
    const int16_t by = static_cast<int16_t>(std::min(std::max(sat, 0), 512));
    const size_t n = static_cast<size_t>(w) * 3;
    for (size_t k = 0; k < n; ++k) {
        const uint16_t d = static_cast<uint16_t>((row[k] + 256 - luma[k]) * 16);
        const uint16_t lift = static_cast<uint16_t>((static_cast<uint32_t>(d) * by16) >> 16);
        const int16_t v = static_cast<int16_t>(luma[k] + lift - by);
        row[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// The tone curve's inputs; the table is worked out again only when one changes.
struct ToneKey {
    int gamma = -1, brightness = 0, contrast = 0, wdr = 0, wdrStrength = 0, hlc = 0, hlcStrength = 0;
    int defogVeil = 0;
    bool operator==(const ToneKey& o) const
    {
        return gamma == o.gamma && brightness == o.brightness && contrast == o.contrast && wdr == o.wdr &&
               wdrStrength == o.wdrStrength && hlc == o.hlc && hlcStrength == o.hlcStrength && defogVeil == o.defogVeil;
    }
};

double gammaCurve(int gamma, double x)
{
    switch (gamma) {
    case 0:
        return x;
    case 2: {  // high contrast: the standard curve bent into an S
        double y = x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1 / 2.4) - 0.055;
        return 0.4 * y + 0.6 * y * y * (3 - 2 * y);
    }
    case 3:  // low light: the shadows lifted
        return pow(x, 1 / 3.2);
    default:
        return x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1 / 2.4) - 0.055;
    }
}

// From the linear value after white balance (kUnity = white) to 8 bits.
void buildTone(const ToneKey& k, std::vector<uint8_t>& lut)
{
    lut.resize(65536);
    const double veil = k.defogVeil;
    const double white = k.wdr ? 65535.0 : static_cast<double>(kUnity);
    const double a = pow(2.0, -4.0 * k.wdrStrength / 100.0);
    const double top = 65536.0 / kUnity;
    const double knee = 1.0 - 0.5 * k.hlcStrength / 100.0;
    const double offset = (k.brightness - 50) / 50.0 * 0.25;
    const double slope = pow(2.0, (k.contrast - 50) / 40.0);
    for (int x = 0; x < 65536; ++x) {
        double v = std::max(0.0, x - veil) * white / (white - std::min(veil, white - 1));
        double t = v / kUnity;
        double lin = k.wdr ? t * (top + a) / (top * (t + a)) : std::min(t, 1.0);
        double y = gammaCurve(k.gamma, lin);
        if (k.hlc && y > knee)
            y = knee + (y - knee) * 0.2;
        y = 0.5 + (y + offset - 0.5) * slope;
        lut[static_cast<size_t>(x)] = static_cast<uint8_t>(std::min(std::max(y * 255.0 + 0.5, 0.0), 255.0));
    }
}

// Palettes of the thermal channel, by their keypoints.
struct Keypoint {
    int at;
    uint8_t r, g, b;
};

void buildPalette(int palette, uint8_t out[256][3])
{
    // clang-format off
    static const Keypoint kWhiteHot[] = {{0, 0, 0, 0}, {255, 255, 255, 255}};
    static const Keypoint kBlackHot[] = {{0, 255, 255, 255}, {255, 0, 0, 0}};
    static const Keypoint kIron[] = {{0, 0, 0, 0}, {50, 30, 0, 100}, {100, 140, 0, 150}, {150, 220, 40, 30},
                                     {200, 250, 150, 0}, {235, 255, 230, 80}, {255, 255, 255, 255}};
    static const Keypoint kRainbow[] = {{0, 0, 0, 160}, {60, 0, 160, 255}, {110, 0, 200, 60}, {160, 230, 230, 0},
                                        {210, 255, 100, 0}, {255, 255, 0, 0}};
    static const Keypoint kLava[] = {{0, 0, 0, 0}, {80, 110, 0, 0}, {150, 220, 40, 0}, {210, 255, 160, 20},
                                     {255, 255, 255, 200}};
    static const Keypoint kArctic[] = {{0, 0, 0, 40}, {90, 0, 60, 160}, {170, 60, 180, 230}, {255, 240, 255, 255}};
    // clang-format on
    struct Table {
        const Keypoint* points;
        size_t count;
    };
    const Table tables[] = {{kWhiteHot, 2}, {kBlackHot, 2}, {kIron, 7}, {kRainbow, 6}, {kLava, 5}, {kArctic, 4}};
    const Table& t = tables[std::min(std::max(palette, 0), 5)];
    for (int i = 0; i < 256; ++i) {
        size_t j = 1;
        while (j + 1 < t.count && t.points[j].at < i)
            ++j;
        const Keypoint& p = t.points[j - 1];
        const Keypoint& q = t.points[j];
        int span = std::max(1, q.at - p.at);
        int f = std::min(std::max(i - p.at, 0), span);
        out[i][0] = static_cast<uint8_t>(p.r + (q.r - p.r) * f / span);
        out[i][1] = static_cast<uint8_t>(p.g + (q.g - p.g) * f / span);
        out[i][2] = static_cast<uint8_t>(p.b + (q.b - p.b) * f / span);
    }
}

void drawText(Frame& f, const char* s, int x, int y, int scale)
{
    for (; *s; ++s, x += (kGlyphWidth + 1) * scale) {
        const uint8_t* rows = glyph(*s);
        for (int gy = 0; gy < kGlyphHeight * scale; ++gy) {
            int py = y + gy;
            if (py < 0 || py >= f.height)
                continue;
            for (int gx = 0; gx < kGlyphWidth * scale; ++gx) {
                int px = x + gx;
                if (px < 0 || px >= f.width || !(rows[gy / scale] & (0x10 >> (gx / scale))))
                    continue;
                uint8_t* p = &f.rgb[(static_cast<size_t>(py) * f.width + px) * 3];
                p[0] = p[1] = p[2] = 255;
            }
        }
    }
}

void fillRect(Frame& f, int x0, int y0, int x1, int y1, uint8_t v)
{
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(f.width, x1), y1 = std::min(f.height, y1);
    for (int y = y0; y < y1; ++y)
        if (x1 > x0)
            memset(&f.rgb[(static_cast<size_t>(y) * f.width + x0) * 3], v, static_cast<size_t>(x1 - x0) * 3);
}

// The clock and the frame counter on a black band at the bottom: the
// processor's own overlay, drawn after mirror and rotation like a real one.
void drawOverlay(Frame& f, const Clock& clock, uint64_t number)
{
    int band = std::max(kGlyphHeight + 2, f.height * 8 / 100);
    int scale = std::max(1, band * 6 / 10 / kGlyphHeight);
    fillRect(f, 0, f.height - band, f.width, f.height, 0);
    int y = f.height - band + (band - kGlyphHeight * scale) / 2;
    char text[64];
    snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", clock.year, clock.month, clock.day, clock.hour,
             clock.minute, clock.second);
    drawText(f, text, scale * 3, y, scale);
    snprintf(text, sizeof(text), "#%07llu", static_cast<unsigned long long>(number % 10000000ULL));
    int width = static_cast<int>(strlen(text)) * (kGlyphWidth + 1) * scale;
    drawText(f, text, f.width - width - scale * 3, y, scale);
}

}  // namespace

struct Picture::Impl {
    struct Slot {
        Scene scene;
        Frame last;  // the last frame drawn at this size (a frozen picture shows it)
        uint64_t used = 0;
    };
    Slot slots[2];
    uint64_t useCounter = 0;

    bool started = false;
    uint64_t lastNumber = 0;
    double logExposure = 0;
    double focus = 0;

    ToneKey toneKey;
    std::vector<uint8_t> tone;
    ToneKey agcKey;
    std::vector<uint8_t> agc;
    int paletteBuilt = -1;
    uint8_t palette[256][3];

    std::vector<uint16_t> linear;
    std::vector<uint8_t> plane;
    std::vector<uint8_t> scratch;
    std::vector<uint8_t> toneVeil;
    std::vector<uint16_t> columns;
    std::vector<uint16_t> lumaRow;
    std::vector<uint32_t> sums;
    std::vector<uint32_t> mapA, mapB;
    std::vector<uint32_t> lampA[kLampCount], lampB[kLampCount];
    std::vector<uint16_t> noiseAmp;

    Slot& slotFor(int w, int h, bool thermal)
    {
        ++useCounter;
        for (Slot& s : slots) {
            if (s.scene.width == w && s.scene.height == h) {
                s.used = useCounter;
                return s;
            }
        }
        Slot& victim = slots[0].used <= slots[1].used ? slots[0] : slots[1];
        drawScene(victim.scene, w, h, thermal);
        victim.last = Frame();
        victim.used = useCounter;
        return victim;
    }

    double wantedExposure(const FrameSettings& s, const Scene& scene, const double lamps[kLampCount]) const
    {
        int area = meterAreaOf(s);
        double level = ambientOf(s) * scene.meanY[area];
        for (int k = 0; k < kLampCount; ++k)
            level += lamps[k] * scene.lampY[area][k];
        double target = kTargetLevel;
        if (s.blc)
            target *= pow(2.0, s.blcStrength / 40.0);  // the subject before the light, not the light
        return target / std::max(level, 1e-4);
    }

    // The automatic exposure and focus, stepped to frame `number`.
    void advance(const FrameSettings& s, const Scene& scene, bool thermal, uint64_t number)
    {
        double lamps[kLampCount];
        lampStrengths(s, lamps);
        double goal = log2(allocate(s, wantedExposure(s, scene, lamps)).value());
        double target = focusTarget(s, thermal);
        if (!started || number < lastNumber) {
            started = true;
            logExposure = goal;
            focus = 1 == s.focusMode ? s.focusPosition : target;
            lastNumber = number;
            return;
        }
        uint64_t steps = std::min<uint64_t>(number - lastNumber, kSettleFramesMax);
        lastNumber = number;
        const double aeRate = 0 == s.irisMode ? 0.15 + 0.05 * std::min(std::max(s.irisSpeed, 1), 10) : 0.4;
        const double afRate = 0.15 + 0.1 * std::min(std::max(s.focusSensitivity, 1), 5);
        for (uint64_t i = 0; i < steps; ++i) {
            logExposure += (goal - logExposure) * aeRate;
            if (fabs(goal - logExposure) < 0.01 || 1 == s.exposeMode)
                logExposure = goal;
            if (1 == s.focusMode) {
                focus = s.focusPosition;
            } else {
                focus += (target - focus) * afRate;
                if (fabs(target - focus) < 2)
                    focus = target;
            }
        }
        if (1 == s.focusMode)
            focus = s.focusPosition;
    }

    // The lens: which scene pixel every output pixel sees, and the lamps'
    // light there.
    void buildGeometry(const FrameSettings& s, const Scene& scene, bool thermal, const double lamps[kLampCount],
                       double exposure)
    {
        const int w = scene.width, h = scene.height;
        const bool rotate = 0 != s.corridor;
        double zoom = opticalZoom(s) * digitalZoom(s, thermal);
        if (s.stabiliser)
            zoom *= 1.05 + 0.05 * std::min(std::max(s.stabiliserStrength, 0), 100) / 100.0;
        double winW = rotate ? static_cast<double>(h) * h / w / zoom : w / zoom;
        double winH = h / zoom;
        // An offset step moves the window by 1/2048 of the frame.
        double cx = w / 2.0 + (s.offsetX - (s.offsetXMin + s.offsetXMax) / 2.0) * w / 2048.0;
        double cy = h / 2.0 + (s.offsetY - (s.offsetYMin + s.offsetYMax) / 2.0) * h / 2048.0;
        mapA.resize(static_cast<size_t>(w));
        mapB.resize(static_cast<size_t>(h));
        for (int k = 0; k < kLampCount; ++k) {
            lampA[k].resize(static_cast<size_t>(w));
            lampB[k].resize(static_cast<size_t>(h));
        }
        auto clampX = [&](double v) { return static_cast<uint32_t>(std::min(std::max(v, 0.0), w - 1.0)); };
        auto clampY = [&](double v) { return static_cast<uint32_t>(std::min(std::max(v, 0.0), h - 1.0)); };
        const bool mirrorX = 1 == s.mirror || 3 == s.mirror, flipY = 2 == s.mirror || 3 == s.mirror;
        for (int i = 0; i < w; ++i) {
            int o = mirrorX ? w - 1 - i : i;
            uint32_t sx = 0, sy = 0;
            if (rotate)
                sy = clampY(cy + winH / 2 - (o + 0.5) * winH / w);
            else
                sx = clampX(cx - winW / 2 + (o + 0.5) * winW / w);
            mapA[static_cast<size_t>(i)] = rotate ? sy * static_cast<uint32_t>(w) : sx;
            for (int k = 0; k < kLampCount; ++k)
                lampA[k][static_cast<size_t>(i)] = rotate ? scene.lampRow[k][sy] : scene.lampCol[k][sx];
        }
        for (int j = 0; j < h; ++j) {
            int o = flipY ? h - 1 - j : j;
            uint32_t sx = 0, sy = 0;
            if (rotate)
                sx = clampX(cx - winW / 2 + (o + 0.5) * winW / h);
            else
                sy = clampY(cy - winH / 2 + (o + 0.5) * winH / h);
            mapB[static_cast<size_t>(j)] = rotate ? sx : sy * static_cast<uint32_t>(w);
            for (int k = 0; k < kLampCount; ++k) {
                double weight = (rotate ? scene.lampCol[k][sx] : scene.lampRow[k][sy]) / 255.0;
                double q = std::min(lamps[k] * exposure * weight * kUnity, 1048576.0);
                lampB[k][static_cast<size_t>(j)] = static_cast<uint32_t>(q);
            }
        }
    }

    void renderVisible(const FrameSettings& s, const Scene& scene, Frame& out, uint64_t number, int channel)
    {
        const int w = scene.width, h = scene.height;
        const size_t n = static_cast<size_t>(w) * h;
        double lamps[kLampCount];
        lampStrengths(s, lamps);
        const Exposure e = allocate(s, pow(2.0, logExposure));
        const double exposure = e.value();
        const double ambient = ambientOf(s);
        buildGeometry(s, scene, false, lamps, exposure);

        // Noise grows with gain and the signal; temporal noise reduction averages it down.
        const double nr3 = s.nr3d ? 1.0 / (1.0 + (0 == s.nr3dMode ? s.nr3dAuto : s.nr3dManual) / 25.0) : 1.0;
        noiseAmp.resize(4096);
        for (int i = 0; i < 4096; ++i) {
            double v = i * 16.0 + 8;
            double sigma = sqrt(e.gain * v * kShotScale + e.gain * e.gain * kReadNoise * kReadNoise) * nr3;
            noiseAmp[static_cast<size_t>(i)] =
                static_cast<uint16_t>(std::min(sigma * 128.0 / noise().sigma, 65535.0));
        }

        // White balance: automatic takes out the light's cast (lamps are white).
        double illum[3];
        for (int c = 0; c < 3; ++c)
            illum[c] = ambient * kCast[c] * scene.meanY[kAreaCentre];
        double lampLight = 0;
        for (int k = 0; k < kLampCount; ++k)
            lampLight += lamps[k] * scene.lampY[kAreaCentre][k];
        double gainR = 1, gainB = 1;
        switch (s.wbMode) {
        case 0:
            gainR = (illum[1] + lampLight) / std::max(illum[0] + lampLight, 1e-9);
            gainB = (illum[1] + lampLight) / std::max(illum[2] + lampLight, 1e-9);
            break;
        case 1:
            gainR = pow(2.0, (s.redGain - 50) / 50.0);
            gainB = pow(2.0, (s.blueGain - 50) / 50.0);
            break;
        case 2: gainR = 1 / 1.35, gainB = 1 / 0.62; break;  // indoor: tungsten
        case 3: gainR = 1 / 1.02, gainB = 1 / 0.97; break;  // outdoor: daylight
        case 4: gainR = 1 / 1.6, gainB = 1 / 0.45; break;   // sodium lamp
        case 5: gainR = 1 / 1.1, gainB = 1 / 0.85; break;   // fluorescent lamp
        default: break;
        }
        const uint32_t wb[3] = {static_cast<uint32_t>(std::min(gainR, 8.0) * 256), 256,
                                static_cast<uint32_t>(std::min(gainB, 8.0) * 256)};

        // The sensor: reflectance x light x exposure, clipped to 16 bits, with
        // white balance's gains taken into the light (a channel's gain is
        // one multiplication wherever it is done).
        uint32_t ambQ[3];
        for (int c = 0; c < 3; ++c)
            ambQ[c] = static_cast<uint32_t>(std::min(ambient * kCast[c] * exposure * kUnity * wb[c] / 256.0, 262143.0));
        const uint16_t* src = scene.pixels.data();
        const uint32_t clip = 0 != s.wdrMode ? 65535U : static_cast<uint32_t>(kUnity - 1);
        const uint32_t* const mapAp = mapA.data();
        const uint32_t* const mapBp = mapB.data();
        const uint32_t* const lampAp[3] = {lampA[0].data(), lampA[1].data(), lampA[2].data()};
        const uint32_t* const lampBp[3] = {lampB[0].data(), lampB[1].data(), lampB[2].data()};
        // A row's source: the sensor's three values at each of its pixels.
        // `withRow` hands `use` the source that fits the row (the lamps lit
        // or not), so that each is a loop of its own.
        auto withRow = [=](int y, auto&& use) {
            const uint32_t q0 = ambQ[0], q1 = ambQ[1], q2 = ambQ[2], clip_ = clip;
            const uint32_t wb0 = wb[0], wb2 = wb[2];
            const uint16_t* __restrict const scene_ = src;
            const uint32_t b = mapBp[y];
            const uint32_t l0 = lampBp[0][y], l1 = lampBp[1][y], l2 = lampBp[2][y];
            const uint32_t* __restrict const a0 = lampAp[0];
            const uint32_t* __restrict const a1 = lampAp[1];
            const uint32_t* __restrict const a2 = lampAp[2];
            const uint32_t* __restrict const ma = mapAp;
            auto put = [clip_](uint64_t v) { return static_cast<int>(v < clip_ ? v : clip_); };
            if (0 == (l0 | l1 | l2)) {  // no lamp lit: the light is the same everywhere
                use([=](int x, int v[3]) {
                    const uint16_t* p = scene_ + (static_cast<size_t>(ma[x]) + b) * 3;
                    v[0] = put((static_cast<uint64_t>(p[0]) * q0) >> 12);
                    v[1] = put((static_cast<uint64_t>(p[1]) * q1) >> 12);
                    v[2] = put((static_cast<uint64_t>(p[2]) * q2) >> 12);
                });
                return;
            }
            use([=](int x, int v[3]) {
                const uint16_t* p = scene_ + (static_cast<size_t>(ma[x]) + b) * 3;
                uint32_t lamp = (l0 * a0[x] + l1 * a1[x] + l2 * a2[x]) >> 8;
                v[0] = put((static_cast<uint64_t>(p[0]) * std::min<uint32_t>(q0 + ((lamp * wb0) >> 8), 262143U)) >> 12);
                v[1] = put((static_cast<uint64_t>(p[1]) * std::min<uint32_t>(q1 + lamp, 262143U)) >> 12);
                v[2] = put((static_cast<uint64_t>(p[2]) * std::min<uint32_t>(q2 + ((lamp * wb2) >> 8), 262143U)) >> 12);
            });
        };
        auto sampleRow = [=](int y, uint16_t* dst) {
            withRow(y, [=](auto pixel) {
                for (int x = 0; x < w; ++x) {
                    int v[3];
                    pixel(x, v);
                    dst[x * 3] = static_cast<uint16_t>(v[0]);
                    dst[x * 3 + 1] = static_cast<uint16_t>(v[1]);
                    dst[x * 3 + 2] = static_cast<uint16_t>(v[2]);
                }
            });
        };

        // Tone: gamma, wide dynamic range, highlights, the veil of haze and defog.
        double level = ambient * scene.meanY[kAreaFull] * exposure * kUnity;
        ToneKey key;
        key.gamma = std::min(std::max(s.gamma, 0), 3);
        key.brightness = s.brightness;
        key.contrast = s.contrast;
        key.wdr = 0 != s.wdrMode;
        key.wdrStrength = 2 == s.wdrMode ? 50 : s.wdrStrength;
        key.hlc = s.hlc;
        key.hlcStrength = s.hlcStrength;
        const int veil = static_cast<int>(std::min(kHaze * level, 4000.0)) & ~7;
        key.defogVeil = s.defog ? veil * std::min(std::max(s.defogStrength, 0), 100) / 100 : 0;
        if (!(key == toneKey) || tone.empty()) {
            buildTone(key, tone);
            toneKey = key;
        }
        const int white = key.wdr ? 65535 : kUnity - 1;
        const int sat = std::min(std::max(s.saturation, 0), 100) * 512 / 100;  // 50: as the sensor sees it
        const bool mono = 0 != s.night;
        const uint32_t seed = hash32(static_cast<uint32_t>(number) * 0x9E3779B1U ^ static_cast<uint32_t>(channel + 1));
        // The veil and the tone in one table over the signal with its noise:
        // the clipped signal (0..white) moves by at most `reach` either way
        // (|noise| <= 127, amp / 128 each), so the table spans that much more
        // on both sides, its ends the clipped ones, and a pixel needs no
        // clamp. The veil moves with the exposure: the table is made a frame.
        int reach = 1;
        for (int i = 0; i <= white >> 4; ++i)
            reach = std::max(reach, noiseAmp[static_cast<size_t>(i)] + 1);
        toneVeil.resize(static_cast<size_t>(white) + 1 + 2 * static_cast<size_t>(reach));
        for (int v = -reach; v <= white + reach; ++v)
            toneVeil[static_cast<size_t>(v + reach)] =
                tone[static_cast<size_t>(std::min(std::min(std::max(v, 0), white) + veil, 65535))];
        const uint8_t* toneLut = tone.data();
        const uint8_t* toneVeilLut = toneVeil.data() + reach;  // index -reach .. white + reach
        const uint16_t* amp = noiseAmp.data();
        const int8_t* noiseTable = noise().values;
        lumaRow.resize(static_cast<size_t>(w) * 3);
        uint16_t* const luma = lumaRow.data();

        // The processing of one row: noise, white balance, tone, colour.
        auto processRow = [=](int y, auto pixel, uint8_t* __restrict o) {
            // Everything in locals: the byte stores below may alias anything
            // else, and would make the compiler read a captured value again
            // for every pixel.
            const uint32_t offset = hash32(static_cast<uint32_t>(y) * 0x85EBCA6BU ^ seed);
            const int w_ = w, white_ = white, veil_ = veil, sat_ = sat;
            const uint8_t* __restrict const lut = toneLut;
            const uint8_t* __restrict const tv = toneVeilLut;
            const uint16_t* __restrict const amps = amp;
            const int8_t* __restrict const table = noiseTable;
            if (mono) {
                for (int x = 0; x < w_; ++x) {
                    int p[3];
                    pixel(x, p);
                    int yv = (54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8;
                    int n0 = table[(offset + static_cast<uint32_t>(x)) & kNoiseMask];
                    int v = yv + ((n0 * amps[yv >> 4]) >> 7) + veil_;
                    o[x * 3] = o[x * 3 + 1] = o[x * 3 + 2] = lut[std::min(std::max(v, 0), white_)];
                }
                return;
            }
            auto tonePixel = [=](int x, int t[3]) {
                int p[3];
                pixel(x, p);
                const uint32_t at = (offset + static_cast<uint32_t>(x) * 3) & (kNoiseMask - 3);
                const int a = amps[p[1] >> 4];  // the noise's size follows the green, the most of the signal
                for (int c = 0; c < 3; ++c) {
                    int v = p[c] + ((table[at + static_cast<uint32_t>(c)] * a) >> 7);
                    t[c] = tv[v];
                }
            };
            for (int x = 0; x < w_; ++x) {
                int t[3];
                tonePixel(x, t);
                o[x * 3] = static_cast<uint8_t>(t[0]);
                o[x * 3 + 1] = static_cast<uint8_t>(t[1]);
                o[x * 3 + 2] = static_cast<uint8_t>(t[2]);
            }
            if (256 != sat_)  // saturation 50 leaves the colours as the sensor sees them
                saturateRow(o, w_, sat_, luma);
        };

        // Sharpness and spatial noise reduction.
        double sharpness = 0.3 + 1.4 * std::min(std::max(s.sharpness, 0), 100) / 100.0;
        if (s.nr2d)
            sharpness *= 1.0 - 0.7 * std::min(std::max(0 == s.nr2dMode ? s.nr2dAuto : s.nr2dManual, 0), 100) / 100.0;
        const int amount = static_cast<int>(sharpness * 256 + 0.5);
        const bool sharpening = 256 != amount && w >= 3 && h >= 3;

        // The lens out of focus needs the whole frame; in focus, one row at a time.
        int radius = static_cast<int>(fabs(focus - focusTarget(s, false)) * w / (1920.0 * 25.0));
        radius = std::min(radius, w / 24);
        const size_t stride = static_cast<size_t>(w) * 3;
        if (radius > 0) {
            linear.resize(n * 3);
            for (int y = 0; y < h; ++y)
                sampleRow(y, &linear[static_cast<size_t>(y) * stride]);
            boxBlur(linear, w, h, 3, radius, sums);
        }
        auto produce = [&](int y, uint8_t* dst) {
            if (radius > 0) {
                const uint16_t* __restrict lin = &linear[static_cast<size_t>(y) * stride];
                processRow(y, [lin](int x, int v[3]) {
                    v[0] = lin[x * 3];
                    v[1] = lin[x * 3 + 1];
                    v[2] = lin[x * 3 + 2];
                }, dst);
            } else {
                withRow(y, [&](auto pixel) { processRow(y, pixel, dst); });
            }
        };
        out.rgb.resize(n * 3);
        if (!sharpening) {
            for (int y = 0; y < h; ++y)
                produce(y, &out.rgb[static_cast<size_t>(y) * stride]);
        } else {
            // Rows go through the pipeline into a ring of three, and the
            // sharpened row straight into the frame: the frame is written once.
            plane.resize(stride * 3);
            columns.resize(stride + 6);
            uint8_t* ring[3] = {&plane[0], &plane[stride], &plane[2 * stride]};
            produce(0, ring[0]);
            for (int y = 0; y < h; ++y) {
                if (y + 1 < h)
                    produce(y + 1, ring[(y + 1) % 3]);
                sharpenRow(ring[std::max(y - 1, 0) % 3], ring[y % 3], ring[std::min(y + 1, h - 1) % 3],
                           &out.rgb[static_cast<size_t>(y) * stride], stride, 3, amount, columns.data());
            }
        }
        out.width = w;
        out.height = h;
    }

    void renderThermal(const FrameSettings& s, const Scene& scene, Frame& out, uint64_t number, int channel)
    {
        const int w = scene.width, h = scene.height;
        const size_t n = static_cast<size_t>(w) * h;
        const double none[kLampCount] = {0, 0, 0};
        buildGeometry(s, scene, true, none, 0);
        linear.resize(n);
        const uint16_t* src = scene.pixels.data();
        for (int y = 0; y < h; ++y) {
            const uint32_t b = mapB[static_cast<size_t>(y)];
            uint16_t* dst = &linear[static_cast<size_t>(y) * w];
            for (int x = 0; x < w; ++x)
                dst[x] = src[mapA[static_cast<size_t>(x)] + b];
        }
        int radius = static_cast<int>(fabs(focus - focusTarget(s, true)) * w / (1920.0 * 25.0));
        boxBlur(linear, w, h, 1, std::min(radius, w / 24), sums);

        // Automatic gain control over the scene's span; image adjustment
        // moves its level, image regulation its span.
        ToneKey key;
        key.gamma = std::min(std::max(s.gamma, 0), 3);
        key.brightness = s.brightness;
        key.contrast = s.contrast;
        key.wdr = s.imageAdjust;
        key.wdrStrength = s.imageRegulate;
        const double lo = scene.tempMin, hi = scene.tempMax;
        const double span = (hi - lo) * pow(2.0, (50 - s.imageRegulate) / 50.0);
        const double mid = (lo + hi) / 2 - (s.imageAdjust - 50) / 50.0 * (hi - lo) / 2;
        if (!(key == agcKey) || agc.empty()) {
            agc.resize(65536);
            const double offset = (s.brightness - 50) / 50.0 * 0.25;
            const double slope = pow(2.0, (s.contrast - 50) / 40.0);
            for (int t = 0; t < 65536; ++t) {
                double y = std::min(std::max((t - (mid - span / 2)) / std::max(span, 1.0), 0.0), 1.0);
                y = 1 == key.gamma ? pow(y, 1 / 1.5) : y;
                y = 0.5 + (y + offset - 0.5) * slope;
                agc[static_cast<size_t>(t)] = static_cast<uint8_t>(std::min(std::max(y * 255 + 0.5, 0.0), 255.0));
            }
            agcKey = key;
        }
        const int amp = static_cast<int>(kThermalNoise * 128 / noise().sigma);
        const uint32_t seed = hash32(static_cast<uint32_t>(number) * 0x9E3779B1U ^ static_cast<uint32_t>(channel + 1));
        const int8_t* noiseTable = noise().values;
        plane.resize(n);
        for (int y = 0; y < h; ++y) {
            const uint32_t offset = hash32(static_cast<uint32_t>(y) * 0x85EBCA6BU ^ seed);
            const uint16_t* in = &linear[static_cast<size_t>(y) * w];
            uint8_t* o = &plane[static_cast<size_t>(y) * w];
            for (int x = 0; x < w; ++x) {
                int v = in[x] + ((noiseTable[(offset + static_cast<uint32_t>(x)) & kNoiseMask] * amp) >> 7);
                o[x] = agc[static_cast<size_t>(std::min(std::max(v, 0), 65535))];
            }
        }
        double amount = 0.3 + 1.4 * std::min(std::max(s.sharpness, 0), 100) / 100.0;
        if (s.detail)
            amount *= s.detailType ? 2.0 : 1.4;
        if (s.nr2d)
            amount *= 1.0 - 0.7 * std::min(std::max(0 == s.nr2dMode ? s.nr2dAuto : s.nr2dManual, 0), 100) / 100.0;
        const int sharpenBy = static_cast<int>(amount * 256 + 0.5);
        if (256 != sharpenBy && w >= 3 && h >= 3) {
            sharpen(plane, scratch, w, h, 1, sharpenBy, columns);
            plane.swap(scratch);
        }

        if (paletteBuilt != s.palette) {
            buildPalette(s.palette, palette);
            paletteBuilt = s.palette;
        }
        out.width = w;
        out.height = h;
        out.rgb.resize(n * 3);
        for (size_t i = 0; i < n; ++i)
            memcpy(&out.rgb[i * 3], palette[plane[i]], 3);

        if (s.temperatureStrip) {
            // The palette's scale, hot at the top, with its two temperatures.
            int x0 = w * 93 / 100, x1 = w * 96 / 100, y0 = h * 12 / 100, y1 = h * 80 / 100;
            for (int y = y0; y < y1; ++y) {
                int index = 255 - (y - y0) * 255 / std::max(1, y1 - y0 - 1);
                for (int x = x0; x < x1; ++x)
                    memcpy(&out.rgb[(static_cast<size_t>(y) * w + x) * 3], palette[index], 3);
            }
            int scale = std::max(1, h / 160);
            char text[16];
            snprintf(text, sizeof(text), "%dC", static_cast<int>((mid + span / 2) / kTempScale) - kTempOffset);
            drawText(out, text, x0 - scale * 12, y0 - scale * 9, scale);
            snprintf(text, sizeof(text), "%dC", static_cast<int>((mid - span / 2) / kTempScale) - kTempOffset);
            drawText(out, text, x0 - scale * 12, y1 + scale * 2, scale);
        }
    }
};

Picture::Picture(int processorChannel, const Format& format)
    : m_channel(processorChannel), m_format(format), m_impl(new Impl)
{
}

Picture::~Picture() = default;

bool Picture::render(uint64_t number, int width, const Clock& clock, Frame& out)
{
    sensordll_sim::ProcessorState state;
    if (!sensordll_sim::copyState(m_channel, state))
        return false;
    renderState(state, number, width, clock, out);
    return true;
}

void Picture::renderState(const sensordll_sim::ProcessorState& state, uint64_t number, int width, const Clock& clock,
                          Frame& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Impl& d = *m_impl;
    const FrameSettings s = settingsFromState(state);
    int w = 0, h = 0;
    renderSize(m_format, width, w, h);
    Impl::Slot& slot = d.slotFor(w, h, m_format.thermal);
    d.advance(s, slot.scene, m_format.thermal, number);
    if (s.freeze && !slot.last.rgb.empty()) {
        out = slot.last;
        return;
    }
    if (m_format.thermal)
        d.renderThermal(s, slot.scene, out, number, m_channel);
    else
        d.renderVisible(s, slot.scene, out, number, m_channel);
    out.number = number;
    drawOverlay(out, clock, number);
    slot.last = out;
}

}  // namespace sensorpicture
