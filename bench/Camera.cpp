#include "Camera.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "sensorcontroller/platform/MachineInfo.h"
#include "sensorcontroller/platform/ModuleConfigure.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

const char* const kSignFile = "/mnt/mtd/sign/Debug.sign";
const char* const kParamFolder = "/mnt/mtd/code/config_file";
const char* const kStyleFolder = "/hd1/moduleConfig/sensorConfig/style";

// The style with its tabs repeated: copy n gets tab keys of its own, so the
// diversity file's operations still find only the first copy.
std::string repeatTabs(const std::string& style, int copies)
{
    const std::string::size_type first = style.find("<tab ");
    const std::string::size_type last = style.rfind("</tab>");
    if (copies <= 1 || first == std::string::npos || last == std::string::npos)
        return style;
    const std::string::size_type end = last + strlen("</tab>");
    const std::string tabs = style.substr(first, end - first);
    std::string out = style.substr(0, end);
    for (int n = 2; n <= copies; ++n) {
        std::string copy = tabs;
        const std::string from = "<tab key=\"";
        const std::string to = from + "copy" + std::to_string(n) + "-";
        for (std::string::size_type at = copy.find(from); at != std::string::npos;
             at = copy.find(from, at + to.size()))
            copy.replace(at, from.size(), to);
        out += "\n    " + copy;
    }
    return out + style.substr(end);
}

ModuleConfigure sampleModule(int schemes)
{
    MachineInfo info;
    SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", info);
    std::vector<ModuleConfigure> modules;
    ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml", info.getHardwareModel(),
                                 info.getHardwareCode(), modules);
    if (modules.empty())
        throw std::runtime_error("no sample module for " + info.getHardwareCode());
    ModuleConfigure module = modules[0];
    if (schemes > 0) {
        // The first field found wins, so the count goes in front.
        module.setDetail("(max_scheme=" + std::to_string(schemes) + ")" + module.getDetail());
    }
    return module;
}

}  // namespace

const char* signName(Sign sign)
{
    switch (sign) {
    case Sign::Absent:
        return "absent";
    case Sign::Level1:
        return "level1";
    case Sign::Level7:
        return "level7";
    }
    return "?";
}

std::string CameraSetup::name() const
{
    std::string text = machine + " ch" + std::to_string(channel);
    if (schemes > 0)
        text += ", " + std::to_string(schemes) + " schemes";
    if (styleCopies > 1)
        text += ", style " + std::to_string(styleCopies) + "x";
    if (!tag.empty())
        text += " (" + tag + ")";
    return text;
}

std::string readText(const std::string& realPath)
{
    std::ifstream in(realPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& realPath, const std::string& text)
{
    fs::create_directories(fs::path(realPath).parent_path());
    std::ofstream out(realPath, std::ios::binary | std::ios::trunc);
    out << text;
}

Root::Root()
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sensor-bench-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        throw std::runtime_error("cannot make a temporary root from " + pattern);
    m_dir = pattern;
    fs::copy(SENSOR_SAMPLE_TREE "/common", m_dir, fs::copy_options::recursive);
    fs::create_directories(path(kParamFolder));
    fs::create_directories(path("/mnt/mtd/sign"));
}

Root::~Root()
{
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

void Root::select() const
{
    setenv("SENSOR_ROOT", m_dir.c_str(), 1);
}

void Root::setSign(Sign sign) const
{
    switch (sign) {
    case Sign::Absent:
        unlink(path(kSignFile).c_str());
        break;
    case Sign::Level1:
        writeText(path(kSignFile), "1\n0\n");
        break;
    case Sign::Level7:
        writeText(path(kSignFile), "7\n0\n");
        break;
    }
}

Camera::Camera(const CameraSetup& setup) : m_setup(setup)
{
    const std::string machine = SENSOR_SAMPLE_TREE "/machines/" + setup.machine + ".ini";
    writeText(m_root.path("/mnt/mtd/code/factory_setting/machineinfo.ini"), readText(machine));
    if (setup.styleCopies > 1) {
        for (const fs::directory_entry& entry : fs::directory_iterator(m_root.path(kStyleFolder)))
            writeText(entry.path(), repeatTabs(readText(entry.path()), setup.styleCopies));
    }
    m_root.select();
    m_module = sampleModule(setup.schemes);
    m_pController.reset(new ISensorController());
    m_pController->setChannelID(setup.channel);
    m_pController->setVideoStreamModule(&m_video);
    if (setup.start)
        init();
}

Camera::~Camera()
{
    m_root.select();
    uinit();
    m_pController.reset();
    unsetenv("SENSOR_ROOT");
}

void Camera::select(Sign sign) const
{
    m_root.select();
    m_root.setSign(sign);
}

void Camera::init()
{
    if (m_bStarted)
        return;
    if (!m_pController->init(m_module))
        throw std::runtime_error("init failed: " + m_setup.name());
    m_bStarted = true;
}

void Camera::uinit()
{
    if (!m_bStarted)
        return;
    m_pController->uinit();
    m_bStarted = false;
}

void Camera::forgetFiles() const
{
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_root.path(kParamFolder), ec))
        fs::remove(entry.path(), ec);
}

std::string Camera::schemeFile(int scheme) const
{
    // Channel 2 (and every double-sensor thermal device) keeps files of its own name.
    const bool thermal = m_setup.channel == 2 || m_setup.machine == "thermal";
    return std::string(kParamFolder) + (thermal ? "/sensor-thermal" : "/sensor") + std::to_string(scheme) +
           ".cfg";
}

}  // namespace bench
