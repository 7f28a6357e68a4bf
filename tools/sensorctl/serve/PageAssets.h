#ifndef SENSORCTL_PAGEASSETS_H
#define SENSORCTL_PAGEASSETS_H

// The settings page's files (tools/sensorctl/serve/page), built into the program:
// a camera serves them with no file system path and no network behind them.
// PageAssets.cpp is generated from the folder at build time.

#include <stddef.h>

namespace sensorctl {

struct PageAsset {
    const char* path;         // "/app.js"
    const char* contentType;  // "text/javascript; charset=utf-8"
    const unsigned char* data;
    size_t size;
};

extern const PageAsset kPageAssets[];
extern const size_t kPageAssetCount;

}  // namespace sensorctl

#endif
