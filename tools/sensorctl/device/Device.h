#ifndef SENSORCTL_DEVICE_H
#define SENSORCTL_DEVICE_H

// The device a profile describes: its state folder as the camera's root, the
// sensor channels its module configuration lists, and for each channel that
// is in use a live controller, driven as the camera application drives it
// (construct, setChannelID, setVideoStreamModule, init ... uinit).

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/CallLog.h"
#include "cli/Names.h"
#include "device/Profiles.h"
#include "cli/StyleModel.h"
#include "sensorcontroller/ISensorController.h"

namespace sensorctl {

// One field of a module's parameters ("sensor=S2M;width=1920;height=1080;
// fps=60"), empty when it has none.
std::string moduleParameter(const std::string& parameters, const std::string& name);

// One channel of the profile: the module entry the camera application would
// hand to init, read from the profile's moduleConfig.xml.
struct ChannelInfo {
    int number = 1;      // the camera (channel) number the controller ends up on
    int requested = 1;   // what setChannelID was given: the module's place in the list
    ModuleConfigure module;
    u32 schemeCount = 4;  // the detail's max_scheme (4 when absent)
};

// The video side of the camera application: reports the module's stream and
// records every notification in the call log.
class ToolVideoModule : public VideoStreamModule {
public:
    ToolVideoModule(CallLog& log, const ModuleConfigure& module);
    int getAVStreamParams(std::vector<AVStreamParam>& out) const override;
    int notifySensorParam(int channel, int key, int value) const override;

private:
    CallLog& m_log;
    std::vector<AVStreamParam> m_streams;
};

// What the processor allows for one command (option 2).
struct ProcessorRange {
    bool minMax = false;      // true: every value from values[0] to values[1]
    s32 defaultValue = 0;
    std::vector<s32> values;  // the allowed values, or the two bounds
    bool allows(s32 value) const;
};
// The processor's allowed values, short: "0..100" for a range or a list
// without gaps, else the first few and a count.
std::string processorRangeText(const ProcessorRange& range);

// A live controller of one channel.
class Channel {
public:
    Channel(const ChannelInfo& info, CallLog& log);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    const ChannelInfo& info() const { return m_info; }
    ISensorController& controller() { return *m_controller; }
    int processorChannel() const { return m_info.number - 1; }

    // The fitted settings page, as last fetched, and names over it.
    const StyleModel& style() const { return m_style; }
    const Names& names() const { return m_names; }
    const std::string& styleText() const { return m_styleText; }
    // Counts the times the fitted style came back different: a reader of
    // the style compares this, not the text.
    unsigned styleGeneration() const { return m_styleGeneration; }
    // What the library's style check named in the error log at this
    // channel's init (each wrong setting element, what is wrong), then what
    // the page leaves out ("page: ...").
    std::vector<std::string> styleFindings() const;
    // Fetches the fitted style again (it follows the processor's ranges).
    void refreshStyle();

    int currentScheme();
    // The scheme mode that switches schemes: scheme 0's, whichever is current
    // (another scheme's own is kept but has no effect).
    int schemeMode();
    // The keys of the current scheme's row, in row order, with their values.
    std::vector<KeyVal> currentRow();
    // The same by key.
    std::map<u32, s32> currentValues();
    // What the processor allows for a command, asked through the controller;
    // false when it reports no range of a kind the tool knows.
    bool processorRange(u32 command, ProcessorRange& range);

private:
    ChannelInfo m_info;
    ToolVideoModule m_video;
    std::unique_ptr<ISensorController> m_controller;
    StyleModel m_style;
    Names m_names{m_style};
    std::string m_styleText;
    unsigned m_styleGeneration = 0;
    std::vector<std::string> m_styleFindings;
};

class Device {
public:
    // A parameter row's records sorted by key, each key once.
    using Records = std::vector<std::pair<u32, s32>>;

    // Makes the state folder from the profile on first use, refuses one the
    // library would damage, points SENSOR_ROOT at it and reads the channels.
    // forReset: damaged parameter files are let through, for a factory
    // reset to make them again.
    Device(const ProfileCatalogue& catalogue, const Profile& profile, const StateFolder& folder,
           bool forReset = false);
    ~Device();

    const Profile& profile() const { return m_profile; }
    const StateFolder& folder() const { return m_folder; }
    const std::vector<ChannelInfo>& channels() const { return m_channels; }
    CallLog& calls() { return m_calls; }
    // The machine information the device was made from.
    const MachineInfo& machine() const { return m_machine; }

    // The channel's live controller, started on first use. number 0: the
    // profile's first channel. UsageError for a channel the profile lacks.
    Channel& channel(int number = 0);
    bool isOpen(int number) const;
    // Every live controller released (uinit): files are whole afterwards;
    // where the lens motors stand is kept for the next run.
    void close();

    // Remembers the scheme and mode a user chose, so the next run starts
    // where this one left off (the library itself starts at scheme 0).
    void rememberScheme(const Channel& channel, int scheme);
    void rememberMode(const Channel& channel, int mode);
    // True when the current scheme holds a value its parameter file does not
    // (or the file cannot be read): what the next flush would change. The
    // factory set is never saved and never unsaved. Reads one small file.
    bool unsaved(Channel& channel) const;
    // The same with the channel's values as just read (currentValues()),
    // for a caller that has them: the row is not read again.
    bool unsaved(Channel& channel, const std::map<u32, s32>& current) const;
    // The same after a change of these keys, with the values the library
    // now holds for them (getParameter): one of them that a read of the row
    // would show (corrected by the processor as that read corrects it) as
    // other than its file's record says so alone; otherwise the row is read.
    bool unsavedAfter(Channel& channel, const std::map<u32, s32>& changed) const;

private:
    void readChannels();
    void restoreChoices(Channel& channel);
    bool unsavedAgainst(Channel& channel, const std::map<u32, s32>* read) const;
    // The records of the current scheme's file; null for the factory set.
    const Records* savedOf(Channel& channel) const;
    // The lens motors' positions, kept in the tool's file of the channel.
    void restoreLens(Channel& channel);
    void rememberLens(Channel& channel);

    Profile m_profile;
    StateFolder m_folder;
    MachineInfo m_machine;
    CallLog m_calls;
    std::vector<ChannelInfo> m_channels;
    std::map<int, std::unique_ptr<Channel>> m_open;
    // The scheme files as last read, by channel and scheme, with what they
    // were read at: unsaved() goes with every change, and a file is read
    // again only once it is another (replaced, grown, written since).
    struct SavedScheme {
        std::string path;
        bool read = false;  // stamp is the file's as read
        struct stat stamp = {};
        Records values;
    };
    const Records& savedRecords(SavedScheme& kept) const;
    mutable std::map<std::pair<int, int>, SavedScheme> m_saved;
};

}  // namespace sensorctl

#endif
