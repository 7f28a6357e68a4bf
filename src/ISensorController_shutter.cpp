// The maximum shutter as a position in the list of values the processor
// allows at run time. The list is fetched afresh by every call, because the
// processor's ranges may change; every change goes through the apply path so
// that the current scheme records it.
#include "sensorcontroller/ISensorController.h"

#include <string>
#include <vector>

#include "sensorcontroller/platform/StringHandler.h"

namespace {

enum { SHUTTER_LIST_MAX = 30 };  // values beyond this many are not offered

// The allowed values in the processor's order, from the blank-separated
// range text; empty when the processor gives no range.
std::vector<int> allowedShutterValues(ISensorController& p_objController)
{
    std::vector<int> list;
    int nDefault = 0;
    std::string strRange;
    p_objController.getSensorParamRange(KEY_MAX_SHUTTER, nDefault, strRange);
    std::string::size_type nStart = 0;
    while (nStart < strRange.size() && list.size() < SHUTTER_LIST_MAX) {
        std::string::size_type nBlank = strRange.find(' ', nStart);
        std::string strValue = strRange.substr(nStart, std::string::npos == nBlank ? nBlank : nBlank - nStart);
        int nValue = 0;
        if (StringHandler::str2type<int>(strValue, nValue))
            list.push_back(nValue);
        if (std::string::npos == nBlank)
            break;
        nStart = nBlank + 1;
    }
    return list;
}

// Position of the processor's current value in the list; false when the
// value cannot be read or is not offered.
bool currentShutterPosition(ISensorController& p_objController, const std::vector<int>& p_list, size_t& p_nPosition)
{
    int nValue = 0;
    if (KTS_SUCCESS != p_objController.doIaCmd(KEY_MAX_SHUTTER, IA_CMD_OPT_GET, &nValue))
        return false;
    for (size_t i = 0; i < p_list.size(); ++i) {
        if (p_list[i] == nValue) {
            p_nPosition = i;
            return true;
        }
    }
    return false;
}

bool applyShutter(ISensorController& p_objController, int p_nValue)
{
    return KTS_SUCCESS == p_objController.setParameter(KEY_MAX_SHUTTER, p_nValue, true);
}

// One position up or down the list; at either end the current value is set again.
bool stepShutter(ISensorController& p_objController, bool p_bUp)
{
    std::vector<int> list = allowedShutterValues(p_objController);
    size_t nPosition = 0;
    if (!currentShutterPosition(p_objController, list, nPosition))
        return false;
    if (p_bUp && nPosition + 1 < list.size())
        ++nPosition;
    else if (!p_bUp && nPosition > 0)
        --nPosition;
    return applyShutter(p_objController, list[nPosition]);
}

}  // namespace

bool ISensorController::getShutterValue(int& index)
{
    size_t nPosition = 0;
    if (!currentShutterPosition(*this, allowedShutterValues(*this), nPosition))
        return false;
    index = static_cast<int>(nPosition);
    return true;
}

bool ISensorController::setShutterValue(int index)
{
    std::vector<int> list = allowedShutterValues(*this);
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return false;
    return applyShutter(*this, list[static_cast<size_t>(index)]);
}

bool ISensorController::shutterUp()
{
    return stepShutter(*this, true);
}

bool ISensorController::shutterDown()
{
    return stepShutter(*this, false);
}
