// A library that one build of the double depends on, found only in that
// build's own folder.
extern "C" __declspec(dllexport) int StqDepMarker()
{
    return 1;
}
