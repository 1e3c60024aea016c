#pragma once

// The HTTP layer's URLs are Go's net/url, ported once in platform/neturl for the host and the
// guests; these are its names in the HTTP layer.

#include "platform/neturl/neturl.h"

namespace vorlane::http {

using neturl::ParsedQuery;
using neturl::ParseQuery;
using neturl::ParseURL;
using neturl::PathEscape;
using neturl::PathUnescape;
using neturl::QueryEscape;
using neturl::QueryOf;
using neturl::QueryUnescape;
using neturl::URL;
using neturl::URLError;
using neturl::Userinfo;
using neturl::Values;

}  // namespace vorlane::http
