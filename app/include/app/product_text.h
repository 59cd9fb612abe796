// What a row of the product list shows and where its buy button leads.
#pragma once

#include <cstdint>
#include <string>

// "$" and the price in dollars as a stream writes a double by default: $1.99, $10, $12345.7.
std::string priceText(int32_t cents);

// The buy page for one product: winpay_url with the account, the product and the application
// key as query arguments (values percent-encoded); the pricing page when winpay_url is empty.
std::string buyPageUrl(const std::string& winpayUrl, uint64_t uid, const std::string& productId);
