// The texts a settings page hands to a running controller: (key,value)
// texts, id lists and the sensor check text. The first byte picks the entry;
// the rest is the text. One controller ("box", four schemes, the simulated
// processor) serves the whole run, as one camera application serves many
// requests.

#include <stdlib.h>

#include <string>
#include <vector>

#include "FuzzHost.h"

using namespace sensorfuzz;

namespace {

FuzzHost* g_pHost = nullptr;

void shutDown()
{
    delete g_pHost;
    g_pHost = nullptr;
}

// The parser's own contract: at most the capacity, and the text of what it
// read reads back as the same records.
void parseDirectly(const std::string& text, u32 capacity)
{
    std::vector<KeyVal> list(capacity);
    u32 count = 0;
    keyval_str2st(text, list.data(), &count, capacity);
    require(count <= capacity, "keyval_str2st stays within its capacity");

    std::string formatted;
    keyval_st2str(formatted, list.data(), count);
    std::vector<KeyVal> again(count);
    u32 countAgain = 0;
    keyval_str2st(formatted, again.data(), &countAgain, count);
    require(countAgain == count, "a formatted list reads back whole");
    for (u32 i = 0; i < count; ++i)
        require(again[i].key == list[i].key && again[i].value == list[i].value,
                "a formatted list reads back as the same records");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_pHost = new FuzzHost(moduleOf("(max_scheme=4)"));
    atexit(shutDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (0 == size)
        return 0;
    ISensorController& controller = g_pHost->controller();
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string out;
    std::vector<std::string> ids;
    switch (data[0] % 6) {
    case 0:
        controller.setParameters(text, true);
        break;
    case 1:
        controller.setParameters(text, false);
        break;
    case 2:
        controller.getParameters(text, out);
        break;
    case 3:
        if (controller.parseSensorParameter(text, ids))
            require(!ids.empty(), "an accepted id list has an id");
        break;
    case 4:
        controller.SensorCheck(text);
        break;
    case 5:
        parseDirectly(text, data[0] / 6 % 8);
        break;
    }
    return 0;
}
