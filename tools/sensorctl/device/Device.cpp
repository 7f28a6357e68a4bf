/*
 * Opens a state folder as a simulated camera, starts a controller for each channel that is used,
 * and tells whether a channel's values differ from its saved scheme file. Device's constructor
 * creates or checks the folder, points the library at it and lists the channels; channel() starts
 * one on first use and puts back the scheme, mode and lens of the last run. Channel wraps one
 * controller and turns its answers into rows, ranges and the parsed settings page. Choices live in
 * one JSON file per channel, and close() stores the lens positions before the controllers go.
 */
#include "device/Device.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/CameraPaths.h"
#include "device/ErrorLog.h"
#include "device/LensMotors.h"
#include "device/Processor.h"
#include "cli/Output.h"
#include "sensorcontroller/platform/MachineInfo.h"
#include "sensorcontroller/platform/SensorRoot.h"

namespace fs = std::filesystem;

namespace sensorctl {

// Finds a value in "name=value" fields split by semicolons: in "fps=30;height=1080", "height"
// gives "1080". The whole text before the equals sign must match, spaces included, and the first
// match wins. A missing name and an empty value both give an empty string.
std::string moduleParameter(const std::string& parameters, const std::string& name)
{
    std::istringstream fields(parameters);
    std::string field;
    while (std::getline(fields, field, ';')) {
        size_t equals = field.find('=');
        if (equals != std::string::npos && field.compare(0, equals, name) == 0)
            return field.substr(equals + 1);
    }
    return std::string();
}

namespace {


// Leaves out untouched when the parameter is missing or empty. Text that does not start with a
// number gives 0, as atoi does.
bool parameterOf(const std::string& parameters, const std::string& name, int& out)
{
    std::string text = moduleParameter(parameters, name);
    if (text.empty())
        return false;
    out = atoi(text.c_str());
    return true;
}

u32 schemeCountOf(const ModuleConfigure& module)
{
    u32 count = 4;  // the library's own default when the detail does not say
    getDetailFieldTou32(module.getDetail().c_str(), "max_scheme", &count);
    return count;
}

// The library decides the camera number itself (a double-sensor device
// drives its sensor as channel 2 whatever the host asks), and the only place
// that shows is the processor channel it talks on. One unlocked status read
// on a controller that is not initialised asks that without changing
// anything; the tool's own entry sees the channel, whatever the processor.
int cameraNumberFor(int requested, CallLog& log)
{
    size_t mark = log.mark();
    int channel = -1;
    {
        // The probe lives in its own block, so it is gone before dropSince runs and what its
        // destruction logs is dropped too.
        ISensorController probe;
        probe.setChannelID(requested);
        int status = 0;
        // Forgetting first keeps the channel of an earlier call from being taken for the probe's
        // answer.
        Processor::forgetLastChannel();
        probe.getCmdExecStatus(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, status);
        channel = Processor::lastChannel();
    }
    log.dropSince(mark);  // the tool's own question, not the user's
    // The processor counts channels from 0 and the tool from 1, so processor channel 1 means
    // camera number 2. A negative channel means no call was seen, and the requested number stands.
    return channel < 0 ? requested : channel + 1;
}

}  // namespace

ToolVideoModule::ToolVideoModule(CallLog& log, const ModuleConfigure& module) : m_log(log)
{
    // The module's own stream, as the camera's video side would report it:
    // its frame rate decides whether wide dynamic range is offered.
    AVStreamParam stream;
    int value = 0;
    if (parameterOf(module.getParameters(), "fps", value))
        stream.setFrameRate(value);
    if (parameterOf(module.getParameters(), "height", value))
        stream.setVideoHeight(value);
    // A module without a positive frame rate reports no stream at all, even when its height is
    // known.
    if (stream.getFrameRate() > 0)
        m_streams.push_back(stream);
}

int ToolVideoModule::getAVStreamParams(std::vector<AVStreamParam>& out) const
{
    out = m_streams;
    return 0;
}

// May be called from the controller's own threads; noteVideo does the locking.
int ToolVideoModule::notifySensorParam(int channel, int key, int value) const
{
    m_log.noteVideo(channel, key, value);
    return 0;
}

// The channel number and the video module are set before init, so that the controller has both
// while it starts. The error log is marked just before init, so the style findings kept are those
// of this start.
Channel::Channel(const ChannelInfo& info, CallLog& log)
    : m_info(info), m_video(log, info.module), m_controller(new ISensorController)
{
    m_controller->setChannelID(m_info.requested);
    m_controller->setVideoStreamModule(&m_video);
    ErrorLogMark beforeInit;
    const bool started = m_controller->init(m_info.module);
    m_styleFindings = beforeInit.styleFindings();
    if (!started)
        throw LibraryError("channel " + std::to_string(m_info.number) + " did not start (init failed)");
    // A constructor that throws does not run its own destructor, so a controller already started
    // has to be stopped here before the error goes on.
    try {
        refreshStyle();
    } catch (...) {
        m_controller->uinit();
        throw;
    }
}

Channel::~Channel()
{
    m_controller->uinit();
}

std::vector<std::string> Channel::styleFindings() const
{
    std::vector<std::string> findings = m_styleFindings;
    for (const std::string& note : m_style.notes())
        findings.push_back("page: " + note);
    return findings;
}

// Fetches the page again and parses it even when its text is the same. The generation rises when
// the text differs, so whoever keeps something derived from the page can compare generations
// instead of texts.
void Channel::refreshStyle()
{
    std::string text = m_controller->getUIStyleFile();
    if (text != m_styleText)
        ++m_styleGeneration;
    m_styleText.swap(text);
    if (!m_style.parse(m_styleText))
        throw LibraryError("the settings page of channel " + std::to_string(m_info.number) +
                           " is not XML; check the style files below hd1/moduleConfig/sensorConfig");
}

int Channel::currentScheme()
{
    // Stays -1 when the controller does not fill it in; savedOf takes a negative scheme as one
    // without a file.
    int scheme = -1;
    m_controller->getParamScheme(scheme);
    return scheme;
}

int Channel::schemeMode()
{
    // No lock is needed: a row's values are read whole, and only the host's
    // own calls, one at a time here, make or free the rows.
    u32 mode = 0;
    m_controller->getKeyValFromCache(0, KEY_SCHEME_MODE, mode);
    return static_cast<int>(mode);
}

std::vector<KeyVal> Channel::currentRow()
{
    std::string text;
    m_controller->getAllParameters(text);
    // The opening brackets in the text give the room for the records, and one more keeps the
    // buffer from being empty when the text is. The row is then cut to the count really parsed.
    std::vector<KeyVal> row(static_cast<size_t>(std::count(text.begin(), text.end(), '(')) + 1);
    u32 count = 0;
    keyval_str2st(text, row.data(), &count, static_cast<u32>(row.size()));
    row.resize(count);
    return row;
}

// A key that comes twice keeps its last value, the same rule byKey follows, so both forms of the
// row compare alike with the saved file.
std::map<u32, s32> Channel::currentValues()
{
    std::map<u32, s32> values;
    for (const KeyVal& record : currentRow())
        values[record.key] = record.value;
    return values;
}

// Asks the processor what a command accepts. False means no usable answer: command 0, a refusal,
// an unknown type, or a minimum and maximum with fewer than two items. The range may have been
// reset by then, so use it after true alone.
bool Channel::processorRange(u32 command, ProcessorRange& range)
{
    ia_dynamic_params_attr_st answer = ia_dynamic_params_attr_st();
    if (command == 0 || m_controller->doIaCmd(command, IA_CMD_OPT_GET_PARAM_RNAGE, &answer) != 0)
        return false;
    // The count comes from the processor and is capped at the array's size before any item is
    // copied.
    u32 count = std::min<u32>(answer.items_cnt, IA_DNA_ITEM_MAX);
    range = ProcessorRange();
    range.defaultValue = answer.default_val;
    if (answer.type == IA_DNA_TYPE_MIN_MAX) {
        if (count < 2)
            return false;
        range.minMax = true;
        range.values = {answer.item[0], answer.item[1]};
        return true;
    }
    if (answer.type != IA_DNA_TYPE_VALUE_LIST)
        return false;
    range.values.assign(answer.item, answer.item + count);
    return true;
}

// Both ends of a minimum and maximum are allowed; a list allows exactly its members, so an empty
// list allows nothing.
bool ProcessorRange::allows(s32 value) const
{
    if (minMax)
        return values.size() == 2 && value >= values[0] && value <= values[1];
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A minimum and maximum must hold two values here, as processorRange fills them. Lists read as
// follows: 1 2 3 gives "1..3", 0 1 gives "0 1", 1 2 4 gives "1 2 4", and a longer list with gaps
// shows its first eight values and the total.
std::string processorRangeText(const ProcessorRange& range)
{
    const std::vector<s32>& v = range.values;
    if (range.minMax)
        return std::to_string(v[0]) + ".." + std::to_string(v[1]);
    if (v.empty())
        return "none";
    // Two neighbours stay a plain list, since "0..1" would be no shorter to read; a run needs
    // three values or more, each one above the last.
    bool contiguous = v.size() > 2;
    for (size_t i = 1; i < v.size() && contiguous; ++i)
        contiguous = v[i] == v[i - 1] + 1;
    if (contiguous)
        return std::to_string(v.front()) + ".." + std::to_string(v.back());
    std::string out;
    for (size_t i = 0; i < v.size() && i < 8; ++i)
        out += (i ? " " : "") + std::to_string(v[i]);
    if (v.size() > 8)
        out += " ... (" + std::to_string(v.size()) + " values)";
    return out;
}

Device::Device(const ProfileCatalogue& catalogue, const Profile& profile, const StateFolder& folder,
               bool forReset)
    : m_profile(profile), m_folder(folder)
{
    std::error_code ec;
    std::string made = m_folder.profileName();
    // A missing folder, or an empty one without a profile name, is filled in. If the folder cannot
    // be looked into, is_empty gives false and the next branch refuses it, so files of unknown
    // origin are not written over.
    if (!m_folder.exists() || (made.empty() && fs::is_empty(m_folder.path(), ec))) {
        m_folder.create(catalogue, profile);
    } else if (made.empty()) {
        throw UsageError(m_folder.path() + " exists and was not made by sensorctl; give another --root");
    } else if (made != profile.name) {
        throw UsageError(m_folder.path() + " holds the " + made + " profile; use --profile " + made +
                         " or another --root");
    }
    m_folder.checkIntact(forReset);
    // Has to come before the parsers below: they are given camera paths such as /mnt/mtd/...,
    // which the library finds under this root.
    setSensorRoot(m_folder.path().c_str());

    if (!SystemInfoParser::parseMachineInfo(camera::kMachineInfo, m_machine))
        throw LibraryError("cannot read the machine information " + m_folder.devicePath(camera::kMachineInfo));
    readChannels();
}

Device::~Device()
{
    close();
}

void Device::readChannels()
{
    std::vector<ModuleConfigure> modules;
    if (!ModuleConfigureParser::parse(camera::kModuleConfig, m_machine.getHardwareModel(), m_machine.getHardwareCode(),
                                      modules))
        throw LibraryError("cannot read the module configuration " + m_folder.devicePath(camera::kModuleConfig));
    // With at least one module the loop lists at least one channel, which channel() relies on when
    // it takes the front one for 0.
    if (modules.empty())
        throw LibraryError(m_folder.devicePath(camera::kModuleConfig) + " has no module for hardware " +
                           m_machine.getHardwareModel() + " " + m_machine.getHardwareCode());
    for (size_t i = 0; i < modules.size(); ++i) {
        ChannelInfo info;
        // The module's place in the list, from 1. It can differ from the number: if modules 1 and
        // 2 both talk on processor channel 1, both get number 2, and the entry kept has requested
        // 1 and number 2.
        info.requested = static_cast<int>(i) + 1;
        info.number = cameraNumberFor(info.requested, m_calls);
        info.module = modules[i];
        info.schemeCount = schemeCountOf(modules[i]);
        // Modules the library folds onto a channel already listed share its
        // files: only the first one drives it.
        bool taken = std::any_of(m_channels.begin(), m_channels.end(),
                                 [&](const ChannelInfo& known) { return known.number == info.number; });
        if (!taken)
            m_channels.push_back(info);
    }
}

// Gives a running channel, starting it if needed; 0 means the first one listed. The Device owns
// it, and the reference holds until close().
Channel& Device::channel(int number)
{
    if (number == 0)
        number = m_channels.front().number;
    auto open = m_open.find(number);
    if (open != m_open.end())
        return *open->second;

    auto info = std::find_if(m_channels.begin(), m_channels.end(),
                             [&](const ChannelInfo& known) { return known.number == number; });
    if (info == m_channels.end()) {
        std::string known;
        for (const ChannelInfo& c : m_channels)
            known += (known.empty() ? "" : ", ") + std::to_string(c.number);
        throw UsageError("the " + m_profile.name + " profile has no channel " + std::to_string(number) +
                         " (channels: " + known + ")");
    }
    auto started = std::make_unique<Channel>(*info, m_calls);
    Channel& channel = *started;
    m_open.emplace(number, std::move(started));
    restoreChoices(channel);
    // The lens comes last, so its saved positions stand over whatever the start and the scheme did
    // to the motors.
    restoreLens(channel);
    return channel;
}

// Looks without starting anything. Here 0 is not turned into the first channel, so it gives false.
bool Device::isOpen(int number) const
{
    return m_open.count(number) != 0;
}

// The motors are read through the controllers, so all lenses are remembered before any channel is
// destroyed. The destructor calls this too; after an earlier close it finds nothing open.
void Device::close()
{
    for (auto& open : m_open)
        rememberLens(*open.second);
    m_open.clear();
}

namespace {

std::string choicesFile(const StateFolder& folder, const Channel& channel)
{
    return folder.toolFile("channel" + std::to_string(channel.info().number) + ".json");
}

json readChoices(const std::string& path)
{
    std::ifstream in(path);
    // Parsing is told not to throw: a missing, damaged or non-object file gives an empty object,
    // and the channel starts without remembered choices.
    json choices = json::parse(in, nullptr, false);
    return choices.is_object() ? choices : json::object();
}

// Writes a file beside the old one and renames it over, so a reader sees the old choices or the
// new, not half of them. A failure is not reported and leaves the old file in place.
void writeChoices(const std::string& path, const json& choices)
{
    std::string temporary = path + ".new";
    {
        std::ofstream out(temporary);
        out << choices.dump() << "\n";
        if (!out.flush())
            return;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
}

}  // namespace

namespace {

// Records sorted by key, the last of a repeated key kept (as a map would).
Device::Records byKey(Device::Records records)
{
    // The sort must be stable: equal keys keep their order, so the later record overwrites the
    // earlier below. (5,1) (2,7) (5,3) becomes (2,7) (5,3).
    std::stable_sort(records.begin(), records.end(),
                     [](const std::pair<u32, s32>& a, const std::pair<u32, s32>& b) { return a.first < b.first; });
    Device::Records out;
    out.reserve(records.size());
    for (const auto& record : records) {
        if (!out.empty() && out.back().first == record.first)
            out.back().second = record.second;
        else
            out.push_back(record);
    }
    return out;
}

}  // namespace

// Reads the file, changes one entry and writes it back, so the remembered mode and lens survive.
// rememberMode does the same for its entry.
void Device::rememberScheme(const Channel& channel, int scheme)
{
    json choices = readChoices(choicesFile(m_folder, channel));
    choices["scheme"] = scheme;
    writeChoices(choicesFile(m_folder, channel), choices);
}

void Device::rememberMode(const Channel& channel, int mode)
{
    json choices = readChoices(choicesFile(m_folder, channel));
    choices["mode"] = mode;
    writeChoices(choicesFile(m_folder, channel), choices);
}

bool Device::unsaved(Channel& channel) const
{
    return unsavedAgainst(channel, nullptr);
}

// For a caller that has just read the values: they are compared as given, and the row is not read
// again.
bool Device::unsaved(Channel& channel, const std::map<u32, s32>& current) const
{
    return unsavedAgainst(channel, &current);
}

// Answers after a few values were changed, trying the cheap way first. One changed value that
// differs from its saved record settles it: with 60 saved for key 34, a change to 70 gives true
// without reading the row. If none differs, other keys may still, so the whole row is compared.
bool Device::unsavedAfter(Channel& channel, const std::map<u32, s32>& changed) const
{
    const Records* saved = savedOf(channel);
    if (!saved)
        return false;
    // The commands a read of the row corrects, as it asks for them (what the
    // processor leaves in the list when it refuses).
    dnaCmdList dynamic = dnaCmdList();
    if (!changed.empty())
        channel.controller().doIaCmd(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &dynamic);
    const uint32_t* dynamicBegin = dynamic.cmd_list;
    // The count is capped at the list's size, so the search below stays inside the array.
    const uint32_t* dynamicEnd = dynamicBegin + std::min<uint32_t>(dynamic.cmd_cnt, IA_DNA_CMD_MAX);
    for (const auto& change : changed) {
        // Needs the records sorted by key, as byKey leaves them. INT32_MIN is the lowest value a
        // pair can hold, so the search lands on the key's record whatever its value.
        auto record = std::lower_bound(saved->begin(), saved->end(), std::make_pair(change.first, INT32_MIN));
        // A key the file does not have proves nothing here; the full comparison at the end
        // decides.
        if (record == saved->end() || record->first != change.first)
            continue;
        s32 shown = change.second;
        // The processor may correct such a value when the row is read, so the corrected value is
        // what gets compared, not the one that was set.
        if (std::find(dynamicBegin, dynamicEnd, change.first) != dynamicEnd)
            channel.controller().doIaCmd(change.first, IA_CMD_OPT_CORRECT_PARAM, &shown);
        if (shown != record->second)
            return true;
    }
    return unsavedAgainst(channel, nullptr);
}

// Null means the current scheme has no file to compare with: with a schemeCount of 4, schemes 0 to
// 3 have one. The callers then report nothing unsaved. Records are kept per channel number and
// scheme, and the path is built on first use.
const Device::Records* Device::savedOf(Channel& channel) const
{
    const int scheme = channel.currentScheme();
    if (scheme < 0 || static_cast<u32>(scheme) >= channel.info().schemeCount)
        return nullptr;
    SavedScheme& kept = m_saved[std::make_pair(channel.info().number, scheme)];
    if (kept.path.empty()) {
        char name[96] = "";
        snprintf(name, sizeof(name),
                 channel.info().number == SENSOR_KEY_THERMAL_CHANNEL ? camera::kThermalSchemeFile
                                                                     : camera::kSchemeFile,
                 scheme);
        kept.path = m_folder.devicePath(name);
    }
    return &savedRecords(kept);
}

// Compares whole lists, so a key missing on either side counts as unsaved, as does a row with
// values against a missing file. Both lists must be in key order with each key once.
bool Device::unsavedAgainst(Channel& channel, const std::map<u32, s32>* read) const
{
    const Records* saved = savedOf(channel);
    if (!saved)
        return false;
    if (read)  // a map: by key already, each key once
        return *saved != Records(read->begin(), read->end());
    Records current;
    for (const KeyVal& record : channel.currentRow())
        current.emplace_back(record.key, record.value);
    return *saved != byKey(std::move(current));
}

const Device::Records& Device::savedRecords(SavedScheme& kept) const
{
    // Which file it is (the library replaces files whole), its size and
    // when it was last written or changed; a missing file is read each time.
    struct stat about;
    const bool present = stat(kept.path.c_str(), &about) == 0;
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    // Unchanged by all these marks, the file is not read again. The device and inode numbers catch
    // a replaced file even when its size is the same.
    if (present && kept.read && about.st_dev == kept.stamp.st_dev && about.st_ino == kept.stamp.st_ino &&
        about.st_size == kept.stamp.st_size && same(about.st_mtim, kept.stamp.st_mtim) &&
        same(about.st_ctim, kept.stamp.st_ctim))
        return kept.values;
    Records records;
    std::ifstream file(kept.path, std::ios::binary);
    unsigned char record[8];
    // Reads whole 8-byte records; a shorter rest at the end of the file is ignored.
    while (file.read(reinterpret_cast<char*>(record), sizeof(record))) {
        // Puts four bytes together, lowest first, whatever the host's byte order: 22 00 00 00 3C
        // 00 00 00 in hexadecimal is key 34 with value 60.
        auto word = [&record](int at) {
            return static_cast<u32>(record[at]) | static_cast<u32>(record[at + 1]) << 8 |
                   static_cast<u32>(record[at + 2]) << 16 | static_cast<u32>(record[at + 3]) << 24;
        };
        records.emplace_back(word(0), static_cast<s32>(word(4)));
    }
    kept.values = byKey(std::move(records));
    kept.read = present;
    // The stamp was taken before the reading, so a file replaced in between no longer matches it
    // and is read again next time.
    if (present)
        kept.stamp = about;
    return kept.values;
}

// Applies the remembered mode before the scheme, since the mode decides whether the scheme may be
// set at all. Entries that are missing or not whole numbers are passed over, and of the modes just
// 0 is acted on.
void Device::restoreChoices(Channel& channel)
{
    json choices = readChoices(choicesFile(m_folder, channel));
    ISensorController& controller = channel.controller();
    bool automaticOff = false;
    if (choices.contains("mode") && choices["mode"].is_number_integer() && choices["mode"].get<int>() == 0) {
        controller.setParamMode(0);
        automaticOff = true;
    }
    if (!choices.contains("scheme") || !choices["scheme"].is_number_integer())
        return;
    int scheme = choices["scheme"].get<int>();
    if (scheme < 0 || static_cast<u32>(scheme) > channel.info().schemeCount || scheme == channel.currentScheme())
        return;
    // In a schedule or day/night scheme mode the sensor thread chooses.
    int schemeMode = channel.schemeMode();
    // With scheme 2 remembered and scheme mode 1, the scheme is left to the sensor thread, unless
    // mode 0 was restored above; then 2 is set.
    if (!automaticOff && (schemeMode == 1 || schemeMode == 2))
        return;
    controller.setParamScheme(scheme);
}

// The simulated processor starts afresh with every run, and init moves the
// motors to the scheme's positions: the lens is put back where the last run
// left it, as a camera's lens stays between requests.
void Device::restoreLens(Channel& channel)
{
    json saved = readChoices(choicesFile(m_folder, channel)).value("lens", json::object());
    if (!saved.is_object())
        return;
    std::vector<KeyVal> positions;
    for (const LensMotor& motor : lensMotors()) {
        auto position = saved.find(std::to_string(motor.positionKey));
        // The range is checked before get, which would otherwise squeeze a larger number into 32
        // bits and send the motor to a wrong position.
        if (position != saved.end() && position->is_number_integer() &&
            *position >= INT32_MIN && *position <= INT32_MAX)
            positions.push_back({motor.positionKey, position->get<s32>()});
    }
    placeMotors(channel, positions);
}

// Stores positions under the motor's key written as text, the form restoreLens looks for.
void Device::rememberLens(Channel& channel)
{
    json lens = json::object();
    for (const KeyVal& position : motorPositions(channel))
        lens[std::to_string(position.key)] = position.value;
    json choices = readChoices(choicesFile(m_folder, channel));
    // Equal positions need no write. A channel without motors compares empty with empty, so no
    // file is made for it.
    if (choices.value("lens", json::object()) == lens)
        return;
    choices["lens"] = lens;
    writeChoices(choicesFile(m_folder, channel), choices);
}

}  // namespace sensorctl
