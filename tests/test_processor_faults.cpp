// The processor refusing any one command of a scheme switch, a restore, a
// return to the saved file and a reset, with each of its refusal codes: the
// list stops at that record, what came before stays applied (and recorded
// where the list records), nothing after it is sent, and the host gets the
// documented result.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

// The simulator's refusals and one code it never gives.
const int kRefusals[] = {sim::kErrArgument, sim::kErrChannel, sim::kErrNotAllowed, sim::kErrUnsupported, 7};

// Scheme 1 differs from scheme 0 in these settings; the revert and the reset
// undo the same changes made to scheme 0.
const char* const kChanges = "(34,80)(2337,20)(2353,70)(2321,30)";

Sets firstSets(const Sets& sets, size_t count)
{
    return Sets(sets.begin(), sets.begin() + static_cast<std::ptrdiff_t>(std::min(count, sets.size())));
}

class ProcessorFaults : public HostTest {
protected:
    ProcessorFaults() : HostTest(HostSetup().withSampleModule()) {}

    ISensorController& c() { return controller(); }

    // The processor refuses the set at this position (0 = the first) of what follows, once.
    void refuseSetAt(size_t position, int code)
    {
        ASSERT_TRUE(sim::injectFailure(kChannel, sim::kAny, IA_CMD_OPT_SET, code, 1, static_cast<int>(position)));
    }

    // The sets of one action, the log emptied before it; failures are cleared
    // after it. What the action printed goes to out when given.
    Sets setsOf(const std::function<void()>& action, std::string* out = nullptr)
    {
        m_h->clearLogs();
        const std::string printed = captured(action);
        if (out)
            *out = printed;
        sim::clearFailures();
        return m_h->setsInOrder();
    }

    s32 processorValue(int cmd) { return m_h->processorValue(cmd); }
    s32 storedIn(u32 scheme, u32 key)
    {
        s32 value = -12345;
        EXPECT_TRUE(m_h->storedIn(scheme, key, value)) << "key " << key;
        return value;
    }
};

TEST_F(ProcessorFaults, SwitchStopsAtTheRefusedRecord)
{
    ASSERT_TRUE(c().setParamScheme(1));
    ASSERT_EQ(0, c().setParameters(kChanges, true));
    ASSERT_TRUE(c().setParamScheme(0));
    const Sets whole = setsOf([&] { EXPECT_TRUE(c().setParamScheme(1)); });
    ASSERT_EQ(4u, whole.size());

    for (size_t position = 0; position < whole.size(); ++position) {
        for (int code : kRefusals) {
            SCOPED_TRACE(testing::Message() << "position " << position << " code " << code);
            ASSERT_TRUE(c().setParamScheme(0));
            refuseSetAt(position, code);
            bool switched = false;
            std::string out;
            const Sets sets = setsOf([&] { switched = c().setParamScheme(1); }, &out);
            EXPECT_TRUE(switched);
            EXPECT_EQ(firstSets(whole, position + 1), sets);
            EXPECT_TRUE(contains(out, "KTS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)"));
            int current = -1;
            EXPECT_TRUE(c().getParamScheme(current));
            EXPECT_EQ(1, current);
            // Applied before the refusal: scheme 1's values; from it on: still scheme 0's.
            for (size_t i = 0; i < whole.size(); ++i) {
                const u32 key = static_cast<u32>(whole[i].first);
                EXPECT_EQ(i < position ? storedIn(1, key) : storedIn(0, key), processorValue(whole[i].first)) << key;
            }
        }
    }
    // Back to scheme 0, every difference is sent again.
    EXPECT_EQ(4u, setsOf([&] { EXPECT_TRUE(c().setParamScheme(0)); }).size());
}

// The worker does not retry a switch that stopped, and switches on later.
TEST_F(ProcessorFaults, WorkerSwitchesAgainAfterARefusal)
{
    ASSERT_TRUE(c().setParamScheme(1));
    ASSERT_EQ(0, c().setParameters(kChanges, true));
    ASSERT_TRUE(c().setParamScheme(0));
    ASSERT_EQ(0, c().setParameter(KEY_SCHEME_MODE, 2, true));

    sim::setLightLevel(kChannel, kNightLight);
    refuseSetAt(1, sim::kErrNotAllowed);
    const Sets night = setsOf([&] { c().sensorThread(); });
    ASSERT_EQ(2u, night.size());
    EXPECT_EQ(1, m_h->access().curScheme());
    EXPECT_EQ(Sets(), setsOf([&] { c().sensorThread(); }));

    sim::setLightLevel(kChannel, kDayLight);
    const Sets day = setsOf([&] { c().sensorThread(); });
    EXPECT_EQ(0, m_h->access().curScheme());
    EXPECT_EQ(4u, day.size());
    for (const auto& set : day)
        EXPECT_EQ(storedIn(0, static_cast<u32>(set.first)), processorValue(set.first)) << set.first;
}

TEST_F(ProcessorFaults, RestoreGivesMinusTheRefusedKey)
{
    for (int code : kRefusals) {
        SCOPED_TRACE(code);
        for (int key : {KEY_BRIGHTNESS, KEY_EXPOSE_MODE}) {
            const s32 before = processorValue(key);
            refuseSetAt(0, code);
            int result = 0;
            const Sets sets = setsOf([&] { result = c().restore(key); });
            EXPECT_EQ(-key, result);
            EXPECT_EQ(1u, sets.size());
            EXPECT_EQ(before, processorValue(key));
        }
        // The focus mode comes first: refused, the exposure mode is not sent.
        for (size_t position : {0u, 1u}) {
            refuseSetAt(position, code);
            bool restored = true;
            const Sets sets = setsOf([&] { restored = c().restoreAeMode(); });
            EXPECT_FALSE(restored);
            ASSERT_EQ(position + 1, sets.size());
            EXPECT_EQ(KEY_AUTO_FOCUS_MODE, sets[0].first);
        }
    }
}

TEST_F(ProcessorFaults, RevertRecordsOnlyWhatCameBeforeTheRefusal)
{
    ASSERT_EQ(0, c().flush());
    const Records saved = m_h->row(0);
    ASSERT_EQ(0, c().setParameters(kChanges, true));
    const Records changed = m_h->row(0);
    const Sets whole = setsOf([&] { EXPECT_TRUE(c().resetToLastParameters()); });
    ASSERT_EQ(4u, whole.size());

    for (size_t position = 0; position < whole.size(); ++position) {
        for (int code : kRefusals) {
            SCOPED_TRACE(testing::Message() << "position " << position << " code " << code);
            ASSERT_EQ(0, c().setParameters(kChanges, true));
            refuseSetAt(position, code);
            bool reverted = true;
            const Sets sets = setsOf([&] { reverted = c().resetToLastParameters(); });
            EXPECT_FALSE(reverted);
            EXPECT_EQ(firstSets(whole, position + 1), sets);
            EXPECT_EQ(0u, m_h->access().flags() & restoring_flag);
            for (size_t i = 0; i < whole.size(); ++i) {
                const u32 key = static_cast<u32>(whole[i].first);
                const s32 expected = valueOf(i < position ? saved : changed, key);
                EXPECT_EQ(expected, storedIn(0, key)) << key;
                EXPECT_EQ(expected, processorValue(whole[i].first)) << key;
            }
        }
    }
}

// A reset first applies the factory row's differences, then starts the
// channel again, which applies scheme 0 whole: a refusal in the first list
// leaves the second to run, a refusal in the second ends it.
TEST_F(ProcessorFaults, ResetStopsEachListAtItsRefusalAndStillStartsAgain)
{
    const Records factory = m_h->row(m_h->schemeSum());
    auto prepare = [&] {
        ASSERT_EQ(0, c().setParameters(kChanges, true));
        ASSERT_EQ(0, c().flush());
    };
    prepare();
    const Sets whole = setsOf([&] { EXPECT_TRUE(c().resetParameters()); });
    ASSERT_TRUE(m_h->access().stopWorker());
    const size_t differences = 4;
    ASSERT_GT(whole.size(), differences + 2);

    const std::set<size_t> positions = {0, 1, 2, 3, differences, (differences + whole.size()) / 2, whole.size() - 1};
    for (size_t position : positions) {
        for (int code : kRefusals) {
            SCOPED_TRACE(testing::Message() << "position " << position << " code " << code);
            prepare();
            refuseSetAt(position, code);
            bool reset = false;
            const Sets sets = setsOf([&] { reset = c().resetParameters(); });
            ASSERT_TRUE(m_h->access().stopWorker());
            EXPECT_TRUE(reset);
            Sets expected = firstSets(whole, position + 1);
            if (position < differences)
                expected.insert(expected.end(), whole.begin() + differences, whole.end());
            EXPECT_EQ(expected, sets);
            // Whatever the processor refused, the channel starts again from the factory set.
            EXPECT_EQ(0, m_h->access().curScheme());
            EXPECT_EQ(factory, m_h->row(m_h->schemeSum()));
            EXPECT_EQ(valueOf(factory, KEY_BRIGHTNESS), storedIn(0, KEY_BRIGHTNESS));
            EXPECT_EQ(m_h->row(0), m_h->fileRecords(m_h->schemeFile(0)));
            EXPECT_EQ(0u, m_h->access().flags() & (resetting_flag | restoring_flag | switching_flag));
        }
    }
}

}  // namespace
