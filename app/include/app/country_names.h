// Country names and flag images for the two-letter code that begins every cluster id.
#pragma once

#include <string>

// The Chinese name of the country (UTF-8), or the code itself when it is not known. Codes
// are lower case; "US" is not "us".
std::string countryNameZh(const std::string& code);
// Index of the country's flag in the image list "skin_icon_flags", or -1.
int countryFlagIndex(const std::string& code);
