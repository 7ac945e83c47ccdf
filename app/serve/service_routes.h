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

// GET and POST /service/clientaccess: who may call the service. {"allowedClients": [...],
// "apiKeySet": bool, "changeable": parLocal}; the key itself is never shown. A POST
// ({"allowedClients": "192.168.1.20, 192.168.1.0/28", "apiKey": "..."}, each left as it is when
// absent, the key removed when empty) is taken only from the service's own computer (parLocal): 403 otherwise.
TReply ClientAccessRoute(TPrinterService& parService, const std::string& parMethod, const std::string& parBody,
                         bool parLocal);

}  // namespace serve
