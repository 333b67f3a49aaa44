// The exported list of paths.
#include "qxcrypt.h"

#include <cstring>
#include <new>

// A node owns its path, an array made by CopyText, and FreeNode releases both.
struct PathInfoNode {
    char* path;
    PathInfoList::INFO info;
    PathInfoNode* next;
};

namespace {

char* CopyText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

void FreeNode(PathInfoNode* node)
{
    delete[] node->path;
    delete node;
}

} // namespace

PathInfoList::PathInfoList() : count_(0), head_(nullptr) {}

// Copies nothing: a list is never copied.
PathInfoList::PathInfoList(const PathInfoList&) : count_(0), head_(nullptr) {}

PathInfoList::~PathInfoList()
{
    clear();
}

bool PathInfoList::add(const char* path, INFO info)
{
    if (path == nullptr)
        return false;
    PathInfoNode* node = new (std::nothrow) PathInfoNode{CopyText(path), info, head_};
    // If the node itself cannot be allocated, its initialiser does not run and no text has been
    // copied. If only the copy failed, the node is freed; in both cases the list is unchanged.
    if (node == nullptr || node->path == nullptr) {
        delete node;
        return false;
    }
    head_ = node;
    ++count_;
    return true;
}

bool PathInfoList::remove(const char* path)
{
    if (path == nullptr)
        return false;
    // link points at the pointer that leads to the current node, so the head and a later node are
    // unlinked the same way. Only the newest match goes: a path added twice needs two calls.
    for (PathInfoNode** link = &head_; *link; link = &(*link)->next) {
        if (std::strcmp((*link)->path, path) == 0) {
            PathInfoNode* node = *link;
            *link = node->next;
            FreeNode(node);
            --count_;
            return true;
        }
    }
    return false;
}

bool PathInfoList::contains(const char* path)
{
    if (path == nullptr)
        return false;
    for (PathInfoNode* node = head_; node; node = node->next) {
        // Paths are compared byte by byte, so another letter case or spelling of the same file
        // does not match.
        if (std::strcmp(node->path, path) == 0)
            return true;
    }
    return false;
}

int PathInfoList::clear()
{
    while (head_) {
        PathInfoNode* node = head_;
        // The head moves on before the node is freed, because next can no longer be read
        // afterwards. An empty list passes straight through, and the list can be filled again.
        head_ = node->next;
        FreeNode(node);
    }
    count_ = 0;
    return 0;
}
