// Power cuts, as the device sees them (the platform's simulated cut,
// PowerCut.h): at every write, fsync, rename and folder sync of a save, a
// version stamp write and a style merge, with unsynced data dropped, torn or
// kept and unsynced names old or new. Afterwards each file is its old
// content or its new one, whole, and the next start brings the channel up
// with defined values and can save again.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "HostHarness.h"
#include "PowerCut.h"

using namespace sensortest;

namespace {

const char* const kStampFile = "/mnt/mtd/code/config_file/ktsversion.cfg";
const char* const kMergeFile = "/tmp/merge_style.xml";
const char* const kStyleFile = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
const char* const kDiversityFile = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";

const powercut::Unsynced kData[] = {powercut::Unsynced::Dropped, powercut::Unsynced::Torn, powercut::Unsynced::Kept};
const powercut::Names kNames[] = {powercut::Names::Old, powercut::Names::New};

std::string stampBytes(u32 version)
{
    const char bytes[] = {static_cast<char>(version & 0xFF), static_cast<char>((version >> 8) & 0xFF),
                          static_cast<char>((version >> 16) & 0xFF), static_cast<char>((version >> 24) & 0xFF)};
    return std::string(bytes, sizeof(bytes));
}

class PowerLoss : public HostTest {
protected:
    const TestRoot& root() { return m_h->root(); }

    // The one file a sequence replaces, before and after it, and the sequence.
    struct Sequence {
        std::string file;
        std::string before;
        std::function<void()> run;
    };

    // Cuts the power at every event of the sequence under every rule and
    // checks the file; each distinct outcome is started once.
    void cutEverywhere(const Sequence& seq)
    {
        const std::string tmp = seq.file + ".tmp";
        auto putBack = [&] {
            root().write(seq.file, seq.before);
            if (root().exists(tmp))
                root().remove(tmp);
        };

        putBack();
        powercut::startRecording(powercut::Cut{-1, powercut::Unsynced::Dropped, powercut::Names::Old});
        captured(seq.run);
        const std::vector<std::string> events = powercut::events();
        powercut::stopRecording();
        const std::string after = root().read(seq.file);
        ASSERT_NE(seq.before, after);
        // The order that makes a replacement survive a cut: data synced before the rename, the folder after it.
        ASSERT_GE(events.size(), 4u);
        const std::string tmpPath = root().path(tmp);
        const std::string filePath = root().path(seq.file);
        EXPECT_EQ("fsync " + tmpPath, events[events.size() - 3]);
        EXPECT_EQ("rename " + tmpPath + " -> " + filePath, events[events.size() - 2]);
        for (size_t i = 0; i + 3 < events.size(); ++i)
            EXPECT_EQ("write " + tmpPath, events[i]);

        std::set<std::string> started;
        for (int at = 0; at < static_cast<int>(events.size()); ++at) {
            for (powercut::Unsynced data : kData) {
                for (powercut::Names names : kNames) {
                    SCOPED_TRACE(testing::Message() << "cut at " << events[static_cast<size_t>(at)] << ", data "
                                                    << static_cast<int>(data) << ", names " << static_cast<int>(names));
                    putBack();
                    powercut::startRecording(powercut::Cut{at, data, names});
                    captured(seq.run);
                    EXPECT_TRUE(powercut::powerWentOff());
                    powercut::stopRecording();

                    ASSERT_TRUE(root().exists(seq.file));
                    const std::string survived = root().read(seq.file);
                    EXPECT_TRUE(survived == seq.before || survived == after) << survived.size() << " bytes";
                    // A start reads the file, never the temporary one; the next save empties that.
                    const std::string state = survived + (root().exists(tmp) ? "|tmp" : "");
                    if (started.insert(state).second)
                        startAgain();
                }
            }
        }
        putBack();
    }

    // The next start on the same device: every row holds defined values (its
    // file's, whole), the stamp is this version, and a save works.
    void startAgain()
    {
        ISensorController next;
        next.setChannelID(1);
        captured([&] { ASSERT_TRUE(next.init(makeModule())); });
        ISensorControllerTestAccess access(next);
        for (u32 s = 0; s < access.sysConf().nSchemeSum; ++s) {
            SCOPED_TRACE(s);
            Records row;
            for (u32 i = 0; i < access.keyValSum(); ++i)
                row.emplace_back(access.row(s)[i].key, access.row(s)[i].value);
            EXPECT_EQ(row, m_h->fileRecords(m_h->schemeFile(static_cast<int>(s))));
        }
        EXPECT_EQ(stampBytes(access.version()), root().read(kStampFile));
        EXPECT_EQ(0, next.setParameter(KEY_BRIGHTNESS, 77, true));
        EXPECT_EQ(0, next.flush());
        EXPECT_EQ(77, valueOf(m_h->fileRecords(m_h->schemeFile(0)), KEY_BRIGHTNESS));
        captured([&] { next.uinit(); });
    }
};

TEST_F(PowerLoss, SaveOfAScheme)
{
    ASSERT_EQ(0, controller().setParameter(KEY_BRIGHTNESS, 61, true));
    const std::string file = m_h->schemeFile(0);
    cutEverywhere({file, root().read(file), [&] { controller().flush(); }});
}

// A new version's stamp follows the deletion of the old files: a cut leaves
// the old stamp (the next start deletes them again) or the new one.
TEST_F(PowerLoss, VersionStampWrite)
{
    const u32 version = m_h->access().version();
    cutEverywhere({kStampFile, stampBytes(version + 1), [&] { setVersion(version); }});
}

TEST_F(PowerLoss, StyleMerge)
{
    // Another style than the one init merged, so that the merge file changes.
    const std::string style = root().read(kStyleFile) + "<!-- changed -->";
    std::string diversity = root().read(kDiversityFile);
    ModuleConfig module = m_h->access().sysConf().moduleConfig;
    cutEverywhere({kMergeFile, root().read(kMergeFile), [&] {
                       char* text = strdup(style.c_str());
                       mergeStyle(&module, &text, &diversity[0]);
                       free(text);
                   }});
}

}  // namespace
