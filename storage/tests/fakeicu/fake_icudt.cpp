// A stand-in for ICU's data library: an empty module.
extern "C" __declspec(dllexport) int fake_icudt24l_marker()
{
    return 24;
}
