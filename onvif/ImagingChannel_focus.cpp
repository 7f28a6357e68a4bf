// The focus lens through the controller's lens controls. The motor moves in
// steps: a continuous move is one step toward near or far, which ends by
// itself, so Stop has nothing left to stop and the status is idle.
#include "ImagingChannel.h"

#include <math.h>

#include <algorithm>

#include <tinyxml.h>

#include "XmlWriter.h"
#include "XsdValues.h"
#include "sensorcontroller/ISensorController.h"

namespace sensoronvif {

namespace {

const s32 kFocusModeManual = 1;

bool readNumber(const TiXmlElement& p_parent, const char* p_szName, double& p_value, Fault& p_fault)
{
    const TiXmlElement* element = childNamed(p_parent, p_szName);
    if (!element || !parseXsdDecimal(textOf(*element), p_value)) {
        p_fault = settingsInvalid(std::string("Focus/") + localName(p_parent) + "/" + p_szName + " must be a number");
        return false;
    }
    return true;
}

void writeRange(XmlWriter& p_out, const char* p_szName, double p_min, double p_max)
{
    p_out.start(p_szName).leaf("tt:Min", formatXsdDecimal(p_min)).leaf("tt:Max", formatXsdDecimal(p_max)).end();
}

}  // namespace

bool ImagingChannel::lensFree() const
{
    SensorZoomFocusParam lock;
    m_channel.controller->getSensorZoomFocusParam(lock);
    return !lock.getLockZoomFocusEnable();
}

void ImagingChannel::writeMoveOptions(XmlWriter& p_out) const
{
    const KeyOffer* position = m_offers->style.find(KEY_MF_POSITION);
    if (position && position->hasRange) {
        p_out.start("tt:Absolute");
        writeRange(p_out, "tt:Position", position->min, position->max);
        p_out.end().start("tt:Relative");
        const double span = position->max - position->min;
        writeRange(p_out, "tt:Distance", -span, span);
        p_out.end();
    }
    if (offersKey(KEY_FOCUS_NEAR) && offersKey(KEY_FOCUS_FAR)) {
        p_out.start("tt:Continuous");
        writeRange(p_out, "tt:Speed", -1, 1);
        p_out.end();
    }
}

bool ImagingChannel::move(const TiXmlElement& p_focus, Fault& p_fault)
{
    const TiXmlElement* absolute = childNamed(p_focus, "Absolute");
    const TiXmlElement* relative = childNamed(p_focus, "Relative");
    const TiXmlElement* continuous = childNamed(p_focus, "Continuous");
    if ((absolute != nullptr) + (relative != nullptr) + (continuous != nullptr) != 1 ||
        countChildren(p_focus, nullptr) != 1) {
        p_fault = settingsInvalid("a focus move is one of Absolute, Relative or Continuous");
        return false;
    }
    const KeyOffer* position = m_offers->style.find(KEY_MF_POSITION);
    const bool bPositions = position && position->hasRange;
    const bool bSteps = offersKey(KEY_FOCUS_NEAR) && offersKey(KEY_FOCUS_FAR);
    if ((continuous && !bSteps) || (!continuous && !bPositions)) {
        p_fault = receiverFault("ter:ActionNotSupported", "ter:NoImagingForSource",
                                "this focus move is not offered on " + m_sourceToken);
        return false;
    }
    // Speeds are not offered: every move runs at the lens's own speed.
    double number = 0;
    const TiXmlElement& request = absolute ? *absolute : relative ? *relative : *continuous;
    if (!readNumber(request, absolute ? "Position" : relative ? "Distance" : "Speed", number, p_fault))
        return false;
    if (!lensFree()) {
        p_fault = settingsInvalid("the lens is locked");
        return false;
    }
    ISensorController& controller = *m_channel.controller;
    if (continuous) {
        if (number < -1 || number > 1) {
            p_fault = settingsInvalid("Focus/Continuous/Speed is outside -1 to 1");
            return false;
        }
        if (number == 0)
            return true;
    }
    int target = 0;
    if (absolute) {
        if (number < position->min || number > position->max) {
            p_fault = settingsInvalid("Focus/Absolute/Position is outside " + formatXsdDecimal(position->min) +
                                      " to " + formatXsdDecimal(position->max));
            return false;
        }
        target = static_cast<int>(llround(number));
    } else if (relative) {
        int now = 0;
        if (!controller.getFocusValue(now)) {
            p_fault = receiverFault("ter:Action", nullptr, "the focus position cannot be read");
            return false;
        }
        const double span = position->max - position->min;
        if (fabs(number) > span) {
            p_fault = settingsInvalid("Focus/Relative/Distance is outside " + formatXsdDecimal(-span) + " to " +
                                      formatXsdDecimal(span));
            return false;
        }
        // A move past an end stops there.
        target = static_cast<int>(std::min<double>(std::max<double>(now + llround(number), position->min),
                                                   position->max));
    }
    // Moving the lens by hand turns autofocus off; the scheme says so too.
    const KeyOffer* mode = m_offers->style.find(KEY_AUTO_FOCUS_MODE);
    s32 current = kFocusModeManual;
    if (mode && std::find(mode->items.begin(), mode->items.end(), kFocusModeManual) != mode->items.end() &&
        currentValue(KEY_AUTO_FOCUS_MODE, current) && current != kFocusModeManual &&
        controller.setParameter(KEY_AUTO_FOCUS_MODE, kFocusModeManual, true) != 0) {
        p_fault = receiverFault("ter:Action", nullptr, "autofocus cannot be turned off");
        return false;
    }
    bool bMoved = continuous ? (number > 0 ? controller.focusFar() : controller.focusNear())
                             : controller.setFocusValue(target);
    if (!bMoved) {
        p_fault = receiverFault("ter:Action", nullptr, "the lens did not move");
        return false;
    }
    return true;
}

bool ImagingChannel::stop(Fault& p_fault)
{
    (void)p_fault;
    return true;
}

void ImagingChannel::writeStatus(XmlWriter& p_out) const
{
    const KeyOffer* position = m_offers->style.find(KEY_MF_POSITION);
    if (!position || !position->hasRange)
        return;
    int value = 0;
    const bool bRead = m_channel.controller->getFocusValue(value);
    p_out.start("tt:FocusStatus20").leaf("tt:Position", formatXsdDecimal(value));
    p_out.leaf("tt:MoveStatus", bRead ? "IDLE" : "UNKNOWN");
    if (!bRead)
        p_out.leaf("tt:Error", "the focus position cannot be read");
    p_out.end();
}

}  // namespace sensoronvif
