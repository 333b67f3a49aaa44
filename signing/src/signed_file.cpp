/*
 * Connects an open file with the trailer parser: FindSignatureTrailer has the last 18 bytes judged
 * and loads the whole trailer only when the CoInfo is wanted, and StripSignatureTrailer cuts at
 * the length found.
 */
#include "signed_file.h"

namespace qxc {

bool ReadTail(PlainFile& file, int64_t fileSize, int64_t count, std::string& tail)
{
    // Also refuses the -1 that a failed Size leaves in fileSize.
    if (count < 0 || count > fileSize)
        return false;
    tail.resize(static_cast<size_t>(count));
    return file.ReadAt(fileSize - count, tail.data(), tail.size());
}

bool FindSignatureTrailer(PlainFile& file, bool wantCoInfo, FoundTrailer& found)
{
    found = {};
    found.fileSize = file.Size();
    std::string last;
    if (!ReadTail(file, found.fileSize, kTrailerEndSize, last))
        return false;
    found.end = ParseTrailerEnd(AsBytes(last), found.fileSize);
    if (found.end.kind == TrailerKind::None)
        return false;
    if (found.end.kind == TrailerKind::Current && wantCoInfo) {
        std::string trailer;
        return ReadTail(file, found.fileSize, found.end.length, trailer) &&
               TrailerCoInfo(AsBytes(trailer), found.coInfo);
    }
    return true;
}

bool StripSignatureTrailer(PlainFile& file)
{
    FoundTrailer found;
    if (!FindSignatureTrailer(file, false, found))
        return true;
    // A file of 6337 bytes with a trailer of 1337 is cut to 5000.
    return file.Truncate(found.fileSize - found.end.length);
}

} // namespace qxc
