// A library that exports none of the plug-in entry points.
extern "C" int ZvNothingHere()
{
    return 0;
}
