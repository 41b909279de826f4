// A companion library of the stand-in decoder: only there to be needed.
extern "C" int ecwstub_companion()
{
    return 1;
}
