// Checks the viewer leaves to the eye: whether an input file holds all of its picture data.
// The readers decode a file cut short to its end (the missing part comes out grey), which the
// viewer shows as it is; a conversion must not pass such a file on as if it were whole.
#pragma once

#include <string>

// Empty when the file is complete as far as can be told; otherwise why it is not.
std::string IncompleteInputReason(const std::string& path);

// A JPEG stream (T.81 B.2) is whole when its markers and entropy-coded segments run on to EOI.
bool JpegStreamReachesEoi(const unsigned char* data, size_t length);
// A JPP stream carries no end marker: it is cut when decoding its picture needs bits past its end.
bool JppStreamIsCut(const unsigned char* data, size_t length);
