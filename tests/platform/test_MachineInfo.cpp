#include <string>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/DeviceType.h"
#include "sensorcontroller/platform/MachineInfo.h"

namespace {

const char* const kInfo = "/mnt/mtd/code/factory_setting/machineinfo.ini";

struct Parsed {
    bool ok;
    MachineInfo info;
};

Parsed parse(const platformtest::Root& root, const char* content)
{
    if (content)
        platformtest::writeFile(root.path(kInfo), content);
    Parsed out;
    out.info.setDeviceType(-7);
    out.info.setHardwareModel("before");
    out.ok = SystemInfoParser::parseMachineInfo(kInfo, out.info);
    return out;
}

}  // namespace

TEST(MachineInfo, ReadsTheNamedValuesAndSkipsCommentsAndBlanks)
{
    platformtest::Root root;
    const Parsed p = parse(root,
                           "# factory data\r\n"
                           "\r\n"
                           "serial=123\r\n"
                           "deviceType = 8\r\n"
                           "   # hardwareModel=commented\n"
                           "hardwareModel=IPC-B 2\n"
                           "hardwareCode=HC=01");  // no final newline; '=' inside the value
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(DeviceType::LPR, p.info.getDeviceType());
    EXPECT_EQ("IPC-B 2", p.info.getHardwareModel());
    EXPECT_EQ("HC=01", p.info.getHardwareCode());
}

TEST(MachineInfo, FailsWithoutADeviceType)
{
    platformtest::Root root;
    struct Case {
        const char* name;
        const char* content;  // null: no file
        const char* model;    // what the record holds afterwards
    } cases[] = {
        {"missing file", nullptr, "before"},
        {"no deviceType", "hardwareModel=M1\nhardwareCode=C1\n", "M1"},
        {"not a number", "deviceType=abc\nhardwareModel=M2\n", "M2"},
        {"commented out", "#deviceType=1\n", "before"},
        {"empty file", "", "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(root, c.content);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(-7, p.info.getDeviceType());
        EXPECT_EQ(c.model, p.info.getHardwareModel());
    }
}
