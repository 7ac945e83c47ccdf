#pragma once
// Which requests a web page may make. A browser lets any page send some requests to another site
// without asking the site first (a form, an image, a fetch with a plain-text body) and only hides
// the answer from the page; a printer has printed by then. So the origins not allowed are refused
// before anything is done, and a POST must carry JSON, which such requests cannot.
#include <optional>
#include <string>

#include "app/serve/router.h"

namespace serve {

// Whether the page the request came from may call the service and read its answers: any page when
// the policy allows "*"; otherwise an origin it names (letter case and a trailing slash aside),
// or the service's own pages, served under an address literal or localhost. "null" (a sandboxed
// frame, a page opened from a file) is no origin a list can name: any page can send it.
bool OriginAllowed(const TCorsPolicy& parCors, const THttpAsk& parAsk);

struct TRefusal {
  int Status = 0;
  std::string Title;
};

// 403 for a request from a page of an origin not allowed (named in Origin, or, on the requests a
// browser sends without one, told by Sec-Fetch-Site); 415 for a POST whose body is not JSON (a POST
// without a body, and so without a content type, is served). None: the request may go on.
std::optional<TRefusal> CrossSiteRefusal(const TCorsPolicy& parCors, const THttpAsk& parAsk);

}  // namespace serve
