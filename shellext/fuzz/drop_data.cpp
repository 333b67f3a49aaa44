// The blocks that entries and files arrive in from other programs, as the
// paste worker and the drop target read them: file group descriptors,
// dropped-file lists and this extension's entry lists.
//
// Precondition (the readers'): the bytes are a global-memory medium that
// another program filled, locked, with its size as the system reports it;
// nothing else is known of them. The fuzz input is such a block, read as
// each of the three.
//
// Invariants: a descriptor block is accepted only when it holds all the
// descriptors its count states, and every name then fits its field with its
// terminator; a dropped-file list and an entry list hand out no text with a
// terminator inside it or an empty one, the entry list's path and names
// within their limits; whatever is accepted, built again by the writers,
// reads back the same.
#include "drop_data.h"
#include "fuzz_check.h"

#include <string>
#include <vector>

using namespace zwshell;

namespace {

template <typename Text>
bool Clean(const Text& text)
{
    return !text.empty() && text.find(typename Text::value_type(0)) == Text::npos;
}

bool SameFiles(const std::vector<DescribedFile>& a, const std::vector<DescribedFile>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].flags != b[i].flags || a[i].attributes != b[i].attributes ||
            a[i].writeTime != b[i].writeTime || a[i].size != b[i].size)
            return false;
    return true;
}

void CheckDescriptor(const uint8_t* data, size_t size)
{
    std::vector<DescribedFile> files;
    if (!ParseGroupDescriptor(data, size, files))
        return;
    FUZZ_CHECK(kDescriptorHeaderSize + kDescriptorSize * files.size() <= size);
    for (const DescribedFile& f : files)
        FUZZ_CHECK(f.name.size() < kDescriptorNameUnits && f.name.find(u'\0') == std::u16string::npos);
    std::vector<uint8_t> again;
    FUZZ_CHECK(BuildGroupDescriptor(files, again));
    FUZZ_CHECK(again.size() == kDescriptorHeaderSize + kDescriptorSize * files.size());
    std::vector<DescribedFile> reread;
    FUZZ_CHECK(ParseGroupDescriptor(again.data(), again.size(), reread) && SameFiles(files, reread));
}

void CheckDropFiles(const uint8_t* data, size_t size)
{
    DroppedFiles files;
    if (!ParseDropFiles(data, size, files))
        return;
    FUZZ_CHECK(size >= kDropFilesHeaderSize);
    size_t bytes = 0;
    for (const std::u16string& name : files.wideNames) {
        FUZZ_CHECK(files.wide && Clean(name));
        bytes += 2 * (name.size() + 1);
    }
    for (const std::string& name : files.ansiNames) {
        FUZZ_CHECK(!files.wide && Clean(name));
        bytes += name.size() + 1;
    }
    // The names and the empty text that ends the list lie behind the header.
    FUZZ_CHECK(kDropFilesHeaderSize + bytes + (files.wide ? 2 : 1) <= size);
}

void CheckEntryList(const uint8_t* data, size_t size)
{
    EntryList list;
    if (!ParseEntryList(data, size, list))
        return;
    FUZZ_CHECK(Clean(list.library) && list.library.size() <= kMaxLibraryPathUnits);
    for (const std::u16string& name : list.names)
        FUZZ_CHECK(Clean(name) && name.size() <= kMaxEntryNameUnits);
    const std::vector<uint8_t> again = BuildEntryList(list);
    FUZZ_CHECK(again.size() <= size);
    EntryList reread;
    FUZZ_CHECK(ParseEntryList(again.data(), again.size(), reread));
    FUZZ_CHECK(reread.library == list.library && reread.names == list.names);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckDescriptor(data, size);
    CheckDropFiles(data, size);
    CheckEntryList(data, size);

    std::vector<DescribedFile> files;
    DroppedFiles dropped;
    EntryList list;
    FUZZ_CHECK(!ParseGroupDescriptor(nullptr, size, files) && !ParseDropFiles(nullptr, size, dropped) &&
               !ParseEntryList(nullptr, size, list));
    return 0;
}
