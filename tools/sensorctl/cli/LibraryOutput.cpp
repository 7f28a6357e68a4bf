#include "cli/LibraryOutput.h"

#include <fcntl.h>
#include <unistd.h>

namespace sensorctl {
namespace {

FILE* g_toolStream = stdout;
FILE* g_libraryStream = stdout;  // the C library's own, writing to descriptor 1
FILE* g_plainStream = nullptr;   // the same without colour escapes
ColorMode g_color = ColorMode::Auto;

// Writes to descriptor 1 what it is given, less the escape sequences
// ("\033[" parameters, final letter). The stream's own lock makes the calls
// one at a time, so the state carries an escape cut between two writes.
struct PlainWriter {
    enum State { Text, Escape, Sequence } state = Text;
};

ssize_t writePlain(void* cookie, const char* data, size_t size)
{
    PlainWriter& writer = *static_cast<PlainWriter*>(cookie);
    char kept[512];
    size_t count = 0;
    auto drain = [&]() {
        for (size_t at = 0; at < count;) {
            ssize_t n = write(STDOUT_FILENO, kept + at, count - at);
            if (n <= 0)
                return false;
            at += static_cast<size_t>(n);
        }
        count = 0;
        return true;
    };
    for (size_t i = 0; i < size; ++i) {
        char c = data[i];
        switch (writer.state) {
        case PlainWriter::Text:
            if (c == '\033') {
                writer.state = PlainWriter::Escape;
                continue;
            }
            kept[count++] = c;
            break;
        case PlainWriter::Escape:
            writer.state = c == '[' ? PlainWriter::Sequence : PlainWriter::Text;
            continue;
        case PlainWriter::Sequence:
            if (c >= 0x40 && c <= 0x7e)
                writer.state = PlainWriter::Text;
            continue;
        }
        if (count == sizeof(kept) && !drain())
            return -1;
    }
    return drain() ? static_cast<ssize_t>(size) : -1;
}

FILE* plainStream()
{
    if (!g_plainStream) {
        static PlainWriter writer;
        cookie_io_functions_t functions = {};
        functions.write = writePlain;
        g_plainStream = fopencookie(&writer, "w", functions);
        if (g_plainStream)
            setvbuf(g_plainStream, nullptr, _IOLBF, 0);
    }
    return g_plainStream;
}

// The library prints through stdout (the C library lets a program point it
// at another stream); a shell command it runs inherits descriptor 1, which
// gets no colour from the library anyway.
void redirectLibrary(int fd)
{
    fflush(stdout);
    if (fd >= 0)
        dup2(fd, STDOUT_FILENO);
    FILE* plain = colorWanted(g_color, STDOUT_FILENO) ? nullptr : plainStream();
    stdout = plain ? plain : g_libraryStream;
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
    setvbuf(g_libraryStream, nullptr, _IOLBF, 0);
}

FILE* LibraryOutput::toolStream()
{
    return g_toolStream;
}

void LibraryOutput::setColor(ColorMode mode)
{
    g_color = mode;
    redirectLibrary(-1);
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
