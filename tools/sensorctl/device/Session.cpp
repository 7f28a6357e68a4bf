/*
 * Keeps one device alive between commands and opens it only when something first needs it. Opening
 * passes a fixed chain: the folder must not be held by another server, the profile and folder are
 * settled, the device is built, the library's output is routed, and a mark is set in the call log.
 * closeDevice() undoes this in reverse and also runs from the destructor, so a rewritten sign file
 * is put back on either path. Commands run between beginCommand() and endCommand(), which bracket
 * their calls by log marks and save them for a later run.
 */
#include "device/Session.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "device/CameraPaths.h"
#include "cli/LibraryOutput.h"

namespace fs = std::filesystem;

namespace sensorctl {
namespace {

// Atomic because the signal handler may set it at any moment while ordinary code reads it. Setting
// it is all the handler does, since little else is allowed inside one.
std::atomic<bool> g_interrupted{false};

void onInterrupt(int)
{
    g_interrupted = true;
}

const char kLibraryLog[] = "library.log";
const char kCallsFile[] = "calls.json";
// The library log of the last sessions; cut back when it grows past this.
const uintmax_t kLibraryLogLimit = 4u << 20;

std::string readWhole(const std::string& path, bool& existed)
{
    std::ifstream in(path, std::ios::binary);
    // Tells an absent file from an empty one, as both give an empty string; restoreSignFile()
    // removes the first and rewrites the second.
    existed = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

void installInterruptHandler()
{
    // Zeroed flags leave out SA_RESTART, so a blocking read can return early on a signal and its
    // caller gets to look at the flag.
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool interrupted()
{
    return g_interrupted;
}

void clearInterrupt()
{
    g_interrupted = false;
}

Session::Session(const GlobalOptions& options, Output& out, bool oneShot)
    : m_options(options), m_out(out), m_oneShot(oneShot)
{
}

Session::~Session()
{
    closeDevice();
}

const ProfileCatalogue& Session::catalogue()
{
    if (!m_catalogue)
        m_catalogue.reset(new ProfileCatalogue(ProfileCatalogue::locate()));
    return *m_catalogue;
}

const Profile& Session::profile()
{
    // An explicit profile wins over the one recorded in the folder. The folder is asked only when
    // a root was given, and a folder that records no name falls through to box.
    if (!m_options.profile.empty())
        return catalogue().find(m_options.profile);
    if (!m_options.root.empty()) {
        std::string made = StateFolder(m_options.root).profileName();
        if (!made.empty())
            return catalogue().find(made);
    }
    return catalogue().find("box");
}

StateFolder Session::stateFolder()
{
    if (!m_options.root.empty())
        return StateFolder(m_options.root);
    // No endless loop with profile(): without a root it never looks at a folder, so the name comes
    // from the option or is box.
    return StateFolder(StateFolder::defaultPath(profile().name));
}

FolderOwner& Session::ownFolder()
{
    if (m_owner)
        return *m_owner;
    StateFolder folder = stateFolder();
    // First use: the folder the lock lives in is made with the device.
    if (!folder.exists())
        device();
    FolderHolder holder;
    m_owner = FolderOwner::take(folder, holder);
    if (!m_owner)
        throw UsageError(folder.path() + " is already served by " + holder.describe() +
                         "; stop it first, or give another --root");
    return *m_owner;
}

FolderHolder Session::otherHolder()
{
    // The owner must not meet its own lock as a stranger's, or a server could never open its
    // device through refuseIfHeld().
    if (m_owner)
        return FolderHolder();
    return FolderOwner::holderOf(stateFolder());
}

void Session::refuseIfHeld()
{
    FolderHolder holder = otherHolder();
    if (holder.held)
        throw UsageError(stateFolder().path() + " is served by " + holder.describe() +
                         "; its files are that server's while it runs");
}

Device& Session::device()
{
    if (!m_device) {
        // Comes before the Device is built, so that a folder in use elsewhere is refused before
        // this session touches it.
        refuseIfHeld();
        const Profile& chosen = profile();
        StateFolder folder = stateFolder();
        // The device's first controllers already print: route them before.
        m_device.reset(new Device(catalogue(), chosen, folder, m_forReset));
        // Needs m_device already set, because the log and the sign file are located through the
        // device's folder.
        routeLibraryOutput();
        // Calls made while the device was being built lie before this mark and so stay out of
        // sessionCalls().
        m_sessionMark = m_device->calls().mark();
    }
    return *m_device;
}

Pictures& Session::pictures()
{
    if (!m_pictures)
        m_pictures.reset(new Pictures(device()));
    return *m_pictures;
}

Channel& Session::channelForReset()
{
    // The flag is read only where the Device is constructed, so it changes nothing for a device
    // that is already open.
    m_forReset = true;
    Channel& chosen = channel();
    m_forReset = false;
    return chosen;
}

Channel& Session::channel()
{
    return device().channel(m_options.channel);
}

void Session::closeDevice()
{
    if (!m_device)
        return;
    // Pictures were made from the device and must go before it. The sign file is restored once the
    // device is gone, and output then has nowhere to go until the next device() routes it again.
    m_pictures.reset();
    m_device.reset();
    restoreSignFile();
    LibraryOutput::toFile("/dev/null");
}

void Session::routeLibraryOutput()
{
    const StateFolder& folder = m_device->folder();
    if (m_options.trace.empty()) {
        std::string log = folder.toolFile(kLibraryLog);
        std::error_code ec;
        // For a missing log file_size returns the largest uintmax_t, so this branch is taken too;
        // the removal then finds nothing and reports it only in ec. The limit is 4 x 1048576 =
        // 4194304 bytes.
        if (fs::file_size(log, ec) > kLibraryLogLimit)
            fs::remove(log, ec);
        LibraryOutput::toFile(log);
        return;
    }
    // The level holds for this session only: the sign file is put back after.
    m_signFile = folder.devicePath(camera::kSignFile);
    // Must be read before the stream below truncates the file, as this copy is what gets restored.
    m_signBefore = readWhole(m_signFile, m_signExisted);
    std::string secondLine;
    if (m_signExisted) {
        std::istringstream lines(m_signBefore);
        std::string first;
        std::getline(lines, first);
        std::getline(lines, secondLine);
    }
    std::ofstream sign(m_signFile, std::ios::trunc);
    // Only the first line is replaced: with trace "5", a file holding "3" and "1" becomes "5" and
    // "1". A missing or empty second line is written as "0".
    sign << m_options.trace << "\n" << (secondLine.empty() ? "0" : secondLine) << "\n";
    m_signWritten = static_cast<bool>(sign.flush());
    LibraryOutput::toStderr();
}

void Session::restoreSignFile()
{
    if (!m_signWritten)
        return;
    m_signWritten = false;
    std::error_code ec;
    if (!m_signExisted) {
        fs::remove(m_signFile, ec);
        return;
    }
    // Binary, like the read, so the old contents return byte for byte.
    std::ofstream sign(m_signFile, std::ios::binary | std::ios::trunc);
    sign << m_signBefore;
}

bool Session::confirm(const std::string& question)
{
    if (m_options.yes)
        return true;
    // Tested before the terminal, because the server's own terminal is not where the client's user
    // sits. Should a command ask twice, the later question replaces the earlier.
    if (m_clientAsks) {
        m_question = question;
        return false;
    }
    if (!isatty(STDIN_FILENO))
        throw UsageError(question + " Not asked without a terminal: add --yes");
    fprintf(m_out.stream(), "%s [y/N] ", question.c_str());
    fflush(m_out.stream());
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    // Anything else is a no, including an empty line and "Yes".
    return answer == "y" || answer == "Y" || answer == "yes";
}

void Session::askForClient(bool yes)
{
    m_clientAsks = true;
    // One value is saved, so this and endAskingForClient() must alternate and cannot be nested.
    m_yesBefore = m_options.yes;
    m_options.yes = yes;
    m_question.clear();
}

std::string Session::endAskingForClient()
{
    m_clientAsks = false;
    m_options.yes = m_yesBefore;
    std::string question;
    question.swap(m_question);
    return question;
}

void Session::beginCommand()
{
    m_commandRan = true;
    // Without a device the mark is 0, so a command that opens the device itself also counts the
    // calls made while opening it.
    m_commandMark = m_device ? m_device->calls().mark() : 0;
}

void Session::endCommand(const std::string& commandLine)
{
    if (!m_device)
        return;
    m_commandEnd = m_device->calls().mark();
    json saved;
    saved["command"] = commandLine;
    saved["session"] = json::array();
    for (const CallEvent& event : sessionCalls())
        saved["session"].push_back(callJson(event));
    saved["last"] = json::array();
    for (const CallEvent& event : lastCommandCalls())
        saved["last"].push_back(callJson(event));
    std::string path = m_device->folder().toolFile(kCallsFile);
    // Written beside the real file and renamed only after a good flush, so a reader finds the old
    // calls or the new ones, never half a file.
    std::ofstream out(path + ".new");
    out << saved.dump() << "\n";
    if (out.flush()) {
        std::error_code ec;
        fs::rename(path + ".new", path, ec);
    }
}

std::vector<CallEvent> Session::sessionCalls()
{
    return m_device ? m_device->calls().since(m_sessionMark) : std::vector<CallEvent>();
}

std::vector<CallEvent> Session::lastCommandCalls()
{
    if (!m_device)
        return {};
    std::vector<CallEvent> calls = m_device->calls().since(m_commandMark);
    // since() runs up to now, so later calls are cut off: marks 120 and 135 keep the first 15. An
    // end not past the start gives 0 instead of a wrapped unsigned difference.
    size_t length = m_commandEnd > m_commandMark ? m_commandEnd - m_commandMark : 0;
    if (calls.size() > length)
        calls.resize(length);
    return calls;
}

json Session::savedCalls()
{
    std::ifstream in(stateFolder().toolFile(kCallsFile));
    // Parsing without exceptions turns a missing or broken file into a discarded value, which the
    // next line answers as an empty object.
    json saved = json::parse(in, nullptr, false);
    return saved.is_object() ? saved : json::object();
}

}  // namespace sensorctl
