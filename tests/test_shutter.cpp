// The maximum shutter as a position in the processor's list of allowed
// values, driven as a host drives it against the simulated processor.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

class Shutter : public HostTest {
protected:
    // The allowed list and the processor's current value, as a mounted sensor would report them.
    void offer(const std::vector<s32>& list, s32 current)
    {
        ASSERT_TRUE(sim::setRange(kChannel, KEY_MAX_SHUTTER, list.empty() ? 0 : list[0], list));
        ASSERT_TRUE(sim::setValue(kChannel, KEY_MAX_SHUTTER, current));
        sim::clearCallLog();
    }

    // Every value the controller set for the shutter agrees with the processor's final value.
    s32 shutterNow() { return m_h->processorValue(KEY_MAX_SHUTTER); }
    std::vector<s32> shutterSets() { return m_h->valuesSet(KEY_MAX_SHUTTER); }

    int recordedShutter()
    {
        int value = -1;
        EXPECT_TRUE(controller().getParameter(KEY_MAX_SHUTTER, value));
        return value;
    }
};

TEST_F(Shutter, PositionAndStepsInTheMiddle)
{
    offer({10, 20, 30}, 20);
    int index = -1;
    EXPECT_TRUE(controller().getShutterValue(index));
    EXPECT_EQ(1, index);

    EXPECT_TRUE(controller().shutterUp());
    EXPECT_EQ(std::vector<s32>{30}, shutterSets());
    EXPECT_EQ(30, recordedShutter());

    offer({10, 20, 30}, 20);
    EXPECT_TRUE(controller().shutterDown());
    EXPECT_EQ(std::vector<s32>{10}, shutterSets());
    EXPECT_EQ(10, recordedShutter());
}

TEST_F(Shutter, SetByPosition)
{
    offer({10, 20, 30}, 20);
    for (int index : {0, 2, 1}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(controller().setShutterValue(index));
        EXPECT_EQ(10 * (index + 1), shutterNow());
        EXPECT_EQ(10 * (index + 1), recordedShutter());
    }
    for (int index : {-1, 3, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        sim::clearCallLog();
        EXPECT_FALSE(controller().setShutterValue(index));
        EXPECT_TRUE(shutterSets().empty());
    }
    ASSERT_TRUE(sim::injectFailure(kChannel, KEY_MAX_SHUTTER, IA_CMD_OPT_SET, sim::kErrNotAllowed, 1));
    EXPECT_FALSE(controller().setShutterValue(0));
}

// At either end the step sets the current value again and reports that set.
TEST_F(Shutter, StepsStopAtTheEnds)
{
    struct Case {
        const char* name;
        bool (ISensorController::*step)();
        s32 current;
    } cases[] = {
        {"up at the end", &ISensorController::shutterUp, 30},
        {"down at the start", &ISensorController::shutterDown, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::clearFailures();
        offer({10, 20, 30}, c.current);
        EXPECT_TRUE((controller().*c.step)());
        EXPECT_EQ(c.current, shutterNow());
        for (s32 v : shutterSets())
            EXPECT_EQ(c.current, v);
        EXPECT_EQ(c.current, recordedShutter());

        // The set's failure is the step's.
        ASSERT_TRUE(controller().setShutterValue(1));
        offer({10, 20, 30}, c.current);
        ASSERT_TRUE(sim::injectFailure(kChannel, KEY_MAX_SHUTTER, IA_CMD_OPT_SET, sim::kErrNotAllowed, 1));
        EXPECT_FALSE((controller().*c.step)());
    }
}

// Nothing is set when the current value has no position.
TEST_F(Shutter, NoPositionNoStep)
{
    struct Case {
        const char* name;
        std::vector<s32> list;
        s32 current;
        bool unreadable;
    } cases[] = {
        {"value not in the list", {10, 20, 30}, 25, false},
        {"value unreadable", {10, 20, 30}, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::clearFailures();
        offer(c.list, c.current);
        if (c.unreadable) {
            ASSERT_TRUE(sim::injectFailure(kChannel, KEY_MAX_SHUTTER, IA_CMD_OPT_GET, sim::kErrUnsupported));
        }
        int index = -7;
        EXPECT_FALSE(controller().getShutterValue(index));
        EXPECT_EQ(-7, index);
        EXPECT_FALSE(controller().shutterUp());
        EXPECT_FALSE(controller().shutterDown());
        EXPECT_TRUE(shutterSets().empty());
    }
}

// 49 not among the processor's dynamic commands: no list at all.
TEST_F(Shutter, EmptyList)
{
    ASSERT_TRUE(sim::setDynamicCmdList(kChannel, {KEY_EXPOSE_MODE, KEY_FIX_SHUTTER, KEY_IRIS_POSITION}));
    sim::clearCallLog();
    int index = -7;
    EXPECT_FALSE(controller().setShutterValue(0));
    EXPECT_EQ(0u, sim::countCalls(kChannel, KEY_MAX_SHUTTER, IA_CMD_OPT_GET));
    EXPECT_FALSE(controller().getShutterValue(index));
    EXPECT_FALSE(controller().shutterUp());
    EXPECT_FALSE(controller().shutterDown());
    EXPECT_EQ(-7, index);
    // The current value is still read before the list is searched.
    EXPECT_EQ(3u, sim::countCalls(kChannel, KEY_MAX_SHUTTER, IA_CMD_OPT_GET));
    EXPECT_TRUE(shutterSets().empty());
}

TEST_F(Shutter, OnlyTheFirstThirtyValuesAreOffered)
{
    std::vector<s32> list;
    for (s32 i = 0; i < 35; ++i)
        list.push_back(100 + 2 * i);
    const s32 last = list[29];

    offer(list, last);
    int index = -1;
    EXPECT_TRUE(controller().getShutterValue(index));
    EXPECT_EQ(29, index);
    EXPECT_TRUE(controller().shutterUp());  // the thirtieth value is the end
    EXPECT_EQ(last, shutterNow());
    EXPECT_FALSE(controller().setShutterValue(30));
    EXPECT_TRUE(controller().setShutterValue(29));

    offer(list, list[30]);
    EXPECT_FALSE(controller().getShutterValue(index));
    EXPECT_FALSE(controller().shutterDown());
    EXPECT_TRUE(shutterSets().empty());
}

}  // namespace
