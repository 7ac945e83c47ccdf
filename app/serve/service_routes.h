#pragma once
// The /service routes of the API besides detect: the server's variables, detection settings,
// excluded ports, web access, the configured printers and their properties.
#include <string>
#include <vector>

#include "app/serve/printer_service.h"

namespace serve {

// parPath: the segments after "service", decoded. 404 for a route it does not know or when the
// service has no settings to administer.
TReply ServiceRoute(TPrinterService& parService, const std::string& parMethod, const std::vector<std::string>& parPath,
                    const std::string& parBody);

}  // namespace serve
