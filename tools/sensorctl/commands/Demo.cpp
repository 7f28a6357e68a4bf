/*
 * Plays a fixed list of shell lines against one throwaway Session, saves a picture after each line
 * it runs, and turns the number of unexpected outcomes into the command's status. setupDemo keeps
 * the executor it is given and passes it to runDemo, which makes the temporary folders, points a
 * copy of the caller's options at one of them and walks kTour. The steps share that Session, so
 * their order matters: `revert` and the later `get` rely on the earlier `set` and `flush`.
 */
#include "commands/Demo.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "commands/Shell.h"
#include "commands/Snapshot.h"

namespace fs = std::filesystem;

namespace sensorctl {
namespace {

const int kPictureWidth = 640;

// The title serves twice, as the heading printed and as the source of the picture's file name. The
// words are already split, so "Exposure mode" with its space is a single argument.
struct Step {
    const char* title;
    std::vector<std::string> words;
};

// The tour: each step is a line a user could type in `sensorctl shell`.
const std::vector<Step> kTour = {
    {"First start: the box camera's device tree is made from its profile; the image tab",
     {"show", "--tab", "image"}},
    {"A few settings by name, label and item", {"set", "brightness=60", "contrast=55", "exposure_mode=manual"}},
    {"Read them back", {"get", "brightness", "Exposure mode", "fixed_shutter"}},
    {"More contrast: the picture's grey steps spread apart", {"set", "contrast=90"}},
    {"The exposure tab of the current scheme", {"show", "--tab", "exposure"}},
    {"Save scheme 0 to its parameter file", {"flush"}},
    {"Switch schemes by day and night", {"set", "scheme_mode=day_night"}},
    {"Dusk: the light falls below the day-to-night threshold; the records that reach the processor",
     {"watch", "--light-ramp", "100:5:1.5", "--duration", "3"}},
    {"Dawn: back to day, back to scheme 0", {"watch", "--light", "100", "--duration", "2.5"}},
    {"Mirror: the picture turned left to right", {"set", "mirror=1"}},
    {"A change that is not saved yet", {"set", "brightness=80"}},
    {"Back to the saved file", {"revert"}},
    {"brightness is the saved 60 again", {"get", "brightness"}},
    {"A value the page does not allow is refused before anything is sent", {"set", "brightness=150"}},
    {"Factory reset: every scheme recreated from the factory set", {"reset"}},
    {"brightness is the factory 50", {"get", "brightness"}},
};

// A temporary folder of its own, from a pattern ending in XXXXXX.
std::string makeTemporaryFolder(const char* name)
{
    // mkdtemp writes the final name over the X's in place, so it gets a writable copy that ends in
    // a NUL; the same buffer then holds the folder's path.
    std::string base = (fs::temp_directory_path() / name).string();
    std::vector<char> pattern(base.begin(), base.end());
    pattern.push_back('\0');
    if (!mkdtemp(pattern.data()))
        throw LibraryError("cannot make a temporary folder for the demo");
    return pattern.data();
}

// "03-more-contrast.jpg": the step's number and the start of its title.
std::string pictureName(size_t number, const char* title)
{
    // A run of other characters becomes one hyphen, and the title is cut at its first colon or at
    // 32 characters. "A few settings by name, label and item" as step 2 gives
    // "02-a-few-settings-by-name-label-and.jpg"; "Mirror: the picture..." as step 10 gives
    // "10-mirror.jpg", its trailing hyphen trimmed.
    std::string slug;
    for (const char* c = title; *c && slug.size() < 32; ++c) {
        if (isalnum(static_cast<unsigned char>(*c)))
            slug += static_cast<char>(tolower(static_cast<unsigned char>(*c)));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
        if (*c == ':')
            break;
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    char prefix[8];
    snprintf(prefix, sizeof(prefix), "%02zu-", number);
    return prefix + slug + ".jpg";
}

// For display only: the executor gets the separate words, not this text. A word with a space is
// quoted, so the third step prints as get brightness 'Exposure mode' fixed_shutter.
std::string commandText(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + (word.find(' ') == std::string::npos ? word : "'" + word + "'");
    return text;
}

}  // namespace

Result runDemo(Session& session, const CommandOptions& options, const WordsExecutor& execute)
{
    if (!options.words.empty())
        throw UsageError("usage: demo");
    std::string root = makeTemporaryFolder("sensorctl-demo-XXXXXX");
    // The pictures stay when the state goes: the folder is named at the end.
    std::string pictures = makeTemporaryFolder("sensorctl-demo-pictures-XXXXXX");

    // A copy, so the caller's own profile, channel and root stay as they are. yes is set because
    // the tour includes `reset`, which asks for confirmation.
    GlobalOptions tourOptions = session.options();
    tourOptions.profile = "box";
    tourOptions.channel = 0;
    tourOptions.root = root + "/box";
    tourOptions.yes = true;
    tourOptions.json = false;
    Output& out = session.out();
    // One controller for the whole tour, as in a shell: a change stays in
    // memory until flush (a one-shot `sensorctl set` saves at once).
    out.line(out.bold("sensorctl demo") + ": the box profile on a fresh state in " + tourOptions.root +
             ", as one shell session: a change stays in memory until flush");

    auto began = std::chrono::steady_clock::now();
    int failures = 0;
    {
        // The inner scope ends the tour's Session before its state folder is removed below;
        // without it the Session would outlive its own files.
        Session tour(tourOptions, out, false);
        size_t number = 0;
        for (const Step& step : kTour) {
            // Checked between steps only. The steps left out are not counted as failures, and the
            // removal of the state folder still runs.
            if (interrupted())
                break;
            out.heading(step.title);
            out.line(out.dim(shellPrompt(tour) + commandText(step.words)));
            int status = execute(tour, step.words);
            // The refused value is part of the tour; anything else is a fault.
            bool expected = step.words.size() == 2 && step.words[1] == "brightness=150";
            if ((status != kOk) != expected)
                ++failures;
            // The picture is taken whatever the step's status was. number goes up before
            // saveSnapshot is entered, so a picture that fails leaves a gap and the later ones
            // keep their step's number.
            try {
                saveSnapshot(tour, pictures + "/" + pictureName(++number, step.title), kPictureWidth);
            } catch (const std::exception& e) {
                out.line(std::string("no picture of this step: ") + e.what());
                ++failures;
            }
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // root is the parent of the tour's "/box", so both go. With the error_code form a file system
    // error does not throw here, and the result below is still returned.
    std::error_code ec;
    fs::remove_all(root, ec);

    Result result;
    out.line("");
    char took[32];
    snprintf(took, sizeof(took), "%.1f", seconds);
    // The path is put into commands the user can copy; the bare name stands in when it is not
    // known.
    std::string program = programPath();
    if (program.empty())
        program = "sensorctl";
    result.lines.push_back(std::string("demo done in ") + took + " s; its temporary state is removed. Your own: " +
                           program + " shell (state in " + StateFolder::defaultPath("box") + ")");
    result.lines.push_back("the picture after each step: " + pictures);
    // Where to go next: the page, and the same server for a video management system.
    result.lines.push_back("the settings page: " + program + " serve, then open http://127.0.0.1:8080/ in a browser");
    result.lines.push_back("ONVIF for a video management system: " + program +
                           " serve --onvif-users FILE (name:password lines; see docs/onvif.md)");
    // The closing lines are already in the result, so a failed tour still tells where its pictures
    // are.
    if (failures) {
        result.status = kRefused;
        result.error = std::to_string(failures) + " step(s) of the demo failed";
    }
    return result;
}

BoundCommand setupDemo(CLI::App&, WordsExecutor execute)
{
    // The returned callable runs after this function has ended, so it shares ownership of the
    // options and holds its own copy of execute.
    auto options = std::make_shared<CommandOptions>();
    return {options, [options, execute](Session& session) { return runDemo(session, *options, execute); }};
}

}  // namespace sensorctl
