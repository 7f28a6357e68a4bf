#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/ModuleConfigure.h"

namespace {

const char* const kConfig = "/hd1/moduleConfig/moduleConfig.xml";

const char* const kDocument = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<moduleConfigs>
  <module hardwareModel="M1" hardwareCode="C1" id="3" parameters="p3" detail="(sensorNum=2)"/>
  <module hardwareModel="M2" hardwareCode="C1" id="4" parameters="p4" detail="d4"/>
  <module hardwareModel="M1" id="5" parameters="p5"/>
  <other hardwareModel="M1" hardwareCode="C1" id="9"/>
  <module hardwareModel="M1" hardwareCode="C2" id="6"/>
  <module id="7x" detail="any"/>
</moduleConfigs>
)xml";

// A text with the zero bytes inside it.
template <size_t N>
std::string withZeros(const char (&text)[N])
{
    return std::string(text, N - 1);
}

}  // namespace

TEST(ModuleConfigure, ListsMatchingModulesInDocumentOrder)
{
    platformtest::Root root;
    platformtest::writeFile(root.path(kConfig), kDocument);
    std::vector<ModuleConfigure> list(1);  // entries already there stay
    ASSERT_TRUE(ModuleConfigureParser::parse(kConfig, "M1", "C1", list));
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(3, list[1].getModuleId());
    EXPECT_EQ("p3", list[1].getParameters());
    EXPECT_EQ("(sensorNum=2)", list[1].getDetail());
    EXPECT_EQ(5, list[2].getModuleId());
    EXPECT_EQ("", list[2].getDetail());
    EXPECT_EQ(7, list[3].getModuleId());
    EXPECT_EQ("any", list[3].getDetail());
}

TEST(ModuleConfigure, FailsOnAMissingOrBrokenFile)
{
    platformtest::Root root;
    std::vector<ModuleConfigure> list;
    EXPECT_FALSE(ModuleConfigureParser::parse(kConfig, "M1", "C1", list));
    platformtest::writeFile(root.path(kConfig), "<moduleConfigs><module id=\"1\"></moduleConfigs>");
    EXPECT_FALSE(ModuleConfigureParser::parse(kConfig, "M1", "C1", list));
    platformtest::writeFile(root.path(kConfig), "<modules><module id=\"1\"/></modules>");
    EXPECT_FALSE(ModuleConfigureParser::parse(kConfig, "M1", "C1", list));
    EXPECT_TRUE(list.empty());
}

// The parser reads a multi-byte character whole even when the text ends
// inside it: behind the terminator there must be nothing it could read on into.
TEST(ModuleConfigure, TheFileEndsAtItsFirstZeroByteEvenInsideACharacter)
{
    platformtest::Root root;
    platformtest::writeFile(root.path(kConfig), withZeros("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                          "<moduleConfigs>\xec\0x<module id=\"9\"/></moduleConfigs>"));
    std::vector<ModuleConfigure> list;
    EXPECT_FALSE(ModuleConfigureParser::parse(kConfig, "M1", "C1", list));
    EXPECT_TRUE(list.empty());
    platformtest::writeFile(root.path(kConfig), withZeros("<moduleConfigs><module id=\"1\"/></moduleConfigs>\0<"));
    ASSERT_TRUE(ModuleConfigureParser::parse(kConfig, "M1", "C1", list));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(1, list[0].getModuleId());
}
