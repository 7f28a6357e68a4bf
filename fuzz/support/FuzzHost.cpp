#include "FuzzHost.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace sensorfuzz {

const char* const kSignFile = "/mnt/mtd/sign/Debug.sign";
const char* const kMachineInfoFile = "/mnt/mtd/code/factory_setting/machineinfo.ini";
const char* const kModuleConfigFile = "/hd1/moduleConfig/moduleConfig.xml";
const char* const kParameterFolder = "/mnt/mtd/code/config_file";
const char* const kVersionFile = "/mnt/mtd/code/config_file/ktsversion.cfg";
const char* const kPartSeparator = "\n--8<--\n";
const std::string kCurrentStamp("\x08\0\0\0", 4);

namespace {

std::string g_root;

void removeRoot()
{
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

std::string temporaryParent()
{
    const char* tmp = getenv("TMPDIR");
    if (tmp && *tmp)
        return tmp;
    if (access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return "/tmp";
}

std::string hostPath(const std::string& cameraPath)
{
    return fuzzRoot() + cameraPath;
}

}  // namespace

const std::string& fuzzRoot()
{
    if (!g_root.empty())
        return g_root;
    std::string pattern = temporaryParent() + "/sensor-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        perror(pattern.c_str());
        abort();
    }
    g_root = pattern;
    atexit(removeRoot);
    setenv("SENSOR_ROOT", g_root.c_str(), 1);
    setenv("SENSOR_HOST_WAIT_US", "0", 1);
    unsetenv("SENSOR_CLOCK");
    fs::copy(SENSOR_SAMPLE_TREE "/common", g_root, fs::copy_options::recursive);
    fs::create_directories(g_root + kParameterFolder);
    installMachine("box");
    return g_root;
}

const std::vector<std::string>& sampleMachines()
{
    static const std::vector<std::string> machines = {"box", "dome", "lpr", "thermal"};
    return machines;
}

void installMachine(const std::string& name)
{
    std::ifstream in(SENSOR_SAMPLE_TREE "/machines/" + name + ".ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    writeFile(kMachineInfoFile, text.str());
}

void writeFile(const std::string& cameraPath, const std::string& bytes)
{
    fs::path target = hostPath(cameraPath);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& cameraPath)
{
    std::ifstream in(hostPath(cameraPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void removeFile(const std::string& cameraPath)
{
    std::error_code ec;
    fs::remove_all(hostPath(cameraPath), ec);
}

void clearParameterFolder()
{
    removeFile(kParameterFolder);
    fs::create_directories(hostPath(kParameterFolder));
}

void writeCurrentStamp()
{
    writeFile(kVersionFile, kCurrentStamp);
}

std::string schemeFile(int cameraID, int scheme)
{
    const char* form = 2 == cameraID ? "/sensor-thermal" : "/sensor";
    return std::string(kParameterFolder) + form + std::to_string(scheme) + ".cfg";
}

std::vector<std::string> splitInput(const uint8_t* data, size_t size, size_t maxParts)
{
    std::vector<std::string> parts;
    if (0 == maxParts)
        return parts;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t separatorLength = strlen(kPartSeparator);
    size_t begin = 0;
    while (parts.size() + 1 < maxParts) {
        const size_t at = input.find(kPartSeparator, begin);
        if (std::string::npos == at)
            break;
        parts.push_back(input.substr(begin, at - begin));
        begin = at + separatorLength;
    }
    parts.push_back(input.substr(begin));
    return parts;
}

ModuleConfigure moduleOf(const std::string& detail, int moduleId, const std::string& parameters)
{
    ModuleConfigure module;
    module.setModuleId(moduleId);
    module.setDetail(detail);
    module.setParameters(parameters);
    return module;
}

int FuzzHost::Video::getAVStreamParams(std::vector<AVStreamParam>& out) const
{
    const int frameRates[] = {25, 60};
    for (int rate : frameRates) {
        AVStreamParam stream;
        stream.setFrameRate(rate);
        stream.setVideoEncoderType(1);
        stream.setVideoHeight(rate == 25 ? 1080 : 240);
        out.push_back(stream);
    }
    return 0;
}

FuzzHost::FuzzHost(const ModuleConfigure& module, int channel) : m_strRoot(fuzzRoot())
{
    m_controller.setChannelID(channel);
    m_controller.setVideoStreamModule(&m_video);
    m_bInitialised = m_controller.init(module);
}

FuzzHost::~FuzzHost()
{
    m_controller.uinit();
}

void require(bool condition, const char* what)
{
    if (condition)
        return;
    fprintf(stderr, "fuzz property failed: %s\n", what);
    abort();
}

}  // namespace sensorfuzz
