// sensorhost: drives one controller as the camera application would, against
// the simulated image processor, in a device tree below a root folder.
//
//   sensorhost --root DIR [--channel N] [--detail TEXT] [--module-id N] COMMAND...
//
// Commands run in order after init:
//   get KEY            read one setting
//   set KEY VALUE      apply and record one setting
//   text "(k,v)..."    apply a (key,value) text
//   ids "(k1,k2,...)"  read a list of settings
//   all                print the current scheme as text
//   scheme N           switch to scheme N
//   mode N             automatic scheme switching on (1) or off (0)
//   light N            set the simulated light level of this channel
//   pass               run one pass of the scheme logic
//   flush              save the current scheme
//   style              print the UI style
//   range KEY          print a setting's allowed values
//   reset              back to factory settings
//   sleep SECONDS      let the worker thread run
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace {

int usage()
{
    std::cerr << "usage: sensorhost --root DIR [--channel N] [--detail TEXT] [--module-id N] COMMAND...\n"
                 "commands: get KEY | set KEY VALUE | text T | ids T | all | scheme N | mode N | light N |\n"
                 "          pass | flush | style | range KEY | reset | sleep SECONDS\n";
    return 2;
}

class PrintingVideoModule : public VideoStreamModule {
public:
    int notifySensorParam(int channel, int key, int value) const override
    {
        std::cout << "video: channel " << channel << " key " << key << " value " << value << "\n";
        return 0;
    }
};

// Runs the command at args[i], advancing i past its arguments; false on a bad command.
bool runCommand(ISensorController& controller, int channel, const std::vector<std::string>& args, size_t& i)
{
    auto next = [&](std::string& out) {
        if (i + 1 >= args.size())
            return false;
        out = args[++i];
        return true;
    };
    const std::string& command = args[i];
    std::string a, b;
    if (command == "get" && next(a)) {
        int value = 0;
        bool ok = controller.getParameter(atoi(a.c_str()), value);
        std::cout << "get " << a << ": " << (ok ? std::to_string(value) : "failed") << "\n";
    } else if (command == "set" && next(a) && next(b)) {
        std::cout << "set " << a << " " << b << ": "
                  << controller.setParameter(atoi(a.c_str()), atoi(b.c_str()), true) << "\n";
    } else if (command == "text" && next(a)) {
        std::cout << "text: " << controller.setParameters(a, true) << "\n";
    } else if (command == "ids" && next(a)) {
        std::string out;
        bool ok = controller.getParameters(a, out);
        std::cout << "ids: " << (ok ? out : "failed") << "\n";
    } else if (command == "all") {
        std::string out;
        controller.getAllParameters(out);
        std::cout << out << "\n";
    } else if (command == "scheme" && next(a)) {
        std::cout << "scheme " << a << ": " << (controller.setParamScheme(atoi(a.c_str())) ? "ok" : "failed")
                  << "\n";
    } else if (command == "mode" && next(a)) {
        controller.setParamMode(atoi(a.c_str()));
    } else if (command == "light" && next(a)) {
        sensordll_sim::setLightLevel(channel - 1, atoi(a.c_str()));
    } else if (command == "pass") {
        controller.sensorThread();
    } else if (command == "flush") {
        std::cout << "flush: " << controller.flush() << "\n";
    } else if (command == "style") {
        std::cout << controller.getUIStyleFile() << "\n";
    } else if (command == "range" && next(a)) {
        int nDefault = 0;
        std::string range;
        bool ok = controller.getSensorParamRange(atoi(a.c_str()), nDefault, range);
        std::cout << "range " << a << ": " << (ok ? range + " (default " + std::to_string(nDefault) + ")" : "none")
                  << "\n";
    } else if (command == "reset") {
        controller.resetParameters();
    } else if (command == "sleep" && next(a)) {
        sleep(static_cast<unsigned>(atoi(a.c_str())));
    } else {
        return false;
    }
    int scheme = -1;
    controller.getParamScheme(scheme);
    std::cout << "  (current scheme " << scheme << ")\n";
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string root, detail = "(max_scheme=4)";
    int channel = 1, moduleId = 1;
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (arg == "--channel" && i + 1 < argc)
            channel = atoi(argv[++i]);
        else if (arg == "--detail" && i + 1 < argc)
            detail = argv[++i];
        else if (arg == "--module-id" && i + 1 < argc)
            moduleId = atoi(argv[++i]);
        else if (arg == "--help" || arg == "-h")
            return usage();
        else
            commands.push_back(arg);
    }
    // A development machine must never write the camera's own paths.
    if (root.empty())
        return usage();
    setenv("SENSOR_ROOT", root.c_str(), 1);

    PrintingVideoModule video;
    ModuleConfigure module;
    module.setModuleId(moduleId);
    module.setDetail(detail);

    ISensorController controller;
    controller.setChannelID(channel);
    controller.setVideoStreamModule(&video);
    if (!controller.init(module)) {
        std::cerr << "init failed\n";
        return 1;
    }
    int status = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (!runCommand(controller, channel, commands, i)) {
            std::cerr << "bad command at '" << commands[i] << "'\n";
            status = usage();
            break;
        }
    }
    controller.uinit();
    return status;
}
