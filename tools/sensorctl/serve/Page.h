#ifndef SENSORCTL_PAGE_H
#define SENSORCTL_PAGE_H

// The settings page's routes: "/" and each file built into the program.

#include "serve/HttpServer.h"

namespace sensorctl {

void registerPage(HttpServer& server);

}  // namespace sensorctl

#endif
