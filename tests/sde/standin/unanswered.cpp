// Every function of the interface as a weak definition that answers an error and counts the
// call: the functions the stand-in answers (sde_standin.cpp) replace theirs, so a test shows that
// no caller reaches one without an answer.
#include "sde/sde_api.h"

extern "C" int32_t sdestub_unanswered_call(const char *function);

#define SDESTUB_SENSE_RESPOSTA(nom, parametres)                                                      \
    extern "C" __attribute__((weak, visibility("default"))) int32_t nom parametres                   \
    {                                                                                                \
        return sdestub_unanswered_call(#nom);                                                        \
    }
#pragma GCC diagnostic ignored "-Wunused-parameter"
SDE_FUNCIONS(SDESTUB_SENSE_RESPOSTA)
