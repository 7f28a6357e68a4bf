// The simulated processor's ranges against the sample device tree: every
// command of the key-command map allows what the sample styles offer for its
// key, and every sample device's factory settings are taken as they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HostHarness.h"
#include "SampleTree.h"
#include "StyleXml.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

// What the styles offer for one key, over every style and diversity file.
struct Offered {
    bool bounded = false;  // a slider or number: min and max
    s32 lo = 0, hi = 0;
    std::set<s32> items;  // combo items
    bool button = false;
};

void collect(const XmlElement& element, std::map<int, Offered>& offered)
{
    for (const XmlElement* pSetting : settings(element)) {
        Offered& o = offered[std::stoi(pSetting->get("id"))];
        if (pSetting->has("min")) {
            s32 lo = std::stoi(pSetting->get("min")), hi = std::stoi(pSetting->get("max"));
            o.lo = o.bounded ? std::min(o.lo, lo) : lo;
            o.hi = o.bounded ? std::max(o.hi, hi) : hi;
            o.bounded = true;
        }
        for (const XmlElement& item : pSetting->children)
            if (item.has("index"))
                o.items.insert(std::stoi(item.get("index")));
        o.button = o.button || "button" == pSetting->get("type");
    }
}

std::map<int, Offered> offeredBySampleStyles()
{
    namespace fs = std::filesystem;
    std::map<int, Offered> offered;
    const fs::path dir = fs::path(sampleTreeDir()) / "common/hd1/moduleConfig/sensorConfig";
    for (const char* sub : {"style", "styleDiversity"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir / sub)) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            XmlDocument doc;
            EXPECT_TRUE(parseXml(text.str(), doc)) << entry.path();
            for (const XmlElement& top : doc.elements)
                collect(top, offered);
        }
    }
    return offered;
}

std::vector<s32> itemsOf(const ia_dynamic_params_attr_st& range)
{
    return std::vector<s32>(range.item, range.item + std::min<u32>(range.items_cnt, IA_DNA_ITEM_MAX));
}

bool allows(const ia_dynamic_params_attr_st& range, s32 value)
{
    std::vector<s32> items = itemsOf(range);
    if (IA_DNA_TYPE_MIN_MAX == range.type)
        return 2 == items.size() && items[0] <= value && value <= items[1];
    return std::find(items.begin(), items.end(), value) != items.end();
}

std::vector<u32> dynamicCommands(int channel)
{
    dnaCmdList list{};
    EXPECT_EQ(0, ia_ioctrl_v2(channel, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    return std::vector<u32>(list.cmd_list, list.cmd_list + std::min<u32>(list.cmd_cnt, IA_DNA_CMD_MAX));
}

class ProcessorRanges : public HostTest {};

TEST_F(ProcessorRanges, EveryMapCommandAllowsWhatTheSampleStylesOfferForItsKey)
{
    const std::map<int, Offered> offered = offeredBySampleStyles();
    const keycmd* pMap = m_h->access().keyCmdMap();
    ASSERT_NE(nullptr, pMap);
    size_t nChecked = 0;
    for (u32 i = 0; i < m_h->access().keyCmdNum(); ++i) {
        const keycmd& row = pMap[i];
        if (!row.func)
            continue;  // kept in the store only: nothing reaches the processor
        SCOPED_TRACE(std::string(row.key_name) + " command " + std::to_string(row.ia_cmd));
        std::map<int, Offered>::const_iterator it = offered.find(static_cast<int>(row.key));
        ASSERT_NE(offered.end(), it) << "no sample style offers the key";
        const Offered& o = it->second;
        for (int channel = 0; channel < sim::kChannelCount; ++channel) {
            SCOPED_TRACE("processor channel " + std::to_string(channel));
            ia_dynamic_params_attr_st range{};
            ASSERT_EQ(0, ia_ioctrl_v2(channel, static_cast<ia_cmd_e>(row.ia_cmd), IA_CMD_OPT_GET_PARAM_RNAGE, &range));
            const std::vector<s32> items = itemsOf(range);
            const std::vector<u32> dynamic = dynamicCommands(channel);
            if (o.bounded) {
                EXPECT_EQ(static_cast<u32>(IA_DNA_TYPE_MIN_MAX), range.type);
                EXPECT_EQ((std::vector<s32>{o.lo, o.hi}), items);
            } else if (std::count(dynamic.begin(), dynamic.end(), row.ia_cmd)) {
                // The mounted sensor and lens narrow the page's choices.
                EXPECT_EQ(static_cast<u32>(IA_DNA_TYPE_VALUE_LIST), range.type);
                EXPECT_FALSE(items.empty());
                for (s32 item : items)
                    EXPECT_TRUE(o.items.count(item)) << "item " << item << " is no choice of the styles";
            } else if (!o.items.empty()) {
                EXPECT_EQ(static_cast<u32>(IA_DNA_TYPE_VALUE_LIST), range.type);
                EXPECT_EQ(o.items, std::set<s32>(items.begin(), items.end()));
            } else {
                ASSERT_TRUE(o.button) << "the styles give the key neither a range nor choices";
                EXPECT_EQ(static_cast<u32>(IA_DNA_TYPE_VALUE_LIST), range.type);
                EXPECT_EQ((std::vector<s32>{0, 1}), items);
            }
            EXPECT_TRUE(allows(range, range.default_val)) << "default " << range.default_val;
            s32 initial = 0;
            ASSERT_TRUE(sim::getValue(channel, static_cast<int>(row.ia_cmd), initial));
            EXPECT_TRUE(allows(range, initial)) << "initial value " << initial;
        }
        ++nChecked;
    }
    EXPECT_EQ(131u, nChecked);
}

TEST(ProcessorRangesOnSampleDevices, FactorySettingsAreTakenAsTheyStand)
{
    struct Case {
        const char* machine;
        int channel;
    };
    const Case kCases[] = {{"box", 1}, {"dome", 1}, {"lpr", 1}, {"thermal", 1}, {"thermal", 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.machine) + " channel " + std::to_string(c.channel));
        // A channel's module is the machine's module of the same position.
        HostHarness h(HostSetup()
                          .onMachine(c.machine)
                          .onChannel(c.channel)
                          .withSampleModule(static_cast<size_t>(c.channel - 1))
                          .keepingLogs());
        ASSERT_TRUE(h.initialised());
        size_t nSets = 0;
        for (const sim::CallRecord& call : sim::callLog()) {
            if (IA_CMD_OPT_SET != call.option)
                continue;
            ++nSets;
            EXPECT_EQ(0, call.result) << "command " << call.cmd << " value " << call.value;
        }
        EXPECT_GT(nSets, 0u);
    }
}

}  // namespace
