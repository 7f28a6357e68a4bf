// Commands whose value is a record rather than one word, reached through
// every host entry point that takes a bare key: one number never stands in
// for a record. Keys the map routes to a record builder still send whole
// records; the rest are refused before the processor sees them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

struct RecordCommand {
    int cmd;
    u32 words;    // the record's size in 32-bit words
    bool mapped;  // the key-command map builds the record for a set
};

// The records of the processor interface and the commands that carry them.
const RecordCommand kRecordCommands[] = {
    {KEY_DTN_THR, 3, true},        {KEY_NTD_THR, 3, true}, {KEY_DN_SENSITIVITY, 3, true},
    {KEY_DTN_H, 4, true},          {KEY_DTN_M, 4, true},   {KEY_NTD_H, 4, true},
    {KEY_NTD_M, 4, true},          {IA_CMD_CAMERA_VERSION, 13, false},
    {IA_CMD_SENSOR_CHECK, 4, false}, {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, 17, false},
};

class RecordCommands : public HostTest {
protected:
    ISensorController& c() { return controller(); }
    size_t callsOf(int cmd) { return sim::countCalls(sim::kAny, cmd, sim::kAny); }
};

// The thermal style lists none of these keys, so every read would go to the processor.
TEST_F(RecordCommands, ReadsNeverHandTheProcessorOneWordForARecord)
{
    restart(HostSetup().onMachine("thermal"));
    for (const RecordCommand& k : kRecordCommands) {
        SCOPED_TRACE(k.cmd);
        ASSERT_EQ(nullptr, m_h->currentRecord(static_cast<u32>(k.cmd)));
        const std::string strIds = "(" + std::to_string(k.cmd) + ")";

        int nValue = 77;
        bool bRead = true;
        std::string strOut = captured([&] { bRead = c().getParameter(k.cmd, nValue); });
        EXPECT_FALSE(bRead);
        EXPECT_EQ(77, nValue);
        EXPECT_TRUE(contains(strOut, "~~~Assertion failed.")) << strOut;

        std::string strPairs = "left over";
        EXPECT_TRUE(c().getParameters(strIds, strPairs));
        EXPECT_EQ("", strPairs);
        std::string strMixed;
        EXPECT_TRUE(c().getParameters("(34," + std::to_string(k.cmd) + ",2337)", strMixed));
        EXPECT_TRUE(contains(strMixed, "(34,")) << strMixed;
        EXPECT_TRUE(contains(strMixed, "(2337,")) << strMixed;

        std::vector<std::string> ids;
        EXPECT_TRUE(c().parseSensorParameter(strIds, ids));
        EXPECT_EQ(std::vector<std::string>{std::to_string(k.cmd)}, ids);

        EXPECT_EQ(0u, callsOf(k.cmd));
    }
}

TEST_F(RecordCommands, SetsSendWholeRecordsOrAreRefused)
{
    for (const RecordCommand& k : kRecordCommands) {
        SCOPED_TRACE(k.cmd);
        const u32 nKey = static_cast<u32>(k.cmd);
        const int nRefused = k.mapped ? 0 : -k.cmd;
        const std::string strPair = "(" + std::to_string(k.cmd) + ",3)";
        // Each entry point with a value the row does not hold yet, so nothing is skipped.
        struct EntryPoint {
            const char* name;
            std::function<int(s32)> set;
        } entries[] = {
            {"setParameter", [&](s32 v) { return c().setParameter(k.cmd, v, true); }},
            {"setParameters text",
             [&](s32 v) { return c().setParameters("(" + std::to_string(k.cmd) + "," + std::to_string(v) + ")", true); }},
            {"setParameters list",
             [&](s32 v) {
                 KeyVal stList[] = {{nKey, v}};
                 return c().setParameters(stList, 1, true);
             }},
        };
        s32 nValue = 1;  // 2, 3, 4: inside every record command's range (the sensitivity takes 1 to 7)
        for (const EntryPoint& e : entries) {
            SCOPED_TRACE(e.name);
            m_h->clearLogs();
            int nRet = 1;
            std::string strOut = captured([&] { nRet = e.set(++nValue); });
            EXPECT_EQ(nRefused, nRet);
            const std::vector<sim::CallRecord> calls = sim::callLog();
            if (k.mapped) {
                ASSERT_EQ(1u, calls.size());
                EXPECT_EQ(k.cmd, calls[0].cmd);
                EXPECT_EQ(k.words, calls[0].wordCount);
            } else {
                EXPECT_TRUE(calls.empty());
                EXPECT_TRUE(contains(strOut, "~~~Assertion failed.")) << strOut;
            }
        }

        // A refused record stops a list like a failing handler: what came before stays applied.
        if (!k.mapped) {
            m_h->clearLogs();
            EXPECT_EQ(nRefused, c().setParameters("(34,61)" + strPair + "(2337,62)", true));
            EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 61}}), m_h->setsInOrder());
            s32 nStored = 0;
            ASSERT_TRUE(m_h->stored(KEY_BRIGHTNESS, nStored));
            EXPECT_EQ(61, nStored);
            ASSERT_EQ(0, c().setParameter(KEY_BRIGHTNESS, 50, true));
        }
    }
}

}  // namespace
