#include "Floor.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <stdexcept>

namespace bench {

namespace {

// The root's text as the environment holds it, found when a camera is
// selected; every probe reads it again, as every use of a path must.
const char* g_szRoot = "";
const char kSignFile[] = "/mnt/mtd/sign/Debug.sign";

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

// Where the floor keeps what it read from the sign file.
volatile int g_nSignLevel = 1;
volatile bool g_bSignSwitch = false;

// Statements open with two colour sequences ("\e[0m\e[<n>m") and close with
// "\e[0m"; text between statements (the unconditional prints) has none.
int countStatements(const std::string& text)
{
    static const char kOpen[] = "\033[0m\033[";
    static const char kReset[] = "\033[0m";
    int count = 0;
    std::string::size_type at = 0;
    for (;;) {
        const std::string::size_type open = text.find(kOpen, at);
        if (open == std::string::npos)
            break;
        const std::string::size_type colourEnd = text.find('m', open + strlen(kOpen));
        if (colourEnd == std::string::npos)
            break;
        const std::string::size_type close = text.find(kReset, colourEnd + 1);
        if (close == std::string::npos)
            break;
        ++count;
        at = close + strlen(kReset);
    }
    return count;
}

}  // namespace

Census takeCensus(const std::function<void()>& run)
{
    Census census;
    fflush(stdout);
    FILE* caught = tmpfile();
    if (!caught)
        throw std::runtime_error("no temporary file for the census");
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(caught), STDOUT_FILENO);
    sensordll_sim::clearCallLog();
    run();
    census.calls = sensordll_sim::callLog();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    rewind(caught);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), caught)) > 0)
        census.output.append(chunk, got);
    fclose(caught);
    census.statements = countStatements(census.output);
    return census;
}

void setProbeRoot()
{
    const char* root = getenv("SENSOR_ROOT");
    g_szRoot = root ? root : "";
}

void probeSignFile(Sign sign)
{
    char path[PATH_MAX];
    const size_t rootLength = strlen(g_szRoot);
    if (rootLength + sizeof(kSignFile) > sizeof(path))
        return;
    memcpy(path, g_szRoot, rootLength);
    memcpy(path + rootLength, kSignFile, sizeof(kSignFile));
    if (access(path, F_OK) != 0 || sign == Sign::Absent) {
        g_nSignLevel = 1;
        g_bSignSwitch = false;
        return;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[64];
    const ssize_t got = read(fd, text, sizeof(text));
    close(fd);
    // The two numbers the behaviour needs from it: the level and the switch.
    const char* p = text;
    const char* end = text + (got > 0 ? got : 0);
    int values[2] = {0, 0};
    for (int& value : values) {
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            value = value * 10 + (*p - '0');
        while (p < end && *p++ != '\n') {
        }
    }
    g_nSignLevel = values[0];
    g_bSignSwitch = values[1] != 0;
}

void takeLock(int times)
{
    for (int i = 0; i < times; ++i) {
        pthread_mutex_lock(&g_lock);
        pthread_mutex_unlock(&g_lock);
    }
}

void replayCalls(const std::vector<sensordll_sim::CallRecord>& calls)
{
    for (const sensordll_sim::CallRecord& call : calls) {
        // Room for the largest record a command carries (the range record).
        s32 record[sizeof(ia_dynamic_params_attr_st) / sizeof(s32)];
        void* value = record;
        s32 word = call.value;
        const bool entryValue = call.option == IA_CMD_OPT_SET || call.option == IA_CMD_OPT_CORRECT_PARAM;
        if (entryValue && call.wordCount == 0) {
            value = &word;
        } else {
            memset(record, 0, sizeof(record));
            if (entryValue)
                memcpy(record, call.words, call.wordCount * sizeof(s32));
        }
        ia_ioctrl_v2(call.channel, static_cast<ia_cmd_e>(call.cmd), call.option, call.hasValue ? value : nullptr);
    }
}

void replaceFile(const std::string& realPath, const std::string& bytes)
{
    const std::string tmp = realPath + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + tmp);
    ssize_t put = write(fd, bytes.data(), bytes.size());
    (void)put;
    fsync(fd);
    close(fd);
    rename(tmp.c_str(), realPath.c_str());
    const std::string folder = realPath.substr(0, realPath.rfind('/'));
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(dir);
    close(dir);
}

bool fileHolds(const std::string& realPath, const std::string& bytes)
{
    const int fd = open(realPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte more than expected tells a longer file in the same read.
    char buffer[4096 + 1];
    const ssize_t got = read(fd, buffer, bytes.size() + 1 < sizeof(buffer) ? bytes.size() + 1 : sizeof(buffer));
    close(fd);
    return got == static_cast<ssize_t>(bytes.size()) && memcmp(buffer, bytes.data(), bytes.size()) == 0;
}

int silenceStandardOutput()
{
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDOUT_FILENO);
    close(null);
    return saved;
}

}  // namespace bench
