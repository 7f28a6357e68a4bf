// System configuration: scheme count, device type, the choice of style and
// diversity files, the module copy and its release.

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "ConsoleOutput.h"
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

// The steps of the configuration report as initSysConf.
TEST_F(SystemConfig, StatementsOfTheStepsAreHeadedWithInitSysConf)
{
    root.remove(kMachineInfo);
    root.remove(std::string(kStyleDir) + "Style_dome.xml");
    init(1, makeModule("(max_scheme=65)" + std::string(600, 'd')));
    for (const char* part : {"detail length(", "nSchemeSum(65)", "machineinfo.ini\", machineInfo)   ~~~Assertion",
                             "DeviceType::IPCAMERA == p_stSysConf->nDeviceType",
                             "getFileLen(strStyleFileName.c_str())) > 0   ~~~Assertion"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ("initSysConf", sensortest::headerFunction(output, part)) << output;
    }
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

TEST_F(SystemConfig, LanguageTableFromTheLanguageFolder)
{
    const std::string dir = "/hd1/moduleConfig/sensorConfig/language/";
    root.write(dir + "Languages.xml",
               "<languages><language id=\"7\" name=\"Seven\"/><language id=\"2\"/><language id=\"x2\"/>"
               "<language id=\"7\"/><language/><language id=\"99999999999\"/><language id=\"3\"/></languages>");
    for (const char* id : {"7", "2", "3"})
        root.write(dir + "Language_" + id + ".xml", std::string("language ") + id);
    root.write(dir + "Common_7.xml", "common 7");
    root.write(dir + "Common_2.xml", "");

    EXPECT_EQ(0, init(1));
    struct Entry {
        s32 id;
        const char* language;
        const char* common;  // null: the listed file is missing
    } const expected[] = {{7, "language 7", "common 7"}, {2, "language 2", ""}, {3, "language 3", nullptr}};
    ASSERT_EQ(std::size(expected), conf.nLanguageSum);
    for (u32 i = 0; i < conf.nLanguageSum; ++i) {
        SCOPED_TRACE(i);
        const LanguageConf& entry = conf.pstLanguage[i];
        EXPECT_EQ(expected[i].id, entry.nLanguageId);
        ASSERT_NE(nullptr, entry.szLanguageFile);
        EXPECT_STREQ(expected[i].language, entry.szLanguageFile);
        if (expected[i].common)
            EXPECT_STREQ(expected[i].common, entry.szCommonFile);
        else
            EXPECT_EQ(nullptr, entry.szCommonFile);
    }
    // Bad, repeated and missing ids and the missing common file, each once.
    EXPECT_EQ(4, countOf(output, "parseLanguageId(szId, nId) && !holdsLanguage(*p_stSysConf, nId)"));
    EXPECT_EQ(1, countOf(output, "pathExists(szFileName)"));
    EXPECT_EQ(5, countOf(output, "~~~Assertion failed."));

    // Released with the rest (the sanitizer's leak check sees anything left);
    // a second release finds nothing.
    uinitSysConf(&conf);
    EXPECT_EQ(nullptr, conf.pstLanguage);
    EXPECT_EQ(0u, conf.nLanguageSum);
    uinitSysConf(&conf);
}

TEST_F(SystemConfig, LanguageTableLimits)
{
    const std::string table = "/hd1/moduleConfig/sensorConfig/language/Languages.xml";
    std::string many = "<languages>";
    for (int id = 0; id < 40; ++id) {
        many += "<language id=\"" + std::to_string(id) + "\"/>";
        root.write("/hd1/moduleConfig/sensorConfig/language/Language_" + std::to_string(id) + ".xml", "l");
        root.write("/hd1/moduleConfig/sensorConfig/language/Common_" + std::to_string(id) + ".xml", "c");
    }
    struct Case {
        const char* what;
        std::string text;  // empty: no table file
        u32 languages;
        int reports;
    } const cases[] = {
        {"no language folder", "", 0, 0},
        {"a table that is not XML", "<languages><language id=", 0, 1},
        {"an empty table", "<languages/>", 0, 0},
        {"more languages than the table holds", many + "</languages>", 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text.empty())
            root.remove(table);
        else
            root.write(table, c.text);
        EXPECT_EQ(0, init(1));
        EXPECT_EQ(c.languages, conf.nLanguageSum);
        EXPECT_EQ(c.reports, countOf(output, "~~~Assertion failed."));
    }
}

}  // namespace
