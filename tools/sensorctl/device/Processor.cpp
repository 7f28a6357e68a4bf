#include "device/Processor.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "cli/Output.h"
#include "device/Profiles.h"

namespace fs = std::filesystem;

namespace sensorctl {
namespace {

const char kProcessorVariable[] = "SENSORCTL_PROCESSOR";

std::mutex g_loading;

// A library named without a folder is looked for beside the program's own
// libraries first (../lib once installed, the simulator's folder in a build
// tree), then where the dynamic loader looks. The loader's search alone
// misses them under a sanitizer, whose dlopen searches from its own runtime.
std::vector<std::string> placesOf(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return {name};
    std::vector<std::string> places;
    std::string program = programPath();
    if (!program.empty())
        places.push_back(fs::path(program).parent_path().string() + "/" SENSORCTL_BIN_TO_LIB "/" + name);
    places.push_back(SENSORCTL_BUILT_PROCESSOR_DIR "/" + name);
    std::error_code ec;
    std::vector<std::string> found;
    for (const std::string& place : places)
        if (fs::exists(place, ec))
            found.push_back(place);
    found.push_back(name);
    return found;
}
// Set once, before the controllers' threads start; read by every call.
std::atomic<Processor*> g_processor{nullptr};
// Per thread: the sensor threads of open channels call on their own.
thread_local int t_lastChannel = -1;

}  // namespace

std::string Processor::chosenName()
{
    const char* named = getenv(kProcessorVariable);
    return named && *named ? named : SENSORCTL_DEFAULT_PROCESSOR;
}

void Processor::load(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_loading);
    if (g_processor.load())
        return;
    // Its own symbols stay local: the controller's calls reach the tool's
    // ia_ioctrl_v2 below, which forwards them to this library's entry.
    void* handle = nullptr;
    for (const std::string& place : placesOf(name))
        if ((handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) != nullptr)
            break;
    if (!handle) {
        const char* why = dlerror();
        throw LibraryError(std::string("cannot load the processor library: ") + (why ? why : name.c_str()));
    }
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "ia_ioctrl_v2"));
    if (!entry) {
        dlclose(handle);
        throw LibraryError("the processor library " + name + " has no ia_ioctrl_v2");
    }
    using ControlsLookup = const sensordll_sim::Controls* (*)();
    auto lookup = reinterpret_cast<ControlsLookup>(dlsym(handle, "sensordll_sim_controls"));
    // Loaded for the life of the process (never closed): the controllers
    // call it to the end.
    g_processor.store(new Processor(name, entry, lookup ? lookup() : nullptr));
}

Processor& Processor::current()
{
    if (!g_processor.load())
        load(chosenName());
    return *g_processor.load();
}

Processor::Processor(const std::string& name, Entry entry, const sensordll_sim::Controls* controls)
    : m_name(name), m_entry(entry), m_controls(controls)
{
}

int Processor::lastChannel()
{
    return t_lastChannel;
}

void Processor::forgetLastChannel()
{
    t_lastChannel = -1;
}

void Processor::noteChannel(int channel)
{
    t_lastChannel = channel;
}

std::string Processor::absentBecause() const
{
    return "the processor library " + m_name + " is not the simulator";
}

bool Processor::setLightLevel(int channel, s32 level) const
{
    return m_controls && m_controls->setLightLevel(channel, level);
}

bool Processor::injectFailure(int channel, int cmd, int option, int result, int times) const
{
    return m_controls && m_controls->injectFailure(channel, cmd, option, result, times, 0);
}

bool Processor::injectDelay(int channel, int cmd, int option, int milliseconds, int times) const
{
    return m_controls && m_controls->injectDelay(channel, cmd, option, milliseconds, times);
}

bool Processor::clearFailures() const
{
    if (!m_controls)
        return false;
    m_controls->clearFailures();
    return true;
}

std::vector<sensordll_sim::CallRecord> Processor::takeCallLog() const
{
    return m_controls ? m_controls->takeCallLog() : std::vector<sensordll_sim::CallRecord>();
}

bool Processor::copyState(int channel, sensordll_sim::ProcessorState& out) const
{
    return m_controls && m_controls->copyState(channel, out);
}

}  // namespace sensorctl

// The entry the controller calls, defined by the tool as a host may: every
// call goes to the loaded library. Without one that loads, every call is
// refused (-1), as a processor refuses a call it cannot take.
extern "C" int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* value)
{
    sensorctl::Processor* processor = nullptr;
    try {
        processor = &sensorctl::Processor::current();
    } catch (const std::exception&) {
        return -1;
    }
    sensorctl::Processor::noteChannel(channel);
    return processor->entry()(channel, cmd, option, value);
}
