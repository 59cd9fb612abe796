// Display texts of filtering objects as they go into nft comments, and back.
#ifndef HARLUNE_PLATFORM_WFP_DISPLAY_TEXT_H
#define HARLUNE_PLATFORM_WFP_DISPLAY_TEXT_H

#include <string>

namespace platform {

// UTF-8, at most maxBytes, with the characters an nft comment or our field separator
// cannot hold (quotes, backslashes, "|", control characters) replaced by "_".
std::string commentText(const wchar_t* text, size_t maxBytes);
std::wstring wideText(const std::string& utf8);

}  // namespace platform

#endif
