#ifndef SENSORCTL_SESSION_H
#define SENSORCTL_SESSION_H

// One run of the tool, or one shell: the options that hold for every
// command, the device (opened on first use), where the library's own output
// goes, and the marks in the call log that `log` reads from.

#include <map>
#include <memory>
#include <string>

#include "device/Device.h"
#include "device/FolderOwner.h"
#include "device/Pictures.h"
#include "cli/Output.h"
#include "device/Profiles.h"
#include "device/SwitchHistory.h"

namespace sensorctl {

struct GlobalOptions {
    std::string profile;  // empty: the one the state folder was made from, else box
    int channel = 0;      // 0: the profile's first channel
    std::string root;     // empty: the profile's default state folder
    bool json = false;
    ColorMode color = ColorMode::Auto;
    std::string trace;    // a debug level for the session; empty: quiet
    bool yes = false;     // no questions before reset and wipe
};

class Session {
public:
    // oneShot: the controller lives for one command, so a change that is to
    // outlast the run must be saved by that command; in a shell or a demo
    // changes stay in memory until flush, as on the camera.
    Session(const GlobalOptions& options, Output& out, bool oneShot);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Output& out() { return m_out; }
    const GlobalOptions& options() const { return m_options; }
    bool oneShot() const { return m_oneShot; }
    void setOneShot(bool oneShot) { m_oneShot = oneShot; }

    const ProfileCatalogue& catalogue();
    // The profile asked for, or the state folder's own, or box.
    const Profile& profile();
    StateFolder stateFolder();
    // The device, made and opened on first use. Refused (UsageError naming
    // the holder) on a folder a server of another session holds.
    Device& device();
    // Makes this session the folder's owner for its lifetime (a server),
    // before the device is opened; UsageError naming the holder when
    // another process owns it.
    FolderOwner& ownFolder();
    // UsageError naming the server that holds the folder, when one does
    // and it is not this session.
    void refuseIfHeld();
    // The server that holds the folder when one does and it is not this
    // session (held is false otherwise): commands go through it.
    FolderHolder otherHolder();
    bool deviceOpen() const { return m_device != nullptr; }
    // The device's pictures (the simulated processor's), made on first use.
    Pictures& pictures();
    // The chosen channel's live controller.
    Channel& channel();
    // The same for a factory reset: a device opened here lets damaged
    // parameter files through, since the reset makes them again.
    Channel& channelForReset();
    // The channel later commands work on (0: the profile's first), for a
    // server that keeps every channel open.
    void selectChannel(int number) { m_options.channel = number; }
    // No more questions: a server's clients confirm for themselves.
    void answerYes() { m_options.yes = true; }
    // Every controller released and the device closed (before a wipe, or
    // when a demo is done with its state).
    void closeDevice();

    // True when the user agrees (or gave --yes); a question needs a terminal.
    bool confirm(const std::string& question);
    // A command a client sent the server: its questions are for the
    // client's user. Until the end, confirm() answers with the client's
    // --yes, and a question it answers no to is kept for the client to ask.
    void askForClient(bool yes);
    // Back to the server's own answers; the question kept ("" none).
    std::string endAskingForClient();

    // The automatic switches this session's watches saw on the real clock,
    // by channel number: a shell's watches count them together.
    SwitchHistory& realClockSwitches(int channel) { return m_realClockSwitches[channel]; }

    // The call log around one command: started before it runs, read by
    // `log --last` afterwards, kept in the state folder for the next run.
    void beginCommand();
    void endCommand(const std::string& commandLine);
    std::vector<CallEvent> sessionCalls();
    std::vector<CallEvent> lastCommandCalls();
    // The calls `log` shows when there is no live session: those of the last run.
    json savedCalls();

private:
    void routeLibraryOutput();
    bool m_forReset = false;
    void restoreSignFile();

    GlobalOptions m_options;
    Output& m_out;
    bool m_oneShot;
    std::unique_ptr<ProfileCatalogue> m_catalogue;
    std::unique_ptr<FolderOwner> m_owner;  // outlives the device: goes after it
    std::unique_ptr<Device> m_device;
    std::unique_ptr<Pictures> m_pictures;  // reads the device's channels: goes first
    size_t m_sessionMark = 0;
    size_t m_commandMark = 0, m_commandEnd = 0;
    bool m_commandRan = false;
    std::map<int, SwitchHistory> m_realClockSwitches;
    // The debug sign file as it was before --trace rewrote it.
    std::string m_signFile, m_signBefore;
    bool m_signExisted = false, m_signWritten = false;
    bool m_clientAsks = false, m_yesBefore = false;
    std::string m_question;  // the one a client is to ask
};

// Ctrl-C and termination: a flag that long-running commands poll, so that
// they end cleanly (controllers released, files whole).
void installInterruptHandler();
bool interrupted();
void clearInterrupt();

}  // namespace sensorctl

#endif
