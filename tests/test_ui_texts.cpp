// The texts of the image-settings page that the host's web interface fetches.
#include <gtest/gtest.h>

#include "HostHarness.h"

using namespace sensortest;

namespace {

class UiTexts : public HostTest {
protected:
    UiTexts() : HostTest(HostSetup().withSampleModule()) {}

    ISensorController& c() { return controller(); }
};

// The sample tree's table: English (1), the fallback, and German (2).
TEST_F(UiTexts, LanguageLookupFallsBackToTheFirstEntry)
{
    const TestRoot& root = m_h->root();
    const std::string dir = "/hd1/moduleConfig/sensorConfig/language/";
    const std::string english = root.read(dir + "Language_1.xml"), german = root.read(dir + "Language_2.xml");
    const std::string englishCommon = root.read(dir + "Common_1.xml"), germanCommon = root.read(dir + "Common_2.xml");
    ASSERT_NE(std::string::npos, german.find("Helligkeit"));

    struct Case {
        int id;
        const std::string& language;
        const std::string& common;
    } const cases[] = {{1, english, englishCommon}, {2, german, germanCommon}, {7, english, englishCommon}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(k.language, c().getUILanguageFile(k.id));
        EXPECT_EQ(k.common, c().getUICommonFile(k.id));
    }

    // A reset initialises again and loads the table afresh.
    ASSERT_TRUE(c().resetParameters());
    EXPECT_EQ(german, c().getUILanguageFile(2));
}

TEST_F(UiTexts, NoLanguagesGiveEmptyTexts)
{
    c().uinit();
    m_h->root().remove("/hd1/moduleConfig/sensorConfig/language");
    ASSERT_TRUE(m_h->start());
    EXPECT_EQ("", c().getUILanguageFile(1));
    EXPECT_EQ("", c().getUICommonFile(1));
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
