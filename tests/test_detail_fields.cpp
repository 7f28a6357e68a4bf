// Detail fields "(key=value)" of a module's detail text: where a value
// starts and ends, and that neither lookup writes past what it is given.

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "sensorcontroller/ISensorController.h"

namespace {

struct Lookup {
    int number;    // result of the number lookup
    u32 value;     // its value (12345 when not written)
    int text;      // result of the text lookup
    std::string found;
};

// Both lookups of one key; the text lookup into a buffer of exactly `size`
// zeroed bytes behind a guard that must stay untouched.
Lookup look(const char* detail, const char* key, u32 size)
{
    Lookup out;
    out.value = 12345;
    out.number = getDetailFieldTou32(detail, key, &out.value);
    char buffer[64];
    memset(buffer, '#', sizeof(buffer));
    memset(buffer, 0, size);
    out.text = getDetailFieldToStr(detail, key, buffer, size);
    EXPECT_EQ('#', buffer[size]) << "written past the size given";
    out.found.assign(buffer, strnlen(buffer, size));
    return out;
}

}  // namespace

TEST(DetailFields, ValueRunsFromTheEqualsSignToTheNextClosingParenthesis)
{
    struct Case {
        const char* detail;
        const char* key;
        u32 size;
        int result;  // both lookups
        u32 value;
        const char* found;
    };
    const Case cases[] = {
        {"(max_scheme=8)(lens=motor)", "lens", 10, 0, 0, "motor"},
        {"(max_scheme=8)(lens=motor)", "max_scheme", 10, 0, 8, "8"},
        {"(lens=a=b)", "lens", 10, 0, 0, "a=b"},                    // the first "=" after the key
        {"(mylens=fixed)(lens=motor)", "lens", 10, 0, 0, "fixed"},  // the key's first occurrence, inside another
        {"(model=IPC4124-WITH-A-LONG-NAME)", "model", 10, 0, 0, "IPC4124-W"},  // cut to the size less one
        {"(model=IPC4124)", "model", 1, 0, 0, ""},
        {"(n=1234567890123)", "n", 20, 0, 123456789, "1234567890123"},  // the number reads nine characters
        {"(n=-3)", "n", 10, 0, static_cast<u32>(-3), "-3"},
        {"(n=)", "n", 10, 0, 0, ""},
        {"(lens=motor", "lens", 10, -1, 12345, ""},  // no closing parenthesis
        {"(lens)", "lens", 10, -1, 12345, ""},       // no equals sign after the key
        {"(model=x)", "lens", 10, -1, 12345, ""},
        {"", "lens", 10, -1, 12345, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.detail) + " / " + c.key);
        Lookup out = look(c.detail, c.key, c.size);
        EXPECT_EQ(c.result, out.number);
        EXPECT_EQ(c.result, out.text);
        EXPECT_EQ(c.value, out.value);
        EXPECT_EQ(c.found, out.found);
    }
}

TEST(DetailFields, MissingArgumentsFindNothingAndWriteNothing)
{
    u32 value = 7;
    char text[4] = {0};
    EXPECT_EQ(-1, getDetailFieldTou32(nullptr, "lens", &value));
    EXPECT_EQ(-1, getDetailFieldTou32("(lens=1)", nullptr, &value));
    EXPECT_EQ(0, getDetailFieldTou32("(lens=1)", "lens", nullptr));
    EXPECT_EQ(7u, value);
    EXPECT_EQ(-1, getDetailFieldToStr(nullptr, "lens", text, sizeof(text)));
    EXPECT_EQ(0, getDetailFieldToStr("(lens=1)", "lens", nullptr, sizeof(text)));
    EXPECT_EQ(0, getDetailFieldToStr("(lens=1)", "lens", text, 0));
    EXPECT_EQ('\0', text[0]);
}
