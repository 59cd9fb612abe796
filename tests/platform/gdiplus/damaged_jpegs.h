// Damaged copies of one small JPEG, each with the outcome a decoder must give it: a file
// damaged past its headers still decodes to its full size (viewers show what arrived), one
// whose headers the decoder cannot use fails, and so does one of more scans than a decoder
// passes over. Shared by the codec test and its leak check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DamagedJpeg {
    std::string what;
    std::vector<uint8_t> bytes;
    bool decodes;  // to a 16 x 16 frame; else the decode fails with a message
};

std::vector<DamagedJpeg> DamagedJpegs();
