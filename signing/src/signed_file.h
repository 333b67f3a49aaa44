// Finding and cutting off the signature trailer of an open file.
#pragma once

#include "plain_file.h"
#include "trailer_format.h"

#include <string>

namespace qxc {

struct FoundTrailer {
    TrailerEnd end;
    int64_t fileSize = 0;
    std::string coInfo; // when asked for; empty for a trailer of the older kind
};

// False when the file carries no trailer; with wantCoInfo a current trailer
// whose CoInfo cannot be read counts as none.
bool FindSignatureTrailer(PlainFile& file, bool wantCoInfo, FoundTrailer& found);
// The last count bytes of the file.
bool ReadTail(PlainFile& file, int64_t fileSize, int64_t count, std::string& tail);
// Cuts off a trailer of either kind; true when there was none.
bool StripSignatureTrailer(PlainFile& file);

} // namespace qxc
