// The host's ways back to recorded and saved values.
#include <gtest/gtest.h>

#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;

namespace {

// Googletest constructs this fixture anew for each test, so the setup with the sample module is
// passed to the base class every time. The tests compare three places a value can be: the
// processor, the row in memory and the scheme file.
class Restore : public HostTest {
protected:
    Restore() : HostTest(HostSetup().withSampleModule()) {}

    ISensorController& c() { return controller(); }
};

TEST_F(Restore, RestoreSendsTheRecordedValueAgain)
{
    // With false as the last argument the value reaches the processor but not the row: the
    // processor now holds 1 while the row still holds 0, which is what restore sends below.
    ASSERT_EQ(0, c().setParameter(KEY_EXPOSE_MODE, 1, false));
    ASSERT_EQ(1, m_h->processorValue(KEY_EXPOSE_MODE));
    const Records row = m_h->row(0);

    sensordll_sim::clearCallLog();
    EXPECT_EQ(0, c().restore(KEY_EXPOSE_MODE));
    EXPECT_EQ(Sets({{KEY_EXPOSE_MODE, 0}}), m_h->setsInOrder());
    EXPECT_EQ(row, m_h->row(0));
}

TEST_F(Restore, RestoreOfAKeyOutsideTheRowIsReported)
{
    sensordll_sim::clearCallLog();
    testing::internal::CaptureStdout();
    // A key without a record in the row has no value to send, so the call returns -1 and no set
    // reaches the processor.
    EXPECT_EQ(-1, c().restore(5));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("restore key(5) failed! make sure it is sensor ui key")) << out;
    EXPECT_EQ(Sets(), m_h->setsInOrder());
}

TEST_F(Restore, RestoreAeModeStopsAtAFailingFocusMode)
{
    ASSERT_EQ(0, c().setParameter(KEY_EXPOSE_MODE, 1, false));
    // The focus mode is set before the exposure mode, so this single failure ends the first call
    // with exposure still at 1. The failure is then used up, and the second call gets through to
    // send 0.
    sensordll_sim::injectFailure(0, KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_SET, sensordll_sim::kErrNotAllowed, 1);
    sensordll_sim::clearCallLog();
    EXPECT_FALSE(c().restoreAeMode());
    EXPECT_EQ(0u, sensordll_sim::countCalls(0, KEY_EXPOSE_MODE, IA_CMD_OPT_SET));
    EXPECT_EQ(1, m_h->processorValue(KEY_EXPOSE_MODE));

    EXPECT_TRUE(c().restoreAeMode());
    EXPECT_EQ(0, m_h->processorValue(KEY_EXPOSE_MODE));
}

TEST_F(Restore, ResetToLastParametersSendsExactlyTheUnsavedChanges)
{
    // The flush makes file and row equal, so the two changes that follow are the only differences
    // the reset can find.
    ASSERT_EQ(0, c().flush());
    const std::string saved = m_h->root().read(m_h->schemeFile(0));
    ASSERT_EQ(0, c().setParameters("(2337,40)(34,70)", true));

    sensordll_sim::clearCallLog();
    EXPECT_TRUE(c().resetToLastParameters());
    // Row order, not the order of the changes.
    EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 50}}), m_h->setsInOrder());
    EXPECT_EQ(m_h->fileRecords(m_h->schemeFile(0)), m_h->row(0));
    EXPECT_EQ(saved, m_h->root().read(m_h->schemeFile(0)));
    // The bit must be cleared again, since a host's scheme switch is refused while it stays set.
    EXPECT_EQ(0u, m_h->access().flags() & restoring_flag);

    // Nothing left to undo.
    sensordll_sim::clearCallLog();
    EXPECT_TRUE(c().resetToLastParameters());
    EXPECT_EQ(Sets(), m_h->setsInOrder());
}

TEST_F(Restore, ResetToLastParametersWithTheFactoryRowCurrentDoesNothing)
{
    // The index equal to the scheme count selects the factory row. Removing the file of scheme 0
    // shows that the reset does not depend on it here.
    ASSERT_TRUE(c().setParamScheme(m_h->schemeSum()));
    m_h->root().remove(m_h->schemeFile(0));
    sensordll_sim::clearCallLog();
    EXPECT_TRUE(c().resetToLastParameters());
    EXPECT_EQ(Sets(), m_h->setsInOrder());
}

TEST_F(Restore, ResetToLastParametersStopsAtAFailingHandler)
{
    ASSERT_EQ(0, c().setParameters("(34,70)(2337,40)", true));
    sensordll_sim::injectFailure(0, KEY_SATURATION, IA_CMD_OPT_SET, sensordll_sim::kErrNotAllowed, 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c().resetToLastParameters());
    testing::internal::GetCapturedStdout();
    // Brightness comes before saturation in the row, so it is already back from 70 to 50 when the
    // saturation set fails and leaves 40 in place.
    EXPECT_EQ(50, valueOf(m_h->row(0), KEY_BRIGHTNESS));
    EXPECT_EQ(40, valueOf(m_h->row(0), KEY_SATURATION));
    EXPECT_EQ(0u, m_h->access().flags() & restoring_flag);
}

TEST_F(Restore, MissingOrShortFileRestoresNothing)
{
    enum Damage { kNoFile, kEmpty, kOneRecordShort };
    for (Damage damage : {kNoFile, kEmpty, kOneRecordShort}) {
        SCOPED_TRACE(damage);
        // Recording and flushing at the start of each round rebuilds a whole file after the damage
        // done by the previous one.
        ASSERT_EQ(0, c().setParameter(KEY_SATURATION, 30, true));
        ASSERT_EQ(0, c().flush());
        const std::string whole = m_h->root().read(m_h->schemeFile(0));
        if (kNoFile == damage)
            m_h->root().remove(m_h->schemeFile(0));
        else
            m_h->root().write(m_h->schemeFile(0),
                              kEmpty == damage ? "" : whole.substr(0, whole.size() - sizeof(KeyVal)));
        // Unsaved changes the reload would undo.
        ASSERT_EQ(0, c().setParameters("(34,70)(2337,40)", true));
        // Taken after the unsaved changes, so the comparison below proves that a refused reload
        // keeps 70 and 40 in the row.
        const Records row = m_h->row(0);

        sensordll_sim::clearCallLog();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c().resetToLastParameters());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find("nFileLen >= nRowLen")) << out;
        EXPECT_EQ(Sets(), m_h->setsInOrder());
        EXPECT_EQ(row, m_h->row(0));
        EXPECT_EQ(0u, m_h->access().flags() & restoring_flag);
    }
}

}  // namespace
