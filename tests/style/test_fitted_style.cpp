// The style's one reader: tabs, groups and their conditions, settings with
// their ranges and items, and what counts as a number, on small styles
// written for each rule.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensorstyle/FittedStyle.h"

using sensorstyle::FittedStyle;
using sensorstyle::StyleSetting;

namespace {

TEST(FittedStyle, TabsGroupsSettingsAndItems)
{
    FittedStyle style;
    ASSERT_TRUE(style.parse(R"(<sensorStyle>
      <tab key="exposure" label="Exposure">
        <param id="16" value="0" type="combo" label="Exposure mode">
          <item index="0" label="Auto"/><item index="1" label="Manual"/><item label="no index"/>
        </param>
        <group label="Manual" depends="16:1">
          <param id="50" value="3" type="slider" min="1" max="9" step="2" label="Shutter"/>
          <param id="66" value="0" type="slider" min="5" max="4" depends="16:2" label="Gain"/>
        </group>
      </tab>
      <tab key="image" label="Image"><param id="34" value="50" min="0" label="Brightness"/></tab>
      <param id="34" value="7" label="a second 34"/>
    </sensorStyle>)"));
    ASSERT_EQ(2u, style.tabs().size());
    EXPECT_EQ("image", style.tabs()[1].key);
    EXPECT_EQ("Image", style.tabs()[1].label);
    ASSERT_EQ(5u, style.settings().size());

    const StyleSetting* mode = style.find(16);
    ASSERT_NE(nullptr, mode);
    EXPECT_EQ("exposure", mode->tab);
    EXPECT_EQ("combo", mode->type);
    ASSERT_EQ(2u, mode->items.size());
    EXPECT_EQ("Manual", mode->findItem(1)->label);
    EXPECT_EQ(nullptr, mode->findItem(2));
    EXPECT_FALSE(mode->hasRange());

    const StyleSetting* shutter = style.find(50);
    ASSERT_NE(nullptr, shutter);
    EXPECT_EQ("Manual", shutter->group);
    EXPECT_EQ("16:1", shutter->depends);  // the group's
    EXPECT_TRUE(shutter->hasRange());
    EXPECT_EQ(2, shutter->stepOrOne());
    EXPECT_EQ(3, shutter->defaultValue);

    const StyleSetting* gain = style.find(66);
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ("16:2", gain->depends);  // its own
    EXPECT_TRUE(gain->hasMin && gain->hasMax);
    EXPECT_FALSE(gain->hasRange()) << "bounds the wrong way round allow nothing between";
    EXPECT_EQ(1, gain->stepOrOne());

    const StyleSetting* brightness = style.find(34);
    ASSERT_NE(nullptr, brightness);
    EXPECT_EQ(50, brightness->defaultValue) << "the first of a key in document order";
    EXPECT_TRUE(brightness->hasMin && !brightness->hasMax && !brightness->hasRange());
    EXPECT_EQ("", style.settings()[4].tab);
}

// A number is the whole attribute, in 32 bits; anything else counts as absent.
TEST(FittedStyle, NumbersAreWholeAttributes)
{
    struct Case {
        const char* text;
        bool number;
        int value;
    };
    const Case cases[] = {
        {"12", true, 12},           {"-3", true, -3},         {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1}, {"2147483648", false, 0}, {"12abc", false, 0},
        {" 12", false, 0},          {"", false, 0},           {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FittedStyle style;
        ASSERT_TRUE(style.parse(std::string("<s><p id=\"34\" value=\"0\" min=\"") + c.text + "\"/></s>"));
        ASSERT_NE(nullptr, style.find(34));
        EXPECT_EQ(c.number, style.find(34)->hasMin);
        if (c.number) {
            EXPECT_EQ(c.value, style.find(34)->min);
        }

        ASSERT_TRUE(style.parse(std::string("<s><p id=\"") + c.text + "\" value=\"1\"/></s>"));
        EXPECT_EQ(c.number && c.value >= 0 ? 1u : 0u, style.settings().size()) << "a key is a number, 0 or more";
    }
}

TEST(FittedStyle, WhatIsNoSettingAndTextThatIsNoXml)
{
    FittedStyle style;
    ASSERT_TRUE(style.parse(R"(<s><p id="34"/><p value="3"/><p id="35" value="x"/><t key="k" id="36" value="1"/></s>)"));
    ASSERT_EQ(1u, style.settings().size()) << "an element with id and value is a setting, even with a key";
    EXPECT_EQ(36u, style.settings()[0].key);
    EXPECT_TRUE(style.tabs().empty());

    EXPECT_FALSE(style.parse("<s><p id=\"34\" value=\"1\">"));
    EXPECT_TRUE(style.settings().empty());
    EXPECT_FALSE(style.parse(""));
    EXPECT_EQ(nullptr, style.find(34));
}

// Nothing with an id leaves the page unsaid: each element that is no
// setting, and each key given to a second setting, is a note.
TEST(FittedStyle, WhatThePageLosesIsNoted)
{
    FittedStyle style;
    ASSERT_TRUE(style.parse(R"(<s><p id="34" label="A"/><p id="35" value="x" label="B"/><p id="-1" value="1" label="C"/>
      <p id="36" value="1" label="D"/><p id="36" value="2" label="E"/><p value="3" label="no id"/></s>)"));
    const std::vector<std::string> expected = {
        "the setting \"A\" (id=\"34\") is left off the page: it has no value",
        "the setting \"B\" (id=\"35\") is left off the page: its value \"x\" is no whole number",
        "the setting \"C\" (id=\"-1\") is left off the page: its id is no whole number of 0 or more",
        "the setting \"E\" (id=\"36\") has the id of \"D\": the page shows both, and a change of either is a "
        "change of both",
    };
    EXPECT_EQ(expected, style.notes());
    ASSERT_TRUE(style.parse("<s><p id=\"1\" value=\"1\"/></s>"));
    EXPECT_TRUE(style.notes().empty());
}

}  // namespace
