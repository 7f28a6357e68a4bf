/*
 * Sends one JSON request over HTTP to a Unix socket with libcurl and turns the reply into a
 * command result. postToSocket sets up the transfer, lets receive gather the body into a Received,
 * and returns the status with the parsed JSON, or throws when there is no usable answer. An HTTP
 * error status is not thrown there: it travels in the SocketAnswer, and commandResultOf makes an
 * exit status of it.
 */
#include "serve/SocketClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "serve/HttpServer.h"
#include "serve/SocketPath.h"

namespace sensorctl {
namespace {

// Long enough for a reset or a slow processor; a server that hangs
// longer than this is not waited for.
const long kConnectSeconds = 5, kAnswerSeconds = 120;
// More than any result (the style XML is the largest) is no answer of the server's.
const size_t kMaxAnswer = 16u << 20;

struct Received {
    std::string body;
    bool tooLarge = false;
};

// libcurl hands over the body piece by piece. Returning fewer bytes than it passed makes
// curl_easy_perform fail, so tooLarge records why.
size_t receive(char* data, size_t size, size_t count, void* context)
{
    Received& received = *static_cast<Received*>(context);
    size_t bytes = size * count;
    // Checked before appending, so the body never grows past the limit; exactly 16 MiB still
    // passes.
    if (received.body.size() + bytes > kMaxAnswer) {
        received.tooLarge = true;
        return 0;  // ends the transfer
    }
    received.body.append(data, bytes);
    return bytes;
}

}  // namespace

SocketAnswer postToSocket(const std::string& socketPath, const std::string& path, const json& request)
{
    static std::once_flag initialised;
    // Global setup must run once however many threads post. Plain HTTP over a local socket needs
    // none of the optional TLS setup.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_NOTHING); });
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw LibraryError("cannot make an HTTP client");
    const std::string body = jsonText(request);
    Received received;
    char problem[CURL_ERROR_SIZE] = "";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> ownHeaders(headers, curl_slist_free_all);
    CURL* handle = curl.get();
    // The host is never looked up: the socket is the whole address.
    const std::string url = "http://localhost" + path;
    // Must live until the transfer ends: a shortened path leads through a descriptor that its
    // destructor closes.
    SocketPath reach(socketPath);
    if (reach.reachable().empty())
        throw LibraryError(reach.error());
    curl_easy_setopt(handle, CURLOPT_UNIX_SOCKET_PATH, reach.reachable().c_str());
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    // libcurl keeps this pointer and does not copy the text, so body has to outlive
    // curl_easy_perform.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, problem);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kAnswerSeconds);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Keeps proxy settings in the environment from applying to this request.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    CURLcode code = curl_easy_perform(handle);
    // Tested before the code, because stopping in receive also ends in a curl error that would
    // hide the real reason.
    if (received.tooLarge)
        throw LibraryError("its answer is larger than " + std::to_string(kMaxAnswer >> 20) + " MiB");
    if (code == CURLE_COULDNT_CONNECT)
        throw SocketUnreachable(*problem ? problem : curl_easy_strerror(code));
    if (code != CURLE_OK)
        throw LibraryError(*problem ? problem : curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    SocketAnswer answer;
    answer.status = static_cast<int>(status);
    // With exceptions off, bad or empty text gives a discarded value, which is tested next.
    answer.body = json::parse(received.body, nullptr, false);
    if (answer.body.is_discarded())
        throw LibraryError("its answer (HTTP " + std::to_string(status) + ") is not JSON");
    return answer;
}

Result commandResultOf(const SocketAnswer& answer)
{
    if (answer.status == 200) {
        try {
            return resultOf(answer.body);
        } catch (const std::runtime_error& e) {
            throw LibraryError(e.what());
        }
    }
    // The request itself was refused: a busy device or a stopping server
    // is the device's (1), anything else the input's (2).
    Result result;
    // For example 409 and 503 give kRefused, while 400 and 404 give kBadInput.
    result.status = answer.status == 409 || answer.status >= 500 ? kRefused : kBadInput;
    result.error = answer.body.is_object() && answer.body.contains("error") && answer.body["error"].is_string()
                       ? answer.body["error"].get<std::string>()
                       : "the server answered HTTP " + std::to_string(answer.status);
    return result;
}

}  // namespace sensorctl
