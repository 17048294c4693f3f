// SPDX-License-Identifier: Apache-2.0
#pragma once
// tarvix-monitor --serve: the exporter's run. Everything it needs is
// checked at start (the listen address, --web-config, the accounts
// directory, the socket): a fault there ends the run with status 3 and one
// line on standard error. An address other than loopback needs a web
// configuration with TLS. Then it serves until SIGTERM, SIGINT or SIGQUIT:
// the listening socket is closed first, the scrapes under way end within
// their deadlines, and the status is 0. SIGHUP reads the accounts
// directory again.

#include "monitor/Options.h"

namespace Exporter {

int serve(const Monitor::Options& options);

}  // namespace Exporter
