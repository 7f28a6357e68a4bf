// The scene: a wall with a colour chart, a grey step wedge, a resolution
// star, a window onto the bright day, a dark corner and an asymmetric mark,
// all drawn by code. The chart's patches carry the published sRGB values of
// the standard 24-patch chart; everything else is the picture's own.

#include "Scene.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "Font.h"
#include "sensorcontroller/sim/Picture.h"

namespace sensorpicture {

namespace {

// clang-format off
const uint8_t kChartSrgb[24][3] = {
    {115, 82, 68},  {194, 150, 130}, {98, 122, 157}, {87, 108, 67},  {133, 128, 177}, {103, 189, 170},
    {214, 126, 44}, {80, 91, 166},   {193, 90, 99},  {94, 60, 108},  {157, 188, 64},  {224, 163, 46},
    {56, 61, 150},  {70, 148, 73},   {175, 54, 60},  {231, 199, 31}, {187, 86, 149},  {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85}, {52, 52, 52},
};
// clang-format on

const double kChart[4] = {0.04, 0.36, 0.50, 0.78};  // x0 y0 x1 y1 of the 6 x 4 patches
const double kWedge[4] = {0.04, 0.81, 0.96, 0.90};  // 11 steps
const int kWedgeSteps = 11;
const double kStar[3] = {0.74, 0.575, 0.19};  // centre x (of the width), centre y and radius (of the height)
const double kWindow[4] = {0.62, 0.05, 0.95, 0.30};
const double kCorner[4] = {0.00, 0.00, 0.16, 0.26};
const double kMark[4] = {0.22, 0.05, 0.44, 0.30};
const double kOverlay[4] = {0.00, 0.92, 1.00, 1.00};
const int kStarSpokes = 36;  // black and white pairs

const double kWall = 0.22;        // the wall's reflectance
const double kSky = 8.0;          // the day outside, against the room it lights
const double kCornerDark = 0.012;
const double kCornerObject = 0.045;  // a box in the dark corner, for the shadow settings to find

double srgbToLinear(uint8_t v)
{
    double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::vector<Region> sceneLayout(int width, int height)
{
    std::vector<Region> out;
    const double cw = (kChart[2] - kChart[0]) / 6, ch = (kChart[3] - kChart[1]) / 4;
    for (int i = 0; i < 24; ++i) {
        double x0 = kChart[0] + (i % 6) * cw, y0 = kChart[1] + (i / 6) * ch;
        // A black gap between patches, as on the printed chart.
        out.push_back({"chart." + std::to_string(i + 1), x0 + cw * 0.08, y0 + ch * 0.08, x0 + cw * 0.92,
                       y0 + ch * 0.92});
    }
    const double ww = (kWedge[2] - kWedge[0]) / kWedgeSteps;
    for (int i = 0; i < kWedgeSteps; ++i)
        out.push_back({"wedge." + std::to_string(i + 1), kWedge[0] + i * ww, kWedge[1], kWedge[0] + (i + 1) * ww,
                       kWedge[3]});
    // The star is round in pixels: its half side in fractions of each side.
    double half = kStar[2] * 0.7071;
    double halfX = half * height / std::max(1, width);
    out.push_back({"star", kStar[0] - halfX, kStar[1] - half, kStar[0] + halfX, kStar[1] + half});
    out.push_back({"window", kWindow[0], kWindow[1], kWindow[2], kWindow[3]});
    out.push_back({"corner", kCorner[0], kCorner[1], kCorner[2], kCorner[3]});
    out.push_back({"mark", kMark[0], kMark[1], kMark[2], kMark[3]});
    out.push_back({"overlay", kOverlay[0], kOverlay[1], kOverlay[2], kOverlay[3]});
    return out;
}

namespace {

struct Canvas {
    Scene& scene;
    int channels;

    void fill(int x0, int y0, int x1, int y1, const uint16_t* value)
    {
        x0 = std::max(0, x0), y0 = std::max(0, y0);
        x1 = std::min(scene.width, x1), y1 = std::min(scene.height, y1);
        for (int y = y0; y < y1; ++y) {
            uint16_t* p = &scene.pixels[(static_cast<size_t>(y) * scene.width + x0) * channels];
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < channels; ++c)
                    *p++ = value[c];
        }
    }
    void fillFraction(const double* r, const uint16_t* value)
    {
        fill(static_cast<int>(r[0] * scene.width), static_cast<int>(r[1] * scene.height),
             static_cast<int>(r[2] * scene.width), static_cast<int>(r[3] * scene.height), value);
    }
    void text(const char* s, int x, int y, int scale, const uint16_t* value)
    {
        for (; *s; ++s, x += (kGlyphWidth + 1) * scale) {
            const uint8_t* rows = glyph(*s);
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                for (int gx = 0; gx < kGlyphWidth; ++gx)
                    if (rows[gy] & (0x10 >> gx))
                        fill(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, value);
        }
    }
};

// Visible values: linear reflectance, or the thermal field's temperature.
struct Paint {
    bool thermal;
    uint16_t v[3];
    static Paint grey(bool thermal, double reflectance, double temperature)
    {
        Paint p{thermal, {0, 0, 0}};
        if (thermal) {
            p.v[0] = static_cast<uint16_t>((temperature + kTempOffset) * kTempScale);
        } else {
            double r = std::min(reflectance * kUnity, 65535.0);
            p.v[0] = p.v[1] = p.v[2] = static_cast<uint16_t>(r);
        }
        return p;
    }
    static Paint rgb(bool thermal, double r, double g, double b, double temperature)
    {
        Paint p = grey(thermal, 0, temperature);
        if (!thermal) {
            p.v[0] = static_cast<uint16_t>(std::min(r * kUnity, 65535.0));
            p.v[1] = static_cast<uint16_t>(std::min(g * kUnity, 65535.0));
            p.v[2] = static_cast<uint16_t>(std::min(b * kUnity, 65535.0));
        }
        return p;
    }
};

uint8_t gaussWeight(double d, double sigma)
{
    return static_cast<uint8_t>(255.0 * exp(-0.5 * d * d / (sigma * sigma)) + 0.5);
}

}  // namespace

void renderSize(const Format& format, int requestedWidth, int& width, int& height)
{
    int w = requestedWidth > 0 ? requestedWidth : format.width;
    w = std::max(2, w & ~1);
    long h = static_cast<long>(format.height) * w / std::max(1, format.width);
    height = std::max(2, static_cast<int>(h) & ~1);
    width = w;
}

void drawScene(Scene& scene, int width, int height, bool thermal)
{
    scene.width = width;
    scene.height = height;
    scene.thermal = thermal;
    const int channels = thermal ? 1 : 3;
    scene.pixels.assign(static_cast<size_t>(width) * height * channels, 0);
    Canvas canvas{scene, channels};

    // The wall: a little lighter toward the floor, and warmer.
    for (int y = 0; y < height; ++y) {
        double v = (y + 0.5) / height;
        Paint wall = Paint::grey(thermal, kWall * (0.85 + 0.3 * v), 18.0 + 4.0 * v);
        canvas.fill(0, y, width, y + 1, wall.v);
    }

    // The chart on its black card.
    Paint card = Paint::grey(thermal, 0.03, 21.0);
    canvas.fillFraction(kChart, card.v);
    const std::vector<Region> layout = sceneLayout(width, height);
    for (int i = 0; i < 24; ++i) {
        const Region& r = layout[static_cast<size_t>(i)];
        const uint8_t* s = kChartSrgb[i];
        Paint patch = Paint::rgb(thermal, srgbToLinear(s[0]), srgbToLinear(s[1]), srgbToLinear(s[2]),
                                 15.0 + 30.0 * i / 23.0);
        double rect[4] = {r.x0, r.y0, r.x1, r.y1};
        canvas.fillFraction(rect, patch.v);
    }

    // The wedge: equal steps of lightness from near black to near white.
    for (int i = 0; i < kWedgeSteps; ++i) {
        const Region& r = layout[static_cast<size_t>(24 + i)];
        double lightness = 5.0 + 90.0 * i / (kWedgeSteps - 1);  // L*
        double f = (lightness + 16.0) / 116.0;
        double y = lightness > 8.0 ? f * f * f : lightness / 903.3;
        Paint step = Paint::grey(thermal, y, 10.0 + 50.0 * i / (kWedgeSteps - 1));
        double rect[4] = {r.x0, r.y0, r.x1, r.y1};
        canvas.fillFraction(rect, step.v);
    }

    // The window: the bright day outside behind a dark cross of glazing bars.
    Paint sky = Paint::rgb(thermal, kSky * 0.85, kSky * 0.95, kSky * 1.1, 2.0);
    canvas.fillFraction(kWindow, sky.v);
    Paint bar = Paint::grey(thermal, 0.06, 16.0);
    double cx = (kWindow[0] + kWindow[2]) / 2, cy = (kWindow[1] + kWindow[3]) / 2;
    double vertical[4] = {cx - 0.006, kWindow[1], cx + 0.006, kWindow[3]};
    double horizontal[4] = {kWindow[0], cy - 0.01, kWindow[2], cy + 0.01};
    canvas.fillFraction(vertical, bar.v);
    canvas.fillFraction(horizontal, bar.v);

    // The dark corner, with a box in it that only lifted shadows show.
    Paint dark = Paint::grey(thermal, kCornerDark, 10.0);
    canvas.fillFraction(kCorner, dark.v);
    Paint box = Paint::grey(thermal, kCornerObject, 14.0);
    double boxRect[4] = {0.04, 0.07, 0.11, 0.18};
    canvas.fillFraction(boxRect, box.v);

    // The mark: an F and a word, neither of which reads the same mirrored,
    // flipped or turned.
    Paint red = Paint::rgb(thermal, 0.58, 0.012, 0.012, 50.0);
    int mx = static_cast<int>(kMark[0] * width), my = static_cast<int>(kMark[1] * height);
    int mw = static_cast<int>((kMark[2] - kMark[0]) * width), mh = static_cast<int>((kMark[3] - kMark[1]) * height);
    int stroke = std::max(2, mh / 10);
    canvas.fill(mx, my, mx + stroke, my + mh * 2 / 3, red.v);                           // stem
    canvas.fill(mx, my, mx + mw / 2, my + stroke, red.v);                               // top arm
    canvas.fill(mx, my + mh / 3 - stroke / 2, mx + mw / 3, my + mh / 3 + stroke / 2, red.v);  // middle arm
    int scale = std::max(1, mh / 4 / kGlyphHeight);
    canvas.text("SIM", mx + mw / 2 + stroke, my + mh / 3, scale, red.v);
    canvas.text("CAM", mx, my + mh - kGlyphHeight * scale, scale, red.v);

    // The resolution star: spokes of black and white meeting at its centre.
    double sx = kStar[0] * width, sy = kStar[1] * height, radius = kStar[2] * height;
    Paint black = Paint::grey(thermal, 0.04, 18.0), white = Paint::grey(thermal, 0.85, 38.0);
    for (int y = std::max(0, static_cast<int>(sy - radius)); y < std::min(height, static_cast<int>(sy + radius) + 1);
         ++y) {
        for (int x = std::max(0, static_cast<int>(sx - radius)); x < std::min(width, static_cast<int>(sx + radius) + 1);
             ++x) {
            double dx = x + 0.5 - sx, dy = y + 0.5 - sy;
            if (dx * dx + dy * dy > radius * radius)
                continue;
            double a = atan2(dy, dx) / (2 * M_PI) + 0.5;
            int spoke = static_cast<int>(a * 2 * kStarSpokes);
            canvas.fill(x, y, x + 1, y + 1, (spoke & 1) ? white.v : black.v);
        }
    }

    // Lamps: the near lamp lights wide and low in the frame (close to the
    // camera), the far lamp a narrow beam high up (far away).
    const double colSigma[kLampCount] = {0.55, 0.32, 0.16};
    const double rowCentre[kLampCount] = {1.0, 0.55, 0.3};
    const double rowSigma[kLampCount] = {0.45, 0.3, 0.2};
    for (int k = 0; k < kLampCount; ++k) {
        scene.lampCol[k].resize(static_cast<size_t>(width));
        scene.lampRow[k].resize(static_cast<size_t>(height));
        for (int x = 0; x < width; ++x)
            scene.lampCol[k][static_cast<size_t>(x)] = gaussWeight((x + 0.5) / width - 0.5, colSigma[k]);
        for (int y = 0; y < height; ++y)
            scene.lampRow[k][static_cast<size_t>(y)] = gaussWeight((y + 0.5) / height - rowCentre[k], rowSigma[k]);
    }

    // What the exposure meter sees of each area.
    double sumY[kAreaCount] = {}, sumLamp[kAreaCount][kLampCount] = {}, count[kAreaCount] = {};
    int tmin = 65535, tmax = 0;
    for (int y = 0; y < height; ++y) {
        bool upper = y < height / 2, middleRow = y >= height / 3 && y < height * 2 / 3;
        for (int x = 0; x < width; ++x) {
            const uint16_t* p = &scene.pixels[(static_cast<size_t>(y) * width + x) * channels];
            double lum = thermal ? p[0] : (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / kUnity;
            if (thermal) {
                tmin = std::min<int>(tmin, p[0]);
                tmax = std::max<int>(tmax, p[0]);
            }
            bool in[kAreaCount] = {middleRow && x >= width / 3 && x < width * 2 / 3, true, upper, !upper,
                                   x < width / 2, x >= width / 2};
            for (int a = 0; a < kAreaCount; ++a) {
                if (!in[a])
                    continue;
                sumY[a] += lum;
                count[a] += 1;
                for (int k = 0; k < kLampCount; ++k)
                    sumLamp[a][k] += lum * scene.lampCol[k][static_cast<size_t>(x)] *
                                     scene.lampRow[k][static_cast<size_t>(y)] / (255.0 * 255.0);
            }
        }
    }
    for (int a = 0; a < kAreaCount; ++a) {
        double n = std::max(1.0, count[a]);
        scene.meanY[a] = sumY[a] / n;
        for (int k = 0; k < kLampCount; ++k)
            scene.lampY[a][k] = sumLamp[a][k] / n;
    }
    scene.tempMin = thermal ? tmin : 0;
    scene.tempMax = thermal ? tmax : 0;
}

}  // namespace sensorpicture
