// The system's stock icons as drawn at build time: one PNG per icon and size.
#pragma once

namespace platform_stock_icons {

struct StockIconImage {
    int id;    // IDI_APPLICATION (32512) ... IDI_INFORMATION (32516)
    int size;  // square, in pixels
    const unsigned char* png;
    unsigned length;
};

extern const StockIconImage kStockIconImages[];
extern const int kStockIconImageCount;

}  // namespace platform_stock_icons
