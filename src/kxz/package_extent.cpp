// The extent of a package: the view of its main map, else the extents of the map's layers once
// the package is unpacked into the temporary folder.
#include "kxz/package_extent.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "kxz/directory.h"
#include "kxz/package_directory.h"
#include "kxz/map_view.h"
#include "messages/general.h"
#include "vector/layer_extents.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const size_t MIDA_NOM_CAPA = 512;

void EsborraCopia(const char *cami)
{
    if (!cami) return;
    TreuAtributsFitxer(cami);
    DescartaFitxerTemporal(cami);
}

bool EsMapa(const char *nom)
{
    if (!nom) return false;
    char ext[6];
    DonaExtensio(ext, sizeof ext, nom);
    return KxIgualsSenseCas1252(ext, "kxm");
}

// "VISTA_GENERAL" of a map; a missing maximum empties its minimum too.
void LlegeixVista(ENVOLUPANT *env, const char *mapa)
{
    double v[4];
    LlegeixVistaMapa(mapa, "VISTA_GENERAL", v);
    *env = {v[0], v[1], v[2], v[3]};
}

bool EsValid(const ENVOLUPANT &e)
{
    return EsValorDefinit(e.MinX) && EsValorDefinit(e.MaxX) && EsValorDefinit(e.MinY) &&
           EsValorDefinit(e.MaxY);
}

void Fusiona(ENVOLUPANT *env, const ENVOLUPANT &capa)
{
    if (capa.MinX < env->MinX) env->MinX = capa.MinX;
    if (capa.MaxX > env->MaxX) env->MaxX = capa.MaxX;
    if (capa.MinY < env->MinY) env->MinY = capa.MinY;
    if (capa.MaxY > env->MaxY) env->MaxY = capa.MaxY;
}

// The file of a layer key of an unpacked map, resolved against the map's folder; empty when
// blank. A name that leads outside the unpacked folder is the package's fault, and not followed.
std::string CapaDesempaquetada(const char *mapa, const char *seccio, const char *clau, const char *carpeta,
                               bool *en_blanc)
{
    char nom[MIDA_NOM_CAPA];
    LlegeixCadenaINI(seccio, clau, "", nom, sizeof nom, mapa);
    *en_blanc = EsCadenaEnBlanc(nom);
    if (*en_blanc || strlen(nom) >= MIDA_CAMI) return {};
    char cami[MIDA_CAMI];
    strcpy(cami, nom);
    const std::string carpeta_mapa = DonaDirectoriDeCami(mapa);
    const char *resolt = ResolCamiRelatiu(carpeta_mapa.c_str(), cami, true);
    if (!resolt || !EsCamiDinsCarpetaKXZ(resolt, carpeta)) return {};
    return resolt;
}

template <typename F> void FusionaCapa(ENVOLUPANT *env, const std::string &fitxer, F llegeix)
{
    if (fitxer.empty()) return;
    ENVOLUPANT capa;
    InicialitzaEnvolupantBuit(&capa);
    if (llegeix(&capa, fitxer.c_str()) == 0) Fusiona(env, capa);
}

// The layers of the package's main maps, unpacked into the temporary folder. Only the package's
// failures count: what the layers give is merged as it comes.
int FusionaCapesPaquet(ENVOLUPANT *env, const char *paquet, void *dades_progres, FUNCIO_PROGRES_KXZ progres,
                       void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu)
{
    char carpeta[MIDA_CAMI];
    DonaDirectoriTemporalConfigurat(carpeta);
    // Without its final separator, the folder is where the deletion of the unpacked files stops
    // climbing: the temporary folder itself stays.
    TreuSeparadorFinal(carpeta);
    DIRECTORI_KXZ *d = DescomprimeixPaquet(carpeta, paquet, MODE_CAMI_SEGUR_3, 0, dades_progres, progres,
                                           dades_sobreescriu, sobreescriu, nullptr, nullptr);
    if (!d) return 1;
    bool raster_vist = false;
    for (uint32_t i = 0; i < d->nEntrades; ++i)
    {
        const ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
        if (!e.DocumentPrincipal || !EsMapa(e.NomDesat) || !e.Extret || !e.CamiExtret) continue;
        const char *mapa = e.CamiExtret;
        bool blanc;
        const std::string raster = CapaDesempaquetada(mapa, "RASTER_1", "Fitxer", carpeta, &blanc);
        if (!blanc)
        {
            raster_vist = true;
            FusionaCapa(env, raster, LlegeixEnvolupantRaster);
        }
        const std::string rgb = CapaDesempaquetada(mapa, "RASTER_RGB_1", "FitxerR", carpeta, &blanc);
        if (!blanc)
        {
            if (raster_vist)
                MostraErrorMissatge(msg_general::No_combinar_seccio_s_amb_s_en_fitxer_s, "RASTER_RGB_1",
                                    "RASTER_1", ".kxm");
            else
                FusionaCapa(env, rgb, LlegeixEnvolupantRaster);
        }
        for (unsigned n = 1;; n++)
        {
            char seccio[32];
            snprintf(seccio, sizeof seccio, "%s_%u", "VECTOR", n);
            const std::string vector = CapaDesempaquetada(mapa, seccio, "Fitxer", carpeta, &blanc);
            if (blanc) break;
            FusionaCapa(env, vector, LlegeixEnvolupantVector);
        }
    }
    EsborraFitxersDescomprimits(d, carpeta);
    AlliberaDirectoriKXZ(d);
    return 0;
}
} // namespace

int DonaEnvolupantPaquet(ENVOLUPANT *env, const char *paquet, void *dades_progres, FUNCIO_PROGRES_KXZ progres,
                         void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu)
{
    if (!env) return 1;
    InicialitzaEnvolupantBuit(env);
    if (!paquet) return 1;
    FILE *f;
    DIRECTORI_KXZ *d = ObreDirectoriPaquetKXZ(paquet, &f);
    if (!d) return 1;
    ENTRADA_DIRECTORI_KXZ *mapa = nullptr;
    for (uint32_t i = 0; i < d->nEntrades && !mapa; ++i)
        if (d->Entrada[i].DocumentPrincipal && EsMapa(d->Entrada[i].NomDesat)) mapa = &d->Entrada[i];
    char *temporal = mapa ? CreaNomFitxerTemporal("TMP$", ".kxm") : nullptr;
    if (!temporal)
    {
        AlliberaDirectoriKXZ(d);
        fclose(f);
        return 1;
    }
    if (mapa->CamiExtret != mapa->NomDesat) free(mapa->CamiExtret);
    mapa->CamiExtret = temporal;
    // The temporary name is our own, reserved empty: nobody is asked to let it be overwritten.
    const int extret = ExtreuMembreKXZ(mapa, f, dades_progres, progres, nullptr, nullptr);
    if (extret == 0) LlegeixVista(env, temporal);
    fclose(f);
    EsborraCopia(temporal);
    AlliberaDirectoriKXZ(d);
    if (extret != 0) return 1;
    if (EsValid(*env)) return 0;
    return FusionaCapesPaquet(env, paquet, dades_progres, progres, dades_sobreescriu, sobreescriu);
}
