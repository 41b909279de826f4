// A companion library of the stand-in: present only so that the loader needs it ("libpe.so"
// needs "libmsvcr71.so" in turn).
#define KX_NOM_FUNCIO2(nom) sdestub_companya_##nom
#define KX_NOM_FUNCIO(nom) KX_NOM_FUNCIO2(nom)
#ifdef KX_COMPANYA_NECESSARIA
extern "C" int KX_NOM_FUNCIO(KX_COMPANYA_NECESSARIA)();
#endif
extern "C" int KX_NOM_FUNCIO(KX_COMPANYA)()
{
#ifdef KX_COMPANYA_NECESSARIA
    return KX_NOM_FUNCIO(KX_COMPANYA_NECESSARIA)() + 1;
#else
    return 1;
#endif
}
