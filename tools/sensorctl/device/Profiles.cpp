#include "device/Profiles.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include <tinyxml.h>

#include "device/CameraPaths.h"
#include "cli/Output.h"

namespace fs = std::filesystem;

namespace sensorctl {
namespace {

const char kToolFolder[] = "sensorctl";
const char kProfileMark[] = "profile";

std::string firstComment(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '#')
            continue;
        line.erase(0, line.find_first_not_of("# "));
        // "Sample machine information: 4 MP box camera" -> "4 MP box camera"
        size_t colon = line.find(": ");
        return colon == std::string::npos ? line : line.substr(colon + 2);
    }
    return "";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string programPath()
{
    char buffer[PATH_MAX] = {0};
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length <= 0 ? "" : std::string(buffer, static_cast<size_t>(length));
}

ProfileCatalogue ProfileCatalogue::locate()
{
    std::vector<std::string> candidates;
    if (const char* dir = getenv("SENSORCTL_PROFILES"); dir && *dir)
        candidates.push_back(dir);
    std::string here = fs::path(programPath()).parent_path().string();
    if (!here.empty())
        candidates.push_back(here + "/../share/sensorcontroller/sample-tree");
    candidates.push_back(SENSORCTL_SOURCE_PROFILES);

    for (const std::string& dir : candidates) {
        std::error_code ec;
        if (!fs::is_directory(dir + "/machines", ec) || !fs::is_directory(dir + "/common", ec))
            continue;
        ProfileCatalogue catalogue;
        catalogue.m_dir = fs::weakly_canonical(dir, ec).string();
        for (const auto& entry : fs::directory_iterator(dir + "/machines", ec)) {
            if (entry.path().extension() != ".ini")
                continue;
            catalogue.m_profiles.push_back(
                {entry.path().stem().string(), firstComment(entry.path().string()), entry.path().string()});
        }
        std::sort(catalogue.m_profiles.begin(), catalogue.m_profiles.end(),
                  [](const Profile& a, const Profile& b) { return a.name < b.name; });
        if (!catalogue.m_profiles.empty())
            return catalogue;
    }
    throw UsageError("no sample profiles found (set SENSORCTL_PROFILES to a sample tree)");
}

const Profile& ProfileCatalogue::find(const std::string& name) const
{
    for (const Profile& profile : m_profiles)
        if (profile.name == name)
            return profile;
    std::string known;
    for (const Profile& profile : m_profiles)
        known += (known.empty() ? "" : ", ") + profile.name;
    throw UsageError("unknown profile '" + name + "' (profiles: " + known + ")");
}

StateFolder::StateFolder(std::string path) : m_path(std::move(path))
{
    std::error_code ec;
    fs::path absolute = fs::absolute(m_path, ec);
    if (!ec)
        m_path = absolute.lexically_normal().string();
    while (m_path.size() > 1 && m_path.back() == '/')
        m_path.pop_back();
}

std::string StateFolder::defaultPath(const std::string& profile)
{
    const char* state = getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return std::string(state) + "/sensorctl/" + profile;
    const char* home = getenv("HOME");
    if (!home || !*home)
        throw UsageError("neither XDG_STATE_HOME nor HOME is set: give the state folder with --root DIR");
    return std::string(home) + "/.local/state/sensorctl/" + profile;
}

bool StateFolder::exists() const
{
    std::error_code ec;
    return fs::is_directory(m_path, ec);
}

std::string StateFolder::profileName() const
{
    std::ifstream in(toolFile(kProfileMark));
    std::string name;
    std::getline(in, name);
    return name;
}

std::string StateFolder::toolFile(const std::string& name) const
{
    return m_path + "/" + kToolFolder + "/" + name;
}

void StateFolder::create(const ProfileCatalogue& catalogue, const Profile& profile)
{
    std::error_code ec;
    fs::create_directories(m_path, ec);
    if (ec)
        throw LibraryError("cannot create the state folder " + m_path + ": " + ec.message());
    fs::copy(catalogue.commonDir(), m_path, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    // The camera's flash comes with these folders; the library creates none.
    for (const char* dir : {camera::kParameterFolder, camera::kFactoryFolder, camera::kLogFolder, camera::kSignFolder,
                            camera::kMergeFolder})
        if (!ec)
            fs::create_directories(m_path + dir, ec);
    if (!ec)
        fs::copy_file(profile.machineInfo, devicePath(camera::kMachineInfo),
                      fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::create_directories(m_path + "/" + kToolFolder, ec);
    if (ec)
        throw LibraryError("cannot make the device tree in " + m_path + ": " + ec.message());
    std::ofstream mark(toolFile(kProfileMark));
    mark << profile.name << "\n";
    if (!mark.flush())
        throw LibraryError("cannot write " + toolFile(kProfileMark));
}

void StateFolder::wipe()
{
    if (!exists())
        return;
    if (profileName().empty())
        throw UsageError(m_path + " was not made by sensorctl; not removing it");
    std::error_code ec;
    fs::remove_all(m_path, ec);
    if (ec)
        throw LibraryError("cannot remove " + m_path + ": " + ec.message());
}

std::string StateFolder::unwritable() const
{
    const std::string folder = devicePath(camera::kParameterFolder);
    if (access(folder.c_str(), W_OK) != 0)
        return "the parameter folder " + folder + " cannot be written (" + strerror(errno) + ")";
    return "";
}

void StateFolder::checkIntact(bool forReset) const
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_path + camera::kModuleFolder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".xml")
            continue;
        TiXmlDocument doc;
        doc.Parse(readFile(it->path().string()).c_str(), nullptr, TIXML_ENCODING_UTF8);
        if (doc.Error() || !doc.RootElement())
            throw LibraryError(it->path().string() + " is not well-formed XML (line " +
                               std::to_string(doc.ErrorRow()) + ": " + doc.ErrorDesc() +
                               "); restore it or start afresh with 'sensorctl wipe'");
    }

    // Each channel's scheme files are rows of one length: a file of another
    // length was cut short or edited, and the library would read it as far
    // as it goes and take the rest from elsewhere.
    if (forReset)
        return;
    std::map<std::string, std::pair<std::string, uintmax_t>> lengthByFamily;
    bool anyScheme = false;
    for (const auto& entry : fs::directory_iterator(m_path + camera::kParameterFolder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, 6, "sensor") != 0 || entry.path().extension() != ".cfg" || name == "ktsversion.cfg")
            continue;
        anyScheme = true;
        uintmax_t size = entry.file_size(ec);
        std::string family = name.compare(0, 14, "sensor-thermal") == 0 ? "sensor-thermal" : "sensor";
        std::string problem;
        if (size == 0)
            problem = "is empty";
        else if (size % 8 != 0)
            problem = "holds " + std::to_string(size) + " bytes, not whole 8-byte records";
        auto known = lengthByFamily.find(family);
        if (problem.empty() && known != lengthByFamily.end() && known->second.second != size)
            problem = "holds " + std::to_string(size) + " bytes where " + known->second.first + " holds " +
                      std::to_string(known->second.second);
        if (!problem.empty())
            throw LibraryError("the parameter file " + entry.path().string() + " " + problem +
                               "; restore it, go back to factory settings with 'sensorctl reset --yes' or "
                               "start afresh with 'sensorctl wipe'");
        lengthByFamily.emplace(family, std::make_pair(name, size));
    }
    // A missing or unreadable stamp makes the library delete every parameter file.
    std::string stamp = devicePath(camera::kVersionStamp);
    if (anyScheme && (!fs::exists(stamp, ec) || fs::file_size(stamp, ec) < 4))
        throw LibraryError("the version stamp " + stamp +
                           " is missing or cut short; the library would delete every parameter file. Restore "
                           "it, go back to factory settings with 'sensorctl reset --yes' or start afresh with "
                           "'sensorctl wipe'");
}

}  // namespace sensorctl
