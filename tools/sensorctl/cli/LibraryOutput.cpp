#include "cli/LibraryOutput.h"

#include <fcntl.h>
#include <unistd.h>

namespace sensorctl {
namespace {

FILE* g_toolStream = stdout;

void redirectLibrary(int fd)
{
    fflush(stdout);
    if (fd >= 0)
        dup2(fd, STDOUT_FILENO);
}

}  // namespace

void LibraryOutput::begin()
{
    fflush(stdout);
    int toolFd = dup(STDOUT_FILENO);
    FILE* tool = toolFd >= 0 ? fdopen(toolFd, "w") : nullptr;
    if (!tool)
        return;  // no spare descriptor: the tool keeps printing to stdout
    g_toolStream = tool;
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    redirectLibrary(devNull);
    if (devNull >= 0)
        close(devNull);
    // Line buffering, as a terminal would have it: a trace line never sits
    // in a buffer while the tool prints.
    setvbuf(stdout, nullptr, _IOLBF, 0);
}

FILE* LibraryOutput::toolStream()
{
    return g_toolStream;
}

void LibraryOutput::toStderr()
{
    redirectLibrary(STDERR_FILENO);
}

void LibraryOutput::toFile(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    redirectLibrary(fd);
    close(fd);
}

}  // namespace sensorctl
