/*
 * Draws one channel's picture and writes it to a JPEG file. runSnapshot turns down stray words and
 * an empty file name, then saveSnapshot finds the channel's picture, checks the width against its
 * format, draws into memory and writes the bytes out. What was asked wrongly throws UsageError;
 * what could not be done throws LibraryError. The Snapshot that comes back supplies the size and
 * frame number for both the text line and the JSON data.
 */
#include "commands/Snapshot.h"

#include <fstream>

#include <CLI/CLI.hpp>

namespace sensorctl {

BoundCommand setupSnapshot(CLI::App& sub)
{
    auto options = std::make_shared<SnapshotOptions>();
    sub.add_option("--out", options->outFile, "the JPEG file to write (default snapshot.jpg)");
    sub.add_option("--width", options->width, "the picture's width (default: the main stream's; the height follows)");
    return bindRun(options, runSnapshot);
}

Snapshot saveSnapshot(Session& session, const std::string& path, int width)
{
    const int place = session.channel().info().requested;
    Pictures& pictures = session.pictures();
    const int number = pictures.numberOfPlace(place);
    const sensorpicture::Format* format = pictures.format(number);
    if (!format)
        throw LibraryError("channel " + std::to_string(number) + " has no picture");
    // A width of 0 skips the check and goes on to the drawing as it is. Any other width must lie
    // from kMinWidth to the format's own width, both ends allowed.
    if (width != 0 && (width < sensorpicture::kMinWidth || width > format->width))
        throw UsageError("--width must be from " + std::to_string(sensorpicture::kMinWidth) + " to " +
                         std::to_string(format->width) + " (the main stream's), not " + std::to_string(width));
    Snapshot shot;
    std::string error;
    if (!pictures.snapshot(number, width, shot, error))
        throw LibraryError(error);
    // Opened after the drawing has succeeded, because trunc empties a file that is already there:
    // a refused width or a failed drawing leaves the earlier picture alone.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(shot.jpeg.data()), static_cast<std::streamsize>(shot.jpeg.size()));
    // Closing flushes the last buffered bytes, which can fail on a full disk, so the stream is
    // tested after it. That one test also catches a failed open or write.
    file.close();
    if (!file)
        throw LibraryError("cannot write " + path);
    return shot;
}

Result runSnapshot(Session& session, const SnapshotOptions& options)
{
    if (!options.words.empty())
        throw UsageError("usage: snapshot [--out FILE] [--width W]");
    if (options.outFile.empty())
        throw UsageError("--out needs a file name");
    Snapshot shot = saveSnapshot(session, options.outFile, options.width);
    Result result;
    result.lines.push_back(options.outFile + ": " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
                           " JPEG, " + std::to_string(shot.jpeg.size()) + " bytes, frame " +
                           std::to_string(shot.frame));
    result.data = {{"file", options.outFile},       {"width", shot.width}, {"height", shot.height},
                   {"bytes", shot.jpeg.size()}, {"frame", shot.frame}};
    return result;
}

}  // namespace sensorctl
