// The companion library of the stand-in decoder: only there to be needed.
extern "C" __attribute__((visibility("default"))) int mrsidstub_companion()
{
    return 1;
}
