#ifndef SENSORCTL_SOCKETCLIENT_H
#define SENSORCTL_SOCKETCLIENT_H

// The command line's side of a running server's socket (docs/http-api.md,
// "Commands through the server"): a command started on a folder that a
// server holds is sent there and run on the live device, and its result
// comes back to be printed as a local run prints it.

#include <string>

#include "cli/Output.h"

namespace sensorctl {

// Nothing listens at the socket (the request was not sent): the server
// ended, or is ending.
struct SocketUnreachable : LibraryError {
    using LibraryError::LibraryError;
};

// The server's answer to a command sent to POST /api/run at the socket:
// HTTP status and JSON body. SocketUnreachable when nothing listens there,
// LibraryError naming the reason when it gives no answer.
struct SocketAnswer {
    int status = 0;
    json body;
};
SocketAnswer postToSocket(const std::string& socketPath, const std::string& path, const json& request);

// The answer as the command's result: what the command printed and its
// exit status, or the refusal of the request itself (a busy device, bad
// input) as the same exit status a local run would have.
Result commandResultOf(const SocketAnswer& answer);

}  // namespace sensorctl

#endif
