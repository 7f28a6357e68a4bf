#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/StringHandler.h"

TEST(StringHandler, SplitKeepsEmptyPieces)
{
    platformtest::Root root;
    using List = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* sep;
        List expected;
    } cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a,", ",", {"", "a", ""}},
        {"abc", ",", {"abc"}},
        {"", ",", {}},
        {"a,b", "", {"a,b"}},
        {"x::y::::z", "::", {"x", "y", "", "z"}},
        {"(1,2)(3,4)", ")(", {"(1,2", "3,4)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' by '" + c.sep + "'");
        List out;
        StringHandler::split(c.text, out, c.sep);
        EXPECT_EQ(c.expected, out);
    }
}

TEST(StringHandler, SplitAppendsToTheList)
{
    platformtest::Root root;
    std::vector<std::string> out = {"kept"};
    StringHandler::split("a|b", out, "|");
    EXPECT_EQ((std::vector<std::string>{"kept", "a", "b"}), out);
}

TEST(StringHandler, Str2TypeReportsFailure)
{
    platformtest::Root root;
    int value = 0;
    EXPECT_TRUE(StringHandler::str2type<int>("42", value));
    EXPECT_EQ(42, value);
    EXPECT_FALSE(StringHandler::str2type<int>("abc", value));
}
