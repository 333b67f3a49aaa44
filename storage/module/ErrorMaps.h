// How each export turns a storage-interface code into its result. Every
// map also sends -4112 and -1304 to -2556, and what it does not list to
// -2500 (MapStqCode).
#pragma once

#include "ExportFrame.h"

namespace zwstorage {

namespace maps {

// Reads of properties, arrays and references.
inline constexpr CodeMapping kRead[] = {
    {-4110, -2550}, {-4108, -2550}, {-1500, -2550}, {-1601, -2563}, {-1100, -2562}, {-501, 2552}};
inline constexpr CodeMapping kArrayRead[] = {{-4110, -2550}, {-4108, -2550}, {-1500, -2550}, {-2105, -2565},
                                             {-1601, -2563}, {-1100, -2562}, {-501, 2552}};
inline constexpr CodeMapping kPropertyWrite[] = {{-4110, -2550}, {-4108, -2550}, {-1803, -2550}, {-1601, -2550},
                                                 {-1500, -2550}, {-1302, -2561}, {-1002, -2551}};
inline constexpr CodeMapping kReferenceWrite[] = {
    {-4110, -2550}, {-4108, -2550}, {-1803, -2550}, {-1601, -2550}, {-1302, -2561}};
inline constexpr CodeMapping kArrayWrite[] = {{-4108, -2550}, {-1601, -2550}, {-1302, -2561}};
// Creating and deleting objects.
inline constexpr CodeMapping kStructure[] = {{-1302, -2561}};
inline constexpr CodeMapping kConnect[] = {{-4104, -2558}, {-1906, -2564}};
inline constexpr CodeMapping kCommit[] = {{-1402, -2570}, {-1302, -2561}};
inline constexpr CodeMapping kQuery[] = {{-1500, -2557}, {-4108, -2550}};
inline constexpr CodeMapping kFromKey[] = {{-1303, -2569}};

} // namespace maps

inline constexpr ErrorMap kDefaultMap{};

} // namespace zwstorage
