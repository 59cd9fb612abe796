/*
 * Makes a product's price text and the address of its purchase page.
 */
#include "app/product_text.h"

#include <sstream>

#include "app/constants.h"
#include "app/web_address.h"

std::string priceText(int32_t cents) {
  std::ostringstream out;
  // Dividing by 100.0 instead of 100 keeps the cents: 999 gives $9.99.
  out << "$" << cents / 100.0;
  return out.str();
}

std::string buyPageUrl(const std::string& winpayUrl, uint64_t uid, const std::string& productId) {
  if (winpayUrl.empty()) return pricingPageUrl();
  return winpayUrl + "?uid=" + std::to_string(uid) + "&productId=" + queryEscaped(productId) +
         "&appKey=" + queryEscaped(appKey);
}
