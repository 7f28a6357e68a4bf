// The texts of the image-settings page that the host's web interface fetches.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "HostHarness.h"

using namespace sensortest;

namespace {

class UiTexts : public HostTest {
protected:
    UiTexts() : HostTest(HostSetup().withSampleModule()) {}

    void TearDown() override
    {
        // The table is the test's: take it back before uinit releases the texts.
        SysConfig& conf = m_h->access().sysConf();
        for (u32 i = 0; i < conf.nLanguageSum && conf.pstLanguage; ++i) {
            free(conf.pstLanguage[i].szLanguageFile);
            free(conf.pstLanguage[i].szCommonFile);
        }
        conf.pstLanguage = nullptr;
        conf.nLanguageSum = 0;
        HostTest::TearDown();
    }

    ISensorController& c() { return controller(); }

    std::vector<LanguageConf> table;
};

char* copyOf(const char* text)
{
    return text ? strdup(text) : nullptr;
}

TEST_F(UiTexts, EmptyTableGivesEmptyTexts)
{
    EXPECT_EQ("", c().getUILanguageFile(1));
    EXPECT_EQ("", c().getUICommonFile(1));
}

TEST_F(UiTexts, LanguageLookupFallsBackToTheFirstEntry)
{
    table = {{1, copyOf("lang-1"), copyOf("common-1")},
             {2, copyOf("lang-2"), copyOf("common-2")},
             {3, nullptr, nullptr}};
    m_h->access().sysConf().pstLanguage = table.data();
    m_h->access().sysConf().nLanguageSum = static_cast<u32>(table.size());

    struct Case {
        int id;
        const char* language;
        const char* common;
    } cases[] = {{1, "lang-1", "common-1"}, {2, "lang-2", "common-2"}, {7, "lang-1", "common-1"}, {3, "", ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(k.language, c().getUILanguageFile(k.id));
        EXPECT_EQ(k.common, c().getUICommonFile(k.id));
    }
}

TEST_F(UiTexts, StyleFollowsTheShowWdrFlag)
{
    const std::string merged = m_h->access().sysConf().szUIStyle;
    ASSERT_NE(std::string::npos, merged.find("id=\"10\""));

    const std::string style = c().getUIStyleFile();
    EXPECT_NE(std::string::npos, style.find("id=\"34\""));
    EXPECT_EQ(std::string::npos, style.find("id=\"10\""));
    EXPECT_EQ(style, c().getUIStyleFile());

    c().setShowWDRFalg(false);
    EXPECT_NE(std::string::npos, c().getUIStyleFile().find("id=\"10\""));
    EXPECT_EQ(merged, m_h->access().sysConf().szUIStyle);
}

}  // namespace
