#pragma once
// The administration page of the service: one page (HTML, style sheet, script) compiled into the
// program from app/serve/admin/, served at / and /admin, and the one route of its own the page
// needs besides the API: GET /service/tasks, the tasks the service knows, newest first, with the
// settings the page shows. Everything else the page does goes through the API a client uses.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/serve/printer_registry.h"
#include "app/serve/router.h"
#include "app/serve/task_table.h"

namespace serve {

struct TEmbeddedFile {
  std::string_view Name;  // its name under app/serve/admin/
  std::string_view Bytes;
};
// Made by the build from the files under app/serve/admin/ (cmake/EmbedFiles.cmake).
extern const TEmbeddedFile kAdminFiles[];
extern const std::size_t kAdminFilesCount;

// Answers the page's paths and GET /service/tasks into parAnswer (whose CORS headers are set);
// false, and parAnswer untouched, for every other path.
bool AdminRoute(const TTaskTable& parTasks, const TCorsPolicy& parCors, const TServiceFacts& parFacts,
                const std::string& parMethod, const std::vector<std::string>& parPath, const TQuery& parQuery,
                THttpAnswer& parAnswer);

// One task as the list shows it: "outcome" is "enqueued", "running", "printed" (with its
// "receiptNumber"; also a receipt refused part-way that had to be closed), "done", "cancelled" (a
// receipt voided part-way), "refused" or "unknown", and "reason" the first error ({"code", "text"}),
// null when there is none; "settled" is true when the outcome was found out afterwards (the service
// stopped or the device went silent during it).
nlohmann::ordered_json TaskSummary(const TTaskView& parTask);

// The printers the settings name, for the page: [{"id", "family", "address"}].
nlohmann::ordered_json ConfiguredPrintersFacts(const std::vector<TConfiguredPrinter>& parPrinters);

}  // namespace serve
