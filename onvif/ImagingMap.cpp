#include "ImagingMap.h"

#include <math.h>

#include <algorithm>

#include "XmlWriter.h"
#include "XsdValues.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/SensorKeyCatalogue.h"

namespace sensoronvif {

namespace {

template <typename T, size_t N>
constexpr size_t countOf(const T (&)[N])
{
    return N;
}

#define MODES(table) table, countOf(table)
#define NO_MODES nullptr, 0

// --- Enumerations onto the values of the page's choices.

const ModeValue s_onOff[] = {{"OFF", 0}, {"ON", 1}};
// The page's shutter and gain priorities still run the exposure algorithm.
const ModeValue s_exposureModes[] = {{"AUTO", 0}, {"MANUAL", 1}, {"AUTO", 2}, {"AUTO", 3}};
// One-shot focus does not keep adjusting: it reads as manual.
const ModeValue s_focusModes[] = {{"AUTO", 0}, {"MANUAL", 1}, {"MANUAL", 2}};
// The filter is in by day, out by night; timed switching is the device's own.
const ModeValue s_irCutFilterModes[] = {{"ON", 1}, {"OFF", 2}, {"AUTO", 0}, {"AUTO", 3}};
// The page's automatic WDR is WDR on.
const ModeValue s_wdrModes[] = {{"OFF", 0}, {"ON", 1}, {"ON", 2}};
// The indoor, outdoor and lamp presets are the device choosing its gains.
const ModeValue s_whiteBalanceModes[] = {{"AUTO", 0}, {"MANUAL", 1}, {"AUTO", 2}, {"AUTO", 3}, {"AUTO", 4}, {"AUTO", 5}};
const ModeValue s_boundaryTypes[] = {{"ToOn", 0}, {"ToOff", 0}, {"Common", 0}};

#define IRCUT_ADJUST "Extension/Extension/IrCutFilterAutoAdjustment"
#define EXTENSION3 "Extension/Extension/Extension/"

// In schema order: the settings and the options are written in this order.
const ImagingField s_fields[] = {
    // settings path, options path, key, kind, names, scale, required
    {"BacklightCompensation/Mode", "BacklightCompensation/Mode", KEY_BLC_SWITCH, FieldKind::Mode, MODES(s_onOff), 1, true},
    {"BacklightCompensation/Level", "BacklightCompensation/Level", KEY_BLC_STRG, FieldKind::Level, NO_MODES, 1, false},
    {"Brightness", "Brightness", KEY_BRIGHTNESS, FieldKind::Level, NO_MODES, 1, false},
    {"ColorSaturation", "ColorSaturation", KEY_SATURATION, FieldKind::Level, NO_MODES, 1, false},
    {"Contrast", "Contrast", KEY_CONTRAST, FieldKind::Level, NO_MODES, 1, false},
    {"Exposure/Mode", "Exposure/Mode", KEY_EXPOSE_MODE, FieldKind::Mode, MODES(s_exposureModes), 1, true},
    {"Exposure/MaxExposureTime", "Exposure/MaxExposureTime", KEY_MAX_SHUTTER, FieldKind::ExposureTime, NO_MODES, 1, false},
    {"Exposure/MaxGain", "Exposure/MaxGain", KEY_MAX_GAIN, FieldKind::Level, NO_MODES, 1, false},
    {"Exposure/ExposureTime", "Exposure/ExposureTime", KEY_FIX_SHUTTER, FieldKind::ExposureTime, NO_MODES, 1, false},
    {"Exposure/Gain", "Exposure/Gain", KEY_FIX_GAIN, FieldKind::Level, NO_MODES, 1, false},
    {"Exposure/Iris", "Exposure/Iris", KEY_IRIS_POSITION, FieldKind::IrisAttenuation, NO_MODES, 1, false},
    {"Focus/AutoFocusMode", "Focus/AutoFocusModes", KEY_AUTO_FOCUS_MODE, FieldKind::Mode, MODES(s_focusModes), 1, true},
    {"Focus/DefaultSpeed", "Focus/DefaultSpeed", KEY_FOCUS_SPEED_LEVEL, FieldKind::Level, NO_MODES, 1, false},
    {"Focus/NearLimit", "Focus/NearLimit", KEY_AUTO_FOCUS_NEAR_LIMIT, FieldKind::Scaled, NO_MODES, 0.01, false},
    {"IrCutFilter", "IrCutFilterModes", KEY_DN_MODE, FieldKind::Mode, MODES(s_irCutFilterModes), 1, false},
    {"Sharpness", "Sharpness", KEY_SHARPNESS, FieldKind::Level, NO_MODES, 1, false},
    {"WideDynamicRange/Mode", "WideDynamicRange/Mode", KEY_WDR_MODE, FieldKind::Mode, MODES(s_wdrModes), 1, true},
    {"WideDynamicRange/Level", "WideDynamicRange/Level", KEY_WDR_STRG, FieldKind::Level, NO_MODES, 1, false},
    {"WhiteBalance/Mode", "WhiteBalance/Mode", KEY_WB_MODE, FieldKind::Mode, MODES(s_whiteBalanceModes), 1, true},
    {"WhiteBalance/CrGain", "WhiteBalance/YrGain", KEY_R_GAIN, FieldKind::Level, NO_MODES, 1, false},
    {"WhiteBalance/CbGain", "WhiteBalance/YbGain", KEY_B_GAIN, FieldKind::Level, NO_MODES, 1, false},
    {"Extension/ImageStabilization/Mode", "Extension/ImageStabilization/Mode", KEY_ANTI_SHAKE_SWITCH, FieldKind::Mode, MODES(s_onOff), 1, true},
    {"Extension/ImageStabilization/Level", "Extension/ImageStabilization/Level", KEY_ANTI_SHAKE_STRG, FieldKind::Level, NO_MODES, 1, false},
    // Day to night is the filter going off, night to day the filter coming on;
    // one delay serves both directions.
    {nullptr, IRCUT_ADJUST "/BoundaryType", KEY_DTN_THR, FieldKind::BoundaryTypes, MODES(s_boundaryTypes), 1, true},
    {IRCUT_ADJUST "[ToOff]/BoundaryOffset", IRCUT_ADJUST "/BoundaryOffset", KEY_DTN_THR, FieldKind::BoundaryOffset, NO_MODES, 1, false},
    {IRCUT_ADJUST "[ToOff]/ResponseTime", IRCUT_ADJUST "/ResponseTimeRange", KEY_DELAY, FieldKind::Duration, NO_MODES, 1, false},
    {IRCUT_ADJUST "[ToOn]/BoundaryOffset", nullptr, KEY_NTD_THR, FieldKind::BoundaryOffset, NO_MODES, 1, false},
    {IRCUT_ADJUST "[ToOn]/ResponseTime", nullptr, KEY_DELAY, FieldKind::Duration, NO_MODES, 1, false},
    {EXTENSION3 "Defogging/Mode", EXTENSION3 "DefoggingOptions/Mode", KEY_DEFLG_SWITCH, FieldKind::Mode, MODES(s_onOff), 1, true},
    {EXTENSION3 "Defogging/Level", EXTENSION3 "DefoggingOptions/Level", KEY_DEFLG_STRG, FieldKind::Normalised, NO_MODES, 1, false},
    // ONVIF has one noise reduction level: the 2D strength of the automatic
    // mode, the page's factory mode.
    {EXTENSION3 "NoiseReduction/Level", EXTENSION3 "NoiseReductionOptions/Level", KEY_2D_NR_STRG_A, FieldKind::Normalised, NO_MODES, 1, true},
};

// --- Shutter codes: the page's choice index onto the exposure time, 1/denominator s.
struct ShutterCode {
    s32 code;
    double denominator;
};
const ShutterCode s_shutterCodes[] = {
    {0, 1},      {1, 2},       {2, 3},       {3, 4},        {4, 6},        {5, 8},       {6, 12},
    {7, 15},     {8, 25},      {9, 30},      {10, 50},      {11, 60},      {12, 100},    {13, 120},
    {14, 150},   {15, 200},    {16, 250},    {17, 500},     {18, 1000},    {19, 2000},   {20, 4000},
    {21, 5000},  {22, 10000},  {23, 20000},  {24, 100000},
};

// The processor's iris position is linear in light; this one is fully open.
const double kIrisFullyOpen = 1048576.0;

bool exposureTimeOf(s32 p_nCode, double& p_dMicroseconds)
{
    for (const ShutterCode& row : s_shutterCodes) {
        if (row.code == p_nCode) {
            p_dMicroseconds = 1e6 / row.denominator;
            return true;
        }
    }
    return false;
}

bool usesItems(const ImagingField& p_field, const KeyOffer& p_key)
{
    switch (p_field.kind) {
    case FieldKind::ExposureTime:
    case FieldKind::IrisAttenuation:
        return true;
    case FieldKind::Level:
    case FieldKind::Scaled:
        return !p_key.hasRange && !p_key.items.empty();
    default:
        return false;
    }
}

// The field's ONVIF number for a key value; false when it has none.
bool onvifNumber(const ImagingField& p_field, const KeyOffer& p_key, s32 p_nValue, double& p_dNumber)
{
    switch (p_field.kind) {
    case FieldKind::Level:
    case FieldKind::Duration:
        p_dNumber = p_nValue;
        return true;
    case FieldKind::Scaled:
        p_dNumber = p_nValue * p_field.scale;
        return true;
    case FieldKind::Normalised:
        p_dNumber = p_key.max > p_key.min ? double(p_nValue - p_key.min) / (p_key.max - p_key.min) : 0;
        return true;
    case FieldKind::BoundaryOffset: {
        const double d = p_key.factoryValue;
        if (p_nValue < d)
            p_dNumber = d > p_key.min ? (p_nValue - d) / (d - p_key.min) : 0;
        else
            p_dNumber = p_key.max > d ? (p_nValue - d) / (p_key.max - d) : 0;
        return true;
    }
    case FieldKind::ExposureTime:
        return exposureTimeOf(p_nValue, p_dNumber);
    case FieldKind::IrisAttenuation:
        if (p_nValue <= 0)
            return false;
        p_dNumber = 10.0 * log10(kIrisFullyOpen / p_nValue);
        return true;
    default:
        return false;
    }
}

// The key value of an ONVIF number on a continuous field (before the range check).
double continuousValue(const ImagingField& p_field, const KeyOffer& p_key, double p_dNumber)
{
    switch (p_field.kind) {
    case FieldKind::Scaled:
        return p_dNumber / p_field.scale;
    case FieldKind::Normalised:
        return p_key.min + p_dNumber * (p_key.max - p_key.min);
    case FieldKind::BoundaryOffset: {
        const double d = p_key.factoryValue;
        return p_dNumber < 0 ? d + p_dNumber * (d - p_key.min) : d + p_dNumber * (p_key.max - d);
    }
    default:
        return p_dNumber;
    }
}

// Distance of two numbers as a client means it: exposure times by their
// ratio (1/3 s is nearer 1/6 s than 1/25 s is), everything else plainly.
double distance(const ImagingField& p_field, double a, double b)
{
    if (p_field.kind == FieldKind::ExposureTime && a > 0 && b > 0)
        return fabs(log(a / b));
    return fabs(a - b);
}

bool isOnOffer(const std::vector<s32>& p_items, s32 p_nValue)
{
    return std::find(p_items.begin(), p_items.end(), p_nValue) != p_items.end();
}

std::string shortText(const std::string& p_text)
{
    return p_text.size() > 32 ? p_text.substr(0, 32) + "..." : p_text;
}

}  // namespace

const ImagingField* imagingFields()
{
    return s_fields;
}

size_t imagingFieldCount()
{
    return countOf(s_fields);
}

bool isFlagOption(const ImagingField& p_field)
{
    return p_field.kind == FieldKind::Normalised || p_field.kind == FieldKind::BoundaryOffset;
}

FieldOffer offerOf(const ImagingField& p_field, const StyleOffers& p_style, int p_nChannel)
{
    FieldOffer offer;
    // A value no processor hears would read back as set and change nothing.
    if (SENSOR_ROUTE_PROCESSOR != getSensorKeyRoute(p_field.key, p_nChannel))
        return offer;
    offer.key = p_style.find(p_field.key);
    if (!offer.key)
        return offer;
    const KeyOffer& key = *offer.key;
    if (p_field.kind == FieldKind::BoundaryTypes) {
        for (size_t i = 0; i < p_field.modeCount; ++i)
            offer.names.push_back(p_field.modes[i].name);
        offer.offered = true;
        return offer;
    }
    if (p_field.kind == FieldKind::Mode) {
        // A name is offered when the value it writes is one of the page's choices.
        for (size_t i = 0; i < p_field.modeCount; ++i) {
            const ModeValue& mode = p_field.modes[i];
            bool bFirst = true;
            for (size_t j = 0; j < i; ++j)
                bFirst = bFirst && std::string(p_field.modes[j].name) != mode.name;
            if (bFirst && isOnOffer(key.items, mode.value))
                offer.names.push_back(mode.name);
        }
        offer.offered = !offer.names.empty();
        return offer;
    }
    if (usesItems(p_field, key)) {
        bool bAny = false;
        for (s32 item : key.items) {
            double number = 0;
            if (!onvifNumber(p_field, key, item, number))
                continue;
            offer.values.push_back(item);
            offer.min = bAny ? std::min(offer.min, number) : number;
            offer.max = bAny ? std::max(offer.max, number) : number;
            bAny = true;
        }
        offer.discrete = true;
        offer.offered = bAny;
        return offer;
    }
    if (!key.hasRange)
        return offer;
    double a = 0, b = 0;
    onvifNumber(p_field, key, key.min, a);
    onvifNumber(p_field, key, key.max, b);
    offer.min = std::min(a, b);
    offer.max = std::max(a, b);
    offer.offered = true;
    return offer;
}

bool onvifText(const ImagingField& p_field, const FieldOffer& p_offer, s32 p_nValue, std::string& p_text)
{
    if (!p_offer.offered)
        return false;
    if (p_field.kind == FieldKind::Mode) {
        for (size_t i = 0; i < p_field.modeCount; ++i) {
            if (p_field.modes[i].value == p_nValue) {
                p_text = p_field.modes[i].name;
                return true;
            }
        }
        return false;
    }
    double number = 0;
    if (!onvifNumber(p_field, *p_offer.key, p_nValue, number))
        return false;
    p_text = p_field.kind == FieldKind::Duration ? formatXsdDuration(p_nValue) : formatXsdDecimal(number);
    return true;
}

bool keyValueOf(const ImagingField& p_field, const FieldOffer& p_offer, const std::string& p_text, s32 p_nCurrent,
                s32& p_nValue, std::string& p_problem)
{
    const std::string field = p_field.settingsPath ? p_field.settingsPath : "";
    if (p_field.kind == FieldKind::Mode) {
        std::string offered;
        for (const std::string& name : p_offer.names) {
            offered += (offered.empty() ? "" : ", ") + name;
            if (name != p_text)
                continue;
            std::string now;
            if (onvifText(p_field, p_offer, p_nCurrent, now) && now == p_text) {
                p_nValue = p_nCurrent;
                return true;
            }
            for (size_t i = 0; i < p_field.modeCount; ++i) {
                if (name == p_field.modes[i].name) {
                    p_nValue = p_field.modes[i].value;
                    return true;
                }
            }
        }
        p_problem = field + ": '" + shortText(p_text) + "' is not offered (" + offered + ")";
        return false;
    }
    double number = 0;
    bool bParsed = false;
    if (p_field.kind == FieldKind::Duration)
        bParsed = parseXsdDuration(p_text, number);
    else
        bParsed = parseXsdDecimal(p_text, number);
    if (!bParsed) {
        p_problem = field + ": '" + shortText(p_text) + "' is not a " +
                    (p_field.kind == FieldKind::Duration ? "duration" : "number");
        return false;
    }
    // Printed options are rounded; a value read back must still be taken.
    const double tolerance = 1e-5 * std::max(1.0, p_offer.max - p_offer.min);
    if (number < p_offer.min - tolerance || number > p_offer.max + tolerance) {
        const bool bDuration = p_field.kind == FieldKind::Duration;
        p_problem = field + ": " + shortText(p_text) + " is outside " +
                    (bDuration ? formatXsdDuration(llround(p_offer.min)) : formatXsdDecimal(p_offer.min)) + " to " +
                    (bDuration ? formatXsdDuration(llround(p_offer.max)) : formatXsdDecimal(p_offer.max));
        return false;
    }
    const KeyOffer& key = *p_offer.key;
    if (p_offer.discrete) {
        double best = 0;
        bool bAny = false;
        for (s32 value : p_offer.values) {
            double candidate = 0;
            if (!onvifNumber(p_field, key, value, candidate))
                continue;
            double d = distance(p_field, candidate, number);
            if (!bAny || d < best) {
                best = d;
                p_nValue = value;
                bAny = true;
            }
        }
        return bAny;
    }
    double value = continuousValue(p_field, key, number);
    // Onto the slider's steps, within its ends.
    double steps = floor((value - key.min) / key.step + 0.5);
    double snapped = key.min + steps * key.step;
    snapped = std::min<double>(std::max<double>(snapped, key.min), key.max);
    p_nValue = static_cast<s32>(snapped);
    return true;
}

void writeOption(const ImagingField& p_field, const FieldOffer& p_offer, const std::string& p_leaf, XmlWriter& p_out)
{
    switch (p_field.kind) {
    case FieldKind::Mode:
    case FieldKind::BoundaryTypes:
        for (const std::string& name : p_offer.names)
            p_out.leaf(p_leaf, name);
        break;
    case FieldKind::Normalised:
    case FieldKind::BoundaryOffset:
        p_out.leaf(p_leaf, p_offer.offered ? "true" : "false");
        break;
    case FieldKind::Duration:
        p_out.start(p_leaf)
            .leaf("tt:Min", formatXsdDuration(llround(p_offer.min)))
            .leaf("tt:Max", formatXsdDuration(llround(p_offer.max)))
            .end();
        break;
    default:
        p_out.start(p_leaf)
            .leaf("tt:Min", formatXsdDecimal(p_offer.min))
            .leaf("tt:Max", formatXsdDecimal(p_offer.max))
            .end();
        break;
    }
}

}  // namespace sensoronvif
