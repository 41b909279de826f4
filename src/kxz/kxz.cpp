/*
 * Each module resets its own state; this function only calls them in turn.
 */
#include "kxz/kxz.h"

void ReiniciaEstatKXZ()
{
    ReiniciaMotorKXZ();
    ReiniciaArxiuIncrustat();
    ReiniciaGestorsDependencies();
    ReiniciaDescompressioKXZ();
    ReiniciaActualitzacioKXZ();
    ReiniciaMiniaturaDO32();
    ReiniciaNomUsuariActual();
}
