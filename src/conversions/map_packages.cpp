/*
 * Filters input maps and packages by area, unpacks the packages, merges the maps found and packs
 * the merged map as the output. With ModeAmbit 3 the area is first worked out from a polygon
 * layer, since the filter depends on it. Each package is unpacked into its own subfolder, and its
 * map is confined to that subfolder before it joins the merge. Once the private folder exists,
 * returns go through one clean-up lambda, which must run after the packing because the merged map
 * can still lead to unpacked files.
 */
#include "conversions/map_packages.h"

#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "kxz/package_build.h"
#include "kxz/unpack.h"
#include "rasterproc/map_merge.h"
#include "rasterproc/mosaic_request.h"
#include "rel/selected_graphic_ids.h"
#include "rel/polygon_arc_source.h"
#include "rasterproc/process_state.h"
#include "vector/layer_extents.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"
#include "win32/files.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
std::string Extensio(const char *nom)
{
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext, nom);
    return ext;
}

// The extension is compared without its dot and regardless of case, so "KXZ" and "kxz" count as
// equal.
bool EsExtensio(const char *nom, const char *ext)
{
    return KxIgualsSenseCas1252(Extensio(nom), ext);
}

// A folder of this run only, made exclusively inside the work folder.
std::string CreaCarpetaPrivada(const std::string &carpeta)
{
    std::random_device rd;
    for (int intent = 0; intent < 100; intent++)
    {
        char nom[32];
        snprintf(nom, sizeof nom, "KXM%08X", static_cast<unsigned>(rd()));
        std::string cami = carpeta;
        if (!cami.empty() && cami.back() != '\\' && cami.back() != '/') cami += '\\';
        cami += nom;
        // CreateDirectory fails on a name that already exists, so success proves that the folder
        // is new and belongs to this run. A clash draws another random name; after 100 failures
        // the empty string tells the caller to give up.
        if (CreateDirectory(cami.c_str(), nullptr)) return cami;
    }
    return "";
}

// The area of the selected polygons of a ".pol" layer. 0, or 1 after the message.
int AmbitPoligonsSeleccionats(PARAMETRES_MOSAIC *p)
{
    const char *capa = p->CapaRetall;
    // Without conditions, or for a "vec" layer, the area is the envelope of the whole layer and no
    // polygon record is read.
    if (!p->HiHaCondicions || EsExtensio(capa, "vec"))
    {
        if (LlegeixEnvolupantVector(&p->AmbitDemanat, capa)) return 1;
        return 0;
    }
    if (!EsExtensio(capa, "pol"))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, Extensio(capa));
        return 1;
    }
    FILE *f = ObreFitxer(capa, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, capa);
        return 1;
    }
    CAPCALERA_VECTOR cap{};
    if (LlegeixCapcaleraVector(f, "pol", &cap))
    {
        fclose(f);
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return 1;
    }
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, capa);
    const std::string rel = std::string(base) + "P.rel";
    uint32_t n_ids = 0, *ids = nullptr;
    // An empty selection is a failure like any other: with no polygon there would be no box to put
    // into AmbitDemanat.
    if (SeleccionaIdGraficsCondicio(rel.c_str(), cap.n_elements, &p->Condicions, &n_ids, &ids) || n_ids == 0)
    {
        free(ids);
        fclose(f);
        MostraErrorMissatge(msg_general::No_genera_marc_retall_s, rel);
        return 1;
    }
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, capa);
    // The arc layer is opened just for its header, whose element count the reader of the polygon
    // records takes beside the number of polygons.
    FILE *fa = arcs[0] ? ObreFitxer(arcs, "rb") : nullptr;
    CAPCALERA_VECTOR cap_arcs{};
    int r = 1;
    if (!arcs[0])
        ;
    else if (!fa)
        MostraErrorMissatge(msg_general::No_puc_obrir_s, arcs);
    else if (LlegeixCapcaleraVector(fa, "arc", &cap_arcs))
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
    else if (REGISTRE_POLIGON *pol =
                 LlegeixRegistresPoligons(f, cap.n_elements, cap_arcs.n_elements, capa, true))
    {
        // The first box replaces AmbitDemanat and later ones widen it, so what the request held
        // before stays out of the union: X ranges 0 to 10 and 5 to 20 give 0 to 20. Ids beyond the
        // layer are skipped; if that leaves none, `primer` is still true and the result is a
        // failure.
        bool primer = true;
        for (uint32_t i = 0; i < n_ids; i++)
        {
            if (ids[i] >= cap.n_elements) continue;
            const ENVOLUPANT &e = pol[ids[i]].envolupant;
            if (primer)
                p->AmbitDemanat = e;
            else
            {
                p->AmbitDemanat.MinX = std::min(p->AmbitDemanat.MinX, e.MinX);
                p->AmbitDemanat.MaxX = std::max(p->AmbitDemanat.MaxX, e.MaxX);
                p->AmbitDemanat.MinY = std::min(p->AmbitDemanat.MinY, e.MinY);
                p->AmbitDemanat.MaxY = std::max(p->AmbitDemanat.MaxY, e.MaxY);
            }
            primer = false;
        }
        free(pol);
        r = primer ? 1 : 0;
        if (primer) MostraErrorMissatge(msg_general::No_genera_marc_retall_s, rel);
    }
    if (fa) fclose(fa);
    fclose(f);
    free(ids);
    return r;
}

// A map received in a package may only lead to files of its own package: layer sections that
// name a file outside the folder it was unpacked into are left out of the map, each reported.
// False when the map so confined could not be written back: it is not to be used.
bool ConfinaMapaDesempaquetat(const char *mapa, const std::string &carpeta)
{
    size_t n = 0;
    char **seccions = DonaSeccionsINI(mapa, &n);
    std::vector<std::string> fora;
    for (size_t i = 0; seccions && i < n; i++)
    {
        const std::string s = seccions[i];
        if (!(s.rfind("RASTER", 0) == 0 || s.rfind("VECTOR", 0) == 0)) continue;
        for (const char *clau : {"Fitxer", "FitxerR", "FitxerG", "FitxerB"})
        {
            char valor[512];
            LlegeixCadenaINI(s.c_str(), clau, "", valor, sizeof valor, mapa);
            if (EsCadenaEnBlanc(valor)) continue;
            char dir[MIDA_CAMI], cami[MIDA_CAMI];
            CopiaDirectoriDeCami(dir, sizeof dir, mapa);
            CopiaCadenaLimitada(cami, valor, sizeof cami);
            // Relative names are resolved from the map's own folder before the test; when that
            // gives null, the name is tested as it was written.
            const char *resolt = ResolCamiRelatiu(dir, cami, true);
            if (!EsCamiDinsCarpetaKXZ(resolt ? resolt : cami, carpeta.c_str()))
            {
                MostraErrorMissatge(msg_general::Capa_fora_paquet_s_s, s, valor);
                fora.push_back(s);
                // One outside file is enough to drop the section, and stopping here keeps it from
                // entering the list twice.
                break;
            }
        }
    }
    if (seccions) AlliberaSeccionsINI(seccions);
    if (fora.empty()) return true;
    // The "ordre" list must lose the dropped sections too, or it would go on naming layers the map
    // no longer has. With VECTOR_2 outside, "RASTER_1, VECTOR_2,RASTER_3" becomes
    // "RASTER_1,RASTER_3"; blanks around the names and empty items go as well.
    std::string ordre = LlegeixValorSencerINI("VISTA", "ordre", "", mapa), net;
    size_t inici = 0;
    while (inici <= ordre.size())
    {
        const size_t coma = ordre.find(',', inici);
        std::string e = ordre.substr(inici, coma == std::string::npos ? std::string::npos : coma - inici);
        inici = coma == std::string::npos ? ordre.size() + 1 : coma + 1;
        const size_t a = e.find_first_not_of(" \t"), b = e.find_last_not_of(" \t");
        e = a == std::string::npos ? "" : e.substr(a, b - a + 1);
        bool treu = e.empty();
        for (const std::string &f : fora)
            treu = treu || KxIgualsSenseCas1252(f, e);
        if (!treu) net += (net.empty() ? "" : ",") + e;
    }
    // A null key removes the whole section, not one entry of it.
    for (const std::string &f : fora)
        EscriuCadenaINI(f.c_str(), nullptr, nullptr, mapa);
    if (!ordre.empty()) EscriuCadenaINI("VISTA", "ordre", net.c_str(), mapa);
    // The edits have to reach the disk before the merge opens the map, hence the failure when they
    // cannot be written.
    return DesaEscripturesIOblidaFitxerINI(mapa) == 0;
}
} // namespace

int ProcessaMapesIPaquets(PARAMETRES_MOSAIC *p, const char *carpeta)
{
    std::string treball;
    if (carpeta && *carpeta)
        treball = carpeta;
    else
    {
        char buffer[MIDA_CAMI] = "";
        if (DonaDirectoriTemporalConfigurat(buffer)) treball = buffer;
    }
    if (treball.empty())
    {
        const std::string text = FormataMissatge(msg_general::Directori_tmp_s_no_va_Ple_Protegit, "%temp%");
        MostraErrorFormat("%s", text.c_str());
        EscriuEstatProces("KXZ_Mapa", text.c_str());
        return 1;
    }
    // The package is the name the caller chose: an existing one is replaced only when the user
    // agrees, before any work.
    if (!(p->Opcions & MOSAIC_NO_PREGUNTIS) && !ComprovaSobreescripturaFitxer(p->NomSortida, 2)) return 1;
    if (p->ModeAmbit == 3 && AmbitPoligonsSeleccionats(p)) return 1;

    const std::string privada = CreaCarpetaPrivada(treball);
    if (privada.empty())
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, treball + "\\KXM????????");
        return 1;
    }
    // Starting from the empty envelope lets the minimum and maximum below take the first valid box
    // as it is.
    InicialitzaEnvolupantBuit(&p->AmbitSortida);
    // One slot per input, null where nothing was unpacked, so that the clean-up can pass over it.
    std::vector<DIRECTORI_KXZ *> directoris(p->NEntrades, nullptr);
    std::vector<std::string> mapes;
    // Every return from here on must go through this lambda. The unpacked files go while their
    // directory record still lists them, and the INI cache is reset before the folder holding the
    // maps is deleted.
    auto acaba = [&](int resultat)
    {
        for (DIRECTORI_KXZ *d : directoris)
            if (d)
            {
                EsborraFitxersDescomprimits(d, nullptr);
                AlliberaDirectoriKXZ(d);
            }
        ReiniciaCacheINI();
        EsborraArbreDirectori(privada.c_str());
        EsborraDirectoriSiNoTeFitxers(privada.c_str());
        return resultat;
    };

    for (uint32_t k = 0; k < p->NEntrades; k++)
    {
        const char *nom = p->NomsEntrada[k];
        // An envelope given by the caller spares the unpacking of a package that lies outside the
        // area. ModeAmbit 1 takes the inputs without any area test.
        if (p->ModeAmbit != 1 && p->EnvolupantsEntrada &&
            !SolapaAmbitMapa(p->EnvolupantsEntrada[k], p->AmbitDemanat))
            continue;
        if (EsExtensio(nom, "kxm"))
        {
            mapes.push_back(nom);
            continue;
        }
        if (!EsExtensio(nom, "kxz") && !EsExtensio(nom, "kxzx"))
        {
            MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, Extensio(nom));
            continue;
        }
        // Each package in a folder of its own, so that its map may lead only there.
        const std::string carpeta_paquet = privada + "\\P" + std::to_string(k);
        if (!CreateDirectory(carpeta_paquet.c_str(), nullptr))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, carpeta_paquet);
            return acaba(1);
        }
        DIRECTORI_KXZ *d = DescomprimeixPaquet(carpeta_paquet.c_str(), nom, MODE_CAMI_SEGUR_3, 0, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!d) return acaba(1);
        directoris[k] = d;
        const ENTRADA_DIRECTORI_KXZ *principal = nullptr;
        for (uint32_t i = 0; i < d->nEntrades && !principal; i++)
            if (d->Entrada[i].DocumentPrincipal) principal = &d->Entrada[i];
        // A package without a main document is passed over, whereas one whose main document is not
        // a map ends the run.
        if (!principal) continue;
        if (!EsExtensio(principal->NomDesat, "kxm"))
        {
            MostraErrorFormat("%s (%s) %s ", FormataMissatge(msg_general::Paquet_sense_mapa).c_str(), nom,
                              FormataMissatge(msg_general::Cas_no_previst).c_str());
            return acaba(1);
        }
        if (!principal->Extret || !principal->CamiExtret) continue;
        const ENVOLUPANT e =
            p->EnvolupantsEntrada ? p->EnvolupantsEntrada[k] : VistaMapa(principal->CamiExtret);
        // This second test matters when no envelopes were given: the map's own view is known only
        // after unpacking.
        if (p->ModeAmbit != 1 && !SolapaAmbitMapa(e, p->AmbitDemanat)) continue;
        if (EsEnvolupantMosaicValid(e))
        {
            p->AmbitSortida.MinX = std::min(p->AmbitSortida.MinX, e.MinX);
            p->AmbitSortida.MaxX = std::max(p->AmbitSortida.MaxX, e.MaxX);
            p->AmbitSortida.MinY = std::min(p->AmbitSortida.MinY, e.MinY);
            p->AmbitSortida.MaxY = std::max(p->AmbitSortida.MaxY, e.MaxY);
        }
        if (!ConfinaMapaDesempaquetat(principal->CamiExtret, carpeta_paquet)) return acaba(1);
        mapes.push_back(principal->CamiExtret);
    }

    // The merge works on a copy of the request, so the caller's input list and output name stay as
    // they were.
    PARAMETRES_MOSAIC fusio = *p;
    std::vector<char *> punters;
    // The pointers lead into the strings of `mapes`, which must not be changed until the merge has
    // finished.
    for (std::string &m : mapes)
        punters.push_back(m.data());
    fusio.NomsEntrada = punters.data();
    fusio.NEntrades = static_cast<uint32_t>(punters.size());
    // The given envelopes follow the original input numbers, which no longer match once an input
    // is skipped: if input 1 of 0, 1 and 2 drops out, map 1 of the merge is input 2.
    fusio.EnvolupantsEntrada = nullptr;
    const std::string mapa_fusionat = privada + "\\MAP_0000.KXM";
    fusio.NomSortida = mapa_fusionat.c_str();
    if (FusionaMapes(&fusio)) return acaba(1);
    p->AmbitSortida = fusio.AmbitSortida;
    // The package is made from the merged map's file.
    if (DesaEscripturesIOblidaFitxerINI(mapa_fusionat.c_str()) != 0) return acaba(1);

    const bool kxzx = EsExtensio(p->NomSortida, "kxzx");
    if (CreaPaquetDocument(p->NomSortida, mapa_fusionat.c_str(), nullptr, kxzx ? 3 : 2, nullptr,
                           static_cast<uint8_t>(kxzx ? 5 : 2), 6, nullptr, 0x100, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr))
        return acaba(1);
    return acaba(0);
}
