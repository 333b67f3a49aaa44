// Block moves between the bus and program arrays, and copies between the
// driver's shared memory and program arrays. A program side is one of three
// arrays, chosen by the element width; a destination array is resized to
// the count before any address is taken, and a source array must hold the
// count, so that the driver never reads or writes past a program's block.
#include "host_data.h"
#include "wrapper.h"

using namespace zwvxi;

namespace {

struct ArraysByWidth {
    HostArrayHandle bytes;   // uint8 elements
    HostArrayHandle words;   // uint16
    HostArrayHandle longs;   // uint32

    // Null for a width other than 1, 2 or 4.
    HostArrayHandle Of(uint16_t width) const
    {
        switch (width) {
        case 1: return bytes;
        case 2: return words;
        case 4: return longs;
        default: return nullptr;
        }
    }
};

// A side of a block move is the program's memory when the two lowest bits
// of its parameter word are 0, else a bus address.
bool IsProgramSide(int16_t parameterWord)
{
    return (parameterWord & 3) == 0;
}

int16_t Move(int16_t sourceParms, uint32_t sourceBus, const ArraysByWidth& sources, int16_t destinationParms,
             uint32_t destinationBus, const ArraysByWidth& destinations, int32_t count, uint16_t width)
{
    bool fromProgram = IsProgramSide(sourceParms);
    bool toProgram = IsProgramSide(destinationParms);
    HostArrayHandle source = fromProgram ? sources.Of(width) : nullptr;
    HostArrayHandle destination = toProgram ? destinations.Of(width) : nullptr;
    // A program side's size is bounded by its array (a source holds the
    // count, a destination is resized to it); between two bus addresses the
    // count and width are the driver's alone.
    if (count < 0 || (fromProgram && !ArrayHolds(source, count)) || (toProgram && !destination))
        return kCallRefused;
    // Resized first: the source may be the same handle, which may move.
    if (toProgram && !ResizeArray(destination, count, width))
        return kCallRefused;
    uint32_t from = fromProgram ? Word(ArrayElements(source)) : sourceBus;
    uint32_t to = toProgram ? Word(ArrayElements(destination)) : destinationBus;
    return DriverStatus(CallDriver<Entry::VXImove>(static_cast<int32_t>(sourceParms), from,
                                                   static_cast<int32_t>(destinationParms), to, count,
                                                   uint32_t{width}));
}

enum : uint16_t { kFromSharedMemory = 0, kToSharedMemory = 1 };

int16_t CopyShared(uint16_t width, uint16_t direction, int32_t memory, const ArraysByWidth& sources, int32_t count,
                   const ArraysByWidth& destinations)
{
    uint32_t buffer;
    if (direction == kFromSharedMemory) {
        HostArrayHandle destination = destinations.Of(width);
        if (!destination || !ResizeArray(destination, count, width))
            return kCallRefused;
        buffer = Word(ArrayElements(destination));
    } else if (direction == kToSharedMemory) {
        HostArrayHandle source = sources.Of(width);
        if (!source || !ArrayHolds(source, count))
            return kCallRefused;
        buffer = Word(ArrayElements(source));
    } else {
        return kCallRefused;
    }
    // The driver takes the count in elements, as the program gave it.
    return DriverStatus(CallDriver<Entry::VXImemCopy>(memory, buffer, count, uint32_t{direction}));
}

} // namespace

extern "C" int16_t __cdecl fVXImove(const int16_t* sourceParms, const int32_t* sourceBus, HostArrayHandle source8,
                                    HostArrayHandle source16, HostArrayHandle source32,
                                    const int16_t* destinationParms, const int32_t* destinationBus,
                                    HostArrayHandle destination8, HostArrayHandle destination16,
                                    HostArrayHandle destination32, const int32_t* length, const uint16_t* width,
                                    HostErrorCluster* cluster)
{
    int16_t ensured;
    if (!EnsureAndProceed(cluster, ensured))
        return ensured;
    int16_t status = Move(*sourceParms, static_cast<uint32_t>(*sourceBus), {source8, source16, source32},
                          *destinationParms, static_cast<uint32_t>(*destinationBus),
                          {destination8, destination16, destination32}, *length, *width);
    return ReportStatus(status, kTransferGroup, "VXImove", cluster);
}

// The cluster is the tenth of the eleven arguments.
extern "C" int16_t __cdecl fVXImemCopy(const uint16_t* width, const uint16_t* direction, const int32_t* memory,
                                       HostArrayHandle source8, HostArrayHandle source16, HostArrayHandle source32,
                                       const int32_t* count, HostArrayHandle destination8,
                                       HostArrayHandle destination32, HostErrorCluster* cluster,
                                       HostArrayHandle destination16)
{
    int16_t ensured;
    if (!EnsureAndProceed(cluster, ensured))
        return ensured;
    int16_t status = CopyShared(*width, *direction, *memory, {source8, source16, source32}, *count,
                                {destination8, destination16, destination32});
    return ReportStatus(status, kSharedMemoryGroup, "VXImemCopy", cluster);
}
