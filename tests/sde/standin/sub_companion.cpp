// The one companion of the stand-in built to find it in a subfolder through RUNPATH $ORIGIN/sub
// ("libsdesub.so"): the functions the stand-in calls in its companions, under a name no other
// test loads, so that the process never has it already.
extern "C" int sdestub_companya_sg()
{
    return 1;
}

extern "C" int sdestub_companya_pe()
{
    return 1;
}
