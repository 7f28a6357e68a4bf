// The detail fields "(key=value)" of a module's detail text: the number and
// the text lookup, with the key and the detail from the input and buffers of
// exactly the size the lookup is told.

#include <memory>
#include <string>
#include <vector>

#include "FuzzHost.h"

using namespace sensorfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // detail, key, then a byte for the buffer size.
    std::vector<std::string> parts = splitInput(data, size, 3);
    const std::string& detail = parts[0];
    const std::string key = parts.size() > 1 ? parts[1] : "max_scheme";
    const u32 valueSize = parts.size() > 2 && !parts[2].empty() ? static_cast<unsigned char>(parts[2][0]) % 40 : 10;

    u32 number = 0;
    const int numberFound = getDetailFieldTou32(detail.c_str(), key.c_str(), &number);

    // Exactly valueSize zeroed bytes on the heap, so that one byte too many is seen.
    std::unique_ptr<char[]> value(new char[valueSize]());
    const int textFound = getDetailFieldToStr(detail.c_str(), key.c_str(), value.get(), valueSize);
    require(numberFound == textFound, "both lookups find the same fields");
    if (valueSize > 0)
        require('\0' == value[valueSize - 1], "the text lookup leaves the terminator of its buffer");
    return 0;
}
