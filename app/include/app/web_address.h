// Addresses the service hands the program (download, buy and notice pages) are opened in the
// browser; only web pages may be, never a local program or file.
#pragma once

#include <string>

// True for an "http://" or "https://" address (scheme in any case) with a host after it.
bool isWebAddress(const std::string& url);

// Percent-encodes everything but the unreserved characters, so that a value cannot end its
// query argument or start another.
std::string queryEscaped(const std::string& value);

// The service's web site's pricing page.
std::string pricingPageUrl();

// Opens the address in the browser when it is a web address; logs and refuses anything else.
// True when it was handed to the browser; false (logged) when it is not a web address or the
// shell could not open it (no browser, or none that may run for the desktop's user).
bool openUrl(const std::string& url);
