// The UI style and its diversity file: merged for a module's detail text,
// fitted to the (simulated) processor's ranges, and read into a factory set,
// as init does with the files it finds. Parts: style, diversity, detail.

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzHost.h"

using namespace sensorfuzz;

namespace {

// As many settings as init collects at most.
const u32 kFactoryCapacity = 150;

char* copyOf(const std::string& text)
{
    char* block = static_cast<char*>(malloc(text.size() + 1));
    memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = splitInput(data, size, 3);
    parts.resize(3);

    ModuleConfig module;
    memset(&module, 0, sizeof(module));
    strncpy(module.szDetail, parts[2].c_str(), sizeof(module.szDetail) - 1);

    char* style = copyOf(parts[0]);
    char* diversity = copyOf(parts[1]);
    mergeStyle(&module, &style, diversity);
    free(diversity);

    const bool showWdr = !parts[2].empty() && (parts[2][0] & 1);
    std::string fitted;
    getDnaStyle(1, style, fitted, showWdr);

    std::vector<KeyVal> factory(kFactoryCapacity);
    u32 count = 0;
    getFctData(1, style, factory.data(), &count, showWdr, kFactoryCapacity);
    require(count <= kFactoryCapacity, "the factory set stays within its capacity");
    free(style);
    return 0;
}
