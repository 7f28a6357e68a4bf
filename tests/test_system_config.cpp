// System configuration: scheme count, device type, the choice of style and
// diversity files, the module copy and its release.

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "SampleTree.h"
#include "StyleXml.h"
#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"

using sensortest::TestRoot;
using sensortest::makeModule;
using sensortest::countOf;

namespace {

const char* const kStyleDir = "/hd1/moduleConfig/sensorConfig/style/";
const char* const kDiversityDir = "/hd1/moduleConfig/sensorConfig/styleDiversity/";
const char* const kMachineInfo = "/mnt/mtd/code/factory_setting/machineinfo.ini";

const char* const kStyleFiles[] = {"Style.xml", "Style_dome.xml", "Style_Thermal.xml"};
const char* const kDiversityFiles[] = {"StyleDiversity.xml", "StyleDiversity_dome.xml",
                                       "StyleDiversity_Thermal.xml"};

// Each style file names itself; each diversity file adds a tab named after
// itself, so the merged style shows which pair was loaded.
class SystemConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kStyleFiles)
            root.write(std::string(kStyleDir) + name,
                       "<style file=\"" + std::string(name) + "\"><tab key=\"first\"/></style>");
        for (const char* name : kDiversityFiles)
            root.write(std::string(kDiversityDir) + name,
                       "<entry max_scheme=\"4\"><AddAfter tab_key=\"first\"><tab key=\"" + std::string(name) +
                           "\"/></AddAfter></entry>");
        setDeviceType(1);
        memset(&conf, 0, sizeof(conf));
    }

    void TearDown() override { uinitSysConf(&conf); }

    void setDeviceType(int type) { root.write(kMachineInfo, "deviceType=" + std::to_string(type) + "\n"); }

    int init(int camera, const ModuleConfigure& module = makeModule("(max_scheme=4)"))
    {
        uinitSysConf(&conf);
        testing::internal::CaptureStdout();
        int result = initSysConf(camera, module, &conf);
        output = testing::internal::GetCapturedStdout();
        return result;
    }

    // The style file and the diversity file that the merged style came from.
    std::pair<std::string, std::string> loadedFiles() const
    {
        sensortest::XmlDocument doc;
        if (!sensortest::parseXml(conf.szUIStyle ? conf.szUIStyle : "", doc) || !doc.root())
            return {"", ""};
        const auto& tabs = doc.root()->children;
        return {doc.root()->get("file"), tabs.size() > 1 ? tabs[1].get("key") : ""};
    }

    TestRoot root;
    SysConfig conf;
    std::string output;
};

TEST_F(SystemConfig, SchemeCountFromDetail)
{
    struct Case {
        const char* detail;
        u32 schemes;
    };
    const Case cases[] = {
        {"(max_scheme=8)", 8},
        {"(model=IPC4124)", 4},
        {"(max_scheme=abc)", 0},
        {"(max_scheme=8", 4},
        {"(max_scheme=64)", 64},
        {"(max_scheme=65)", 64},  // rows and files are bounded
        {"(max_scheme=-1)", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(0, init(1, makeModule(c.detail)));
        EXPECT_EQ(c.schemes, conf.nSchemeSum);
    }
}

TEST_F(SystemConfig, StyleFilesByDeviceTypeAndCamera)
{
    struct Case {
        int type;
        int camera;
        int files;  // index into kStyleFiles / kDiversityFiles
    };
    const int box = 0, dome = 1, thermal = 2;
    const Case cases[] = {
        {1, 1, box},       {8, 1, box},       {9, 2, box},      {11, 1, box},     {13, 1, box},
        {13, 2, thermal},  {14, 2, thermal},  {14, 1, box},     {15, 2, box},     {16, 2, box},
        {17, 2, thermal},  {18, 2, box},      {19, 1, dome},    {19, 2, thermal}, {4, 1, dome},
        {4, 2, dome},      {20, 2, dome},     {104, 2, dome},   {104, 1, dome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("device type " + std::to_string(c.type) + " camera " + std::to_string(c.camera));
        setDeviceType(c.type);
        EXPECT_EQ(0, init(c.camera));
        EXPECT_EQ(c.type, conf.nDeviceType);
        EXPECT_EQ(std::make_pair(std::string(kStyleFiles[c.files]), std::string(kDiversityFiles[c.files])),
                  loadedFiles());
        EXPECT_EQ(0, countOf(output, "~~~Assertion failed."));
    }
}

TEST_F(SystemConfig, UnknownDeviceTypeIsReportedAndServedTheDomeFiles)
{
    setDeviceType(2);
    EXPECT_EQ(0, init(1));
    EXPECT_EQ(1, countOf(output, "~~~Assertion failed."));
    EXPECT_EQ(1, countOf(output, "DeviceType::IPCAMERA == p_stSysConf->nDeviceType || "));
    EXPECT_EQ(std::make_pair(std::string("Style_dome.xml"), std::string("StyleDiversity_dome.xml")), loadedFiles());
}

TEST_F(SystemConfig, MissingMachineInformationIsReportedAndInitGoesOn)
{
    root.remove(kMachineInfo);
    EXPECT_EQ(0, init(1));
    EXPECT_EQ(1, countOf(output, "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/"
                                 "machineinfo.ini\", machineInfo)   ~~~Assertion failed."));
    EXPECT_EQ(1, countOf(output, "DeviceType::IPCAMERA == p_stSysConf->nDeviceType"));
    EXPECT_EQ(std::make_pair(std::string("Style_dome.xml"), std::string("StyleDiversity_dome.xml")), loadedFiles());
}

TEST_F(SystemConfig, MissingStyleFileGivesAnEmptyStyle)
{
    root.remove(std::string(kStyleDir) + "Style.xml");
    EXPECT_EQ(0, init(1));
    EXPECT_EQ(1, countOf(output, "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
                                 "getFileLen(strStyleFileName.c_str())) > 0   ~~~Assertion failed."));
    ASSERT_NE(nullptr, conf.szUIStyle);
    EXPECT_STREQ("", conf.szUIStyle);
}

TEST_F(SystemConfig, ModuleCopyWithTextsCutToTheirFields)
{
    const std::string detail = "(max_scheme=2)" + std::string(600, 'd');
    const std::string parameters(300, 'p');
    EXPECT_EQ(0, init(1, makeModule(detail, 77, parameters)));
    EXPECT_EQ(77, conf.moduleConfig.nModuleId);
    EXPECT_EQ(2u, conf.nSchemeSum);
    EXPECT_EQ(detail.substr(0, sizeof(conf.moduleConfig.szDetail) - 1), std::string(conf.moduleConfig.szDetail));
    EXPECT_EQ(parameters.substr(0, sizeof(conf.moduleConfig.szParameters) - 1),
              std::string(conf.moduleConfig.szParameters));
    EXPECT_EQ(2, countOf(output, "~~~Assertion failed."));
    EXPECT_STREQ("xxx", conf.moduleConfig.szReserved1);
    EXPECT_STREQ("xxx", conf.moduleConfig.szReserved2);
    EXPECT_EQ(0u, conf.nLanguageSum);
    EXPECT_EQ(nullptr, conf.pstLanguage);

    EXPECT_EQ(0, init(1, makeModule("(max_scheme=3)", 5, "sensor=S2M")));
    EXPECT_STREQ("(max_scheme=3)", conf.moduleConfig.szDetail);
    EXPECT_STREQ("sensor=S2M", conf.moduleConfig.szParameters);
    EXPECT_EQ(0, countOf(output, "~~~Assertion failed."));
}

TEST_F(SystemConfig, ReleaseKeepsTheModuleCopy)
{
    EXPECT_EQ(0, init(1, makeModule("(max_scheme=6)", 12, "sensor=S2M")));
    ASSERT_NE(nullptr, conf.szUIStyle);
    uinitSysConf(&conf);
    EXPECT_EQ(nullptr, conf.szUIStyle);
    EXPECT_EQ(12, conf.moduleConfig.nModuleId);
    EXPECT_STREQ("(max_scheme=6)", conf.moduleConfig.szDetail);
    EXPECT_STREQ("sensor=S2M", conf.moduleConfig.szParameters);
    EXPECT_EQ(6u, conf.nSchemeSum);
    EXPECT_EQ(1, conf.nDeviceType);
    // A second release finds nothing left to free.
    uinitSysConf(&conf);
}

TEST_F(SystemConfig, ReleaseFreesTheLanguageTexts)
{
    EXPECT_EQ(0, init(1));
    std::vector<LanguageConf> languages(2);
    languages[0] = {1, strdup("language one"), strdup("common one")};
    languages[1] = {2, nullptr, strdup("common two")};
    conf.pstLanguage = languages.data();
    conf.nLanguageSum = 2;
    uinitSysConf(&conf);  // the sanitizer's leak check sees any text left behind
    EXPECT_EQ(nullptr, languages[0].szLanguageFile);
    EXPECT_EQ(nullptr, languages[0].szCommonFile);
    EXPECT_EQ(nullptr, languages[1].szCommonFile);
    EXPECT_EQ(languages.data(), conf.pstLanguage);
    conf.pstLanguage = nullptr;
    conf.nLanguageSum = 0;
}

}  // namespace
