// The key catalogue as a host reads it: the map's rows, the lookups both
// ways, and for every key, on an ordinary and on the thermal channel, the
// route a set really takes (the processor's call log, the video module's
// notifications) against the route the catalogue gives.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "HostHarness.h"
#include "sensorcontroller/SensorKeyCatalogue.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

class KeyCatalogueTest : public HostTest {};

TEST_F(KeyCatalogueTest, EntriesAreTheMapsRowsInOrder)
{
    const keycmd* pMap = m_h->access().keyCmdMap();
    ASSERT_NE(nullptr, pMap);
    ASSERT_EQ(138u, getSensorKeyCount());
    ASSERT_EQ(getSensorKeyCount(), m_h->access().keyCmdNum());
    for (u32 i = 0; i < getSensorKeyCount(); ++i) {
        const SensorKeyInfo* pInfo = getSensorKeyAt(i);
        ASSERT_NE(nullptr, pInfo);
        SCOPED_TRACE(pInfo->szName);
        EXPECT_EQ(pMap[i].key, pInfo->nKey);
        EXPECT_EQ(pMap[i].ia_cmd, pInfo->nCommand);
        EXPECT_STREQ(pMap[i].key_name, pInfo->szName);
        const std::string strHandler = pInfo->szHandler;
        EXPECT_EQ(strHandler.empty() ? "NULL" : "&ISensorController::" + strHandler, pMap[i].func_name);
        EXPECT_EQ(pInfo->eRoute == SENSOR_ROUTE_STORE_ONLY, pMap[i].func == nullptr);
        EXPECT_EQ(pInfo, findSensorKey(pInfo->nKey));
        EXPECT_EQ(pInfo, findSensorKeyByName(pInfo->szName));
    }
    EXPECT_EQ(nullptr, getSensorKeyAt(getSensorKeyCount()));
    EXPECT_EQ(nullptr, getSensorKeyAt(0xFFFFFFFFu));
}

TEST(KeyCatalogueLookupTest, NamesAndCommandsBothWays)
{
    struct ByName {
        const char* name;
        u32 key;  // 0: not found
    };
    const ByName names[] = {
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS},
        {"brightness", KEY_BRIGHTNESS},
        {"Dn_Mode", KEY_DN_MODE},
        {"key_pano_yaw_4", KEY_PANO_YAW_4},
        {"IA_CMD_UI_SHUTTER_RESET", IA_CMD_UI_SHUTTER_RESET},
        {"ia_cmd_ui_shutter_reset", IA_CMD_UI_SHUTTER_RESET},
        {"ui_shutter_reset", 0},
        {"KEY_", 0},
        {"", 0},
        {"brightness ", 0},
        {"KEY_WDR_SWITCH_STATE", 0},  // a video notification, not a key of the map
    };
    for (const ByName& k : names) {
        SCOPED_TRACE(k.name);
        const SensorKeyInfo* pInfo = findSensorKeyByName(k.name);
        EXPECT_EQ(k.key, pInfo ? pInfo->nKey : 0u);
    }
    EXPECT_EQ(nullptr, findSensorKeyByName(nullptr));

    struct ByCommand {
        u32 command;
        u32 key;  // 0: not found
    };
    // Keys sent as another number than their own, and numbers that are a key but no command.
    const ByCommand commands[] = {
        {34, KEY_BRIGHTNESS},       {85, KEY_IRIS_SIZE},        {83, KEY_IRIS_UP},
        {168, KEY_WHITE_SWITCH},    {2464, KEY_SENSOR_FPS},     {KEY_SENSOR_FPS, 0},
        {KEY_WHITE_MANUAL_STRG_FAR, 0}, {KEY_SCHEME_MODE, 0},   {0, 0},
    };
    for (const ByCommand& k : commands) {
        SCOPED_TRACE(k.command);
        const SensorKeyInfo* pInfo = findSensorKeyByCommand(k.command);
        EXPECT_EQ(k.key, pInfo ? pInfo->nKey : 0u);
    }
    EXPECT_EQ(nullptr, findSensorKey(KEY_WDR_SWITCH_STATE));
    EXPECT_EQ(SENSOR_ROUTE_PROCESSOR, getSensorKeyRoute(12345, 1));
}

// The routes that differ from channel to channel, written out.
TEST(KeyCatalogueLookupTest, RoutesByChannel)
{
    struct Case {
        u32 key;
        SensorKeyRoute channel1;
        SensorKeyRoute channel2;
    };
    const Case cases[] = {
        {KEY_BRIGHTNESS, SENSOR_ROUTE_PROCESSOR, SENSOR_ROUTE_PROCESSOR},
        {KEY_MIRROR, SENSOR_ROUTE_PROCESSOR, SENSOR_ROUTE_PROCESSOR},
        {KEY_NONE_COLOR_MODE, SENSOR_ROUTE_PROCESSOR, SENSOR_ROUTE_VIDEO_ONLY},
        {KEY_TEMPERATURE_STRIP_SWITCH, SENSOR_ROUTE_PROCESSOR, SENSOR_ROUTE_VIDEO_ONLY},
        {KEY_PANO_STITCH_DIST, SENSOR_ROUTE_VIDEO_ONLY, SENSOR_ROUTE_VIDEO_ONLY},
        {KEY_SCHEME_START_HOUR, SENSOR_ROUTE_STORE_ONLY, SENSOR_ROUTE_STORE_ONLY},
        {KEY_SCHEME_MODE, SENSOR_ROUTE_STORE_ONLY, SENSOR_ROUTE_STORE_ONLY},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(k.channel1, getSensorKeyRoute(k.key, 1));
        EXPECT_EQ(k.channel1, getSensorKeyRoute(k.key, 3));
        EXPECT_EQ(k.channel2, getSensorKeyRoute(k.key, 2));
    }
    EXPECT_TRUE(findSensorKey(KEY_ANTI_SHAKE_SWITCH)->bChannel2PastMap);
    EXPECT_FALSE(findSensorKey(KEY_BRIGHTNESS)->bChannel2PastMap);
}

// Every key set as a host sets it: the processor hears its command exactly
// when the catalogue says so, and the video side alone hears a video-only key.
void expectEveryKeyTakesItsRoute(HostHarness& h, int p_nChannel)
{
    ASSERT_EQ(p_nChannel, h.simChannel() + 1);
    for (u32 i = 0; i < getSensorKeyCount(); ++i) {
        const SensorKeyInfo& info = *getSensorKeyAt(i);
        SCOPED_TRACE(info.szName);
        const SensorKeyRoute eRoute = getSensorKeyRoute(info.nKey, p_nChannel);
        // Past the map the handler is handed the key itself.
        const u32 nCommand = p_nChannel == 2 && info.bChannel2PastMap ? info.nKey : info.nCommand;
        s32 nValue = 1;
        sim::getValue(h.simChannel(), static_cast<int>(nCommand), nValue);  // a value the processor accepts
        h.clearLogs();
        h.controller().setParameter(static_cast<int>(info.nKey), nValue, false);
        const size_t nSets = sim::countCalls(sim::kAny, sim::kAny, IA_CMD_OPT_SET);
        switch (eRoute) {
        case SENSOR_ROUTE_PROCESSOR:
            EXPECT_EQ(1u, nSets);
            EXPECT_EQ(1u, sim::countCalls(h.simChannel(), static_cast<int>(nCommand), IA_CMD_OPT_SET));
            break;
        case SENSOR_ROUTE_VIDEO_ONLY:
            EXPECT_EQ(0u, nSets);
            EXPECT_EQ((std::vector<VideoNotification>{{p_nChannel, static_cast<int>(info.nKey), nValue}}),
                      h.video().notifications());
            break;
        case SENSOR_ROUTE_STORE_ONLY:
            EXPECT_EQ(0u, nSets);
            EXPECT_TRUE(h.video().notifications().empty());
            break;
        }
    }
}

TEST_F(KeyCatalogueTest, EveryKeyTakesItsRouteOnAnOrdinaryChannel)
{
    expectEveryKeyTakesItsRoute(*m_h, 1);
}

TEST_F(KeyCatalogueTest, EveryKeyTakesItsRouteOnTheThermalChannel)
{
    restart(HostSetup().onChannel(2));
    expectEveryKeyTakesItsRoute(*m_h, 2);
}

}  // namespace
