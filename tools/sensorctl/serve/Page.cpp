/*
 * Registers a file route for each built-in asset, answered from memory, with /index.html also
 * served at "/".
 */
#include "serve/Page.h"

#include "serve/PageAssets.h"

namespace sensorctl {

void registerPage(HttpServer& server)
{
    for (size_t i = 0; i < kPageAssetCount; ++i) {
        const PageAsset& asset = kPageAssets[i];
        HttpServer::Handler send = [&asset](const HttpRequest&, HttpResponse& res) {
            res.setContent(std::string(reinterpret_cast<const char*>(asset.data), asset.size), asset.contentType);
        };
        std::string path = asset.path, pattern;
        // Route patterns are regular expressions: "/app.js" becomes "/app\.js", or its dot would
        // match any character.
        for (char c : path)
            pattern += c == '.' ? std::string("\\.") : std::string(1, c);
        server.fileRoute(pattern, send);
        if (path == "/index.html")
            server.fileRoute("/", send);
    }
}

}  // namespace sensorctl
