#include "CommandLine.h"

#include <stdio.h>

#include <map>
#include <sstream>

#include <CLI/CLI.hpp>

#include "CommandTable.h"
#include "cli/LibraryOutput.h"
#include "device/Processor.h"

namespace sensorctl {
namespace {

const char kDescription[] =
    "sensorctl drives the image-sensor controller of a camera profile against the simulated image processor.\n"
    "Settings are addressed by name (brightness, dn_mode), page label (\"Exposure mode\") or key number;\n"
    "the device tree of each profile persists in its state folder.";

void addGlobalOptions(CLI::App& app, GlobalOptions& options, std::string& color)
{
    app.add_option("--profile", options.profile, "the device profile (default: the state folder's own, else box)");
    app.add_option("--channel", options.channel, "the sensor channel (default: the profile's first)")
        ->check(CLI::Range(1, 64));
    app.add_option("--root", options.root, "the state folder (default: $XDG_STATE_HOME/sensorctl/PROFILE)");
    app.add_flag("--json", options.json, "JSON on standard output, for scripts");
    app.add_option("--color", color, "colour on a terminal: auto, always or never (NO_COLOR is respected)")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    app.add_option("--trace", options.trace, "library traces on stderr at this debug level (e.g. 6), this session only")
        ->check(CLI::Range(-1, 99));
    app.add_flag("-y,--yes", options.yes, "no questions before reset and wipe");
}

}  // namespace

int runCommandLine(int argc, char** argv)
{
    FILE* toolOut = LibraryOutput::toolStream();
    GlobalOptions options;
    std::string color = "auto";
    CLI::App app(kDescription, "sensorctl");
    app.fallthrough();  // global options may come after the command too
    addGlobalOptions(app, options, color);
    CommandSet commandSet(app, false);
    app.footer("Exit status: 0 done, 1 the library or processor refused or failed, 2 bad usage or input.\n"
               "'sensorctl COMMAND --help' shows one command's options.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        std::ostringstream out, err;
        app.exit(e, out, err);
        fputs(out.str().c_str(), toolOut);
        fflush(toolOut);
        return kOk;
    } catch (const CLI::ParseError& e) {
        fflush(toolOut);
        fprintf(stderr, "sensorctl: %s\n", commandSet.parseFailure(e).c_str());
        return kBadInput;
    }

    static const std::map<std::string, ColorMode> colors = {
        {"auto", ColorMode::Auto}, {"always", ColorMode::Always}, {"never", ColorMode::Never}};
    options.color = colors.at(color);
    Output out(toolOut, stderr);
    out.setJson(options.json);
    out.setColor(options.color);
    LibraryOutput::setColor(options.color);

    if (!commandSet.chosen()) {
        fputs(app.help().c_str(), toolOut);
        fflush(toolOut);
        return kOk;
    }
    // Before any controller: every one of them calls the processor.
    try {
        Processor::load(Processor::chosenName());
    } catch (const LibraryError& e) {
        fflush(toolOut);
        fprintf(stderr, "sensorctl: %s (SENSORCTL_PROCESSOR names the processor library)\n", e.what());
        return kBadInput;
    }
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);

    Session session(options, out, true);
    Result result = commandSet.run(session, line);
    out.print(result);
    session.closeDevice();
    return result.status;
}

}  // namespace sensorctl
