// Layers held in a spatial database (SDE, Oracle Spatial): converted into the suite's own vector
// files in the temporary folder and listed under names beside the layer's own, so that a package
// carries the suite's files and never a connection, a data source or a password.
#include "kxz/gather_maps.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "kxz/database_layer_conversion.h"
#include "kxz/files_kxz.h"
#include "kxz/gather_companions.h"
#include "kxz/map_view.h"
#include "messages/general.h"
#include "rel/polygon_arc_source.h"
#include "refsys/envelope.h"
#include "sdo/sdo_output_files.h"
#include "vector/layer_extents.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Slot 1 holds the SDE operations and slot 0 the Oracle Spatial ones. Both start zeroed, so a null
// `Obre` marks a kind that was never registered.
OPERACIONS_CAPA_BASE_DADES g_operacions[2] = {};

// The converted files of a failed conversion, and the reserved temporary name.
void EsborraConvertits(const std::string &arrel, const char *extensio, const char *reservat)
{
    // `arrel` carries no extension and `extensio` keeps its dot, which is why the deletion by
    // extension gets `extensio + 1`. For polygons the reserved name ends in ".arc" and so differs
    // from the main file.
    const std::string principal = arrel + extensio;
    EsborraCapaPerExtensioSDO(principal.c_str(), extensio + 1);
    if (reservat) EsborraFitxer(reservat);
}

// The listed converted files renamed beside the layer's own name, and their ".rel" rewritten.
int ReanomenaConvertits(LLISTA_DEPENDENCIES *llista, uint32_t des_de, const std::string &arrel,
                        const std::string &capa, const char *extensio)
{
    // The letter tells the companions of each kind apart: a ".pol" layer brings "P.dbf" and
    // "P.rel", an ".arc" one "A.dbf" and "A.rel", and points "T.dbf" and "T.rel".
    const bool poligons = KxIgualsSenseCas1252(extensio, ".pol");
    const bool arcs = KxIgualsSenseCas1252(extensio, ".arc");
    const char *lletra = poligons ? "P" : arcs ? "A" : "T";
    const std::string sufix_rel = std::string(lletra) + ".rel";
    CanviaNomFitxerLlista(llista, des_de, arrel.c_str(), extensio, capa.c_str());
    CanviaNomFitxerLlista(llista, des_de, arrel.c_str(), (std::string(lletra) + ".dbf").c_str(),
                          capa.c_str());
    // The index of the renamed ".rel" is kept because its copy is edited below. A value not below
    // `nNoms` means there is no such entry, and those edits are skipped.
    const uint32_t r = CanviaNomFitxerLlista(llista, des_de, arrel.c_str(), sufix_rel.c_str(), capa.c_str());
    std::string arrel_arcs = arrel;
    if (poligons)
    {
        // The arcs of the converted polygons, found from the polygon file's copy.
        const uint32_t p =
            CercaFitxerLlistaDependencies(llista, (DonaArrelFitxerKXZ(capa.c_str()) + ".pol").c_str());
        // The polygon file is looked up under the layer's name, so this must come after the
        // renaming above. Without a listed copy to read, the arcs cannot be located and the whole
        // renaming fails.
        char font[MIDA_CAMI];
        if (p >= llista->nNoms || !llista->Copies[p] ||
            !DonaFontArcsPoligons(font, llista->Copies[p], nullptr))
            return 1;
        arrel_arcs = DonaArrelFitxerKXZ(font);
    }
    // This rewriting comes before the arcs' name is written below, because both work on the same
    // copy of the ".rel".
    if (r < llista->nNoms && ReescriuCopiaDocumentLlista(llista, r) != 0) return 1;
    const std::string nom_capa = DonaNomFitxerDeCami(DonaArrelFitxerKXZ(capa.c_str()).c_str());
    if (poligons)
    {
        // The polygons' ".rel" gets the bare name of the arc file, without a folder, matching the
        // name the arcs receive just below.
        if (r < llista->nNoms &&
            !EscriuFitxerArcsDePoligonsREL(llista->Copies[r], (nom_capa + ".arc").c_str()))
            return 1;
        CanviaNomFitxerLlista(llista, des_de, arrel_arcs.c_str(), ".arc", capa.c_str());
        CanviaNomFitxerLlista(llista, des_de, arrel_arcs.c_str(), "A.dbf", capa.c_str());
        const uint32_t ra = CanviaNomFitxerLlista(llista, des_de, arrel_arcs.c_str(), "A.rel", capa.c_str());
        if (ra < llista->nNoms)
        {
            // The link also runs the other way: the ".rel" of the arcs names the polygon file
            // under the key "Ciclat1", again without a folder.
            if (ReescriuCopiaDocumentLlista(llista, ra) != 0) return 1;
            char clau[16];
            snprintf(clau, sizeof clau, "%s%u", "Ciclat", 1u);
            // The copy is packed as its file holds it.
            if (EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", clau, (nom_capa + ".pol").c_str(),
                                llista->Copies[ra]) == 0 ||
                DesaEscripturesIOblidaFitxerINI(llista->Copies[ra]) != 0)
            {
                // A failed write or save must not leave the edited values in the INI cache.
                OblidaFitxerINI(llista->Copies[ra]);
                return 1;
            }
        }
    }
    // Nodes go with arcs, so points skip this. For an arc layer `arrel_arcs` is still the layer's
    // own converted root; for polygons it is the root read from the polygon file.
    if (poligons || arcs)
        for (const char *sufix : {".nod", "N.dbf", "N.rel"})
            CanviaNomFitxerLlista(llista, des_de, arrel_arcs.c_str(), sufix, capa.c_str());
    return 0;
}
} // namespace

void RegistraOperacionsCapaBaseDades(int sde, const OPERACIONS_CAPA_BASE_DADES &operacions)
{
    // The table is copied, so the caller's structure need not outlive the call. A second
    // registration of the same kind replaces the first.
    g_operacions[sde ? 1 : 0] = operacions;
}

// Opens the layer, converts it under a temporary root, lists the result with its dependencies and
// then renames the entries beside the layer. Gives 0 when all of it worked and 1 otherwise.
// `ambit` holds the four values of the window in the order of ENVOLUPANT's members; when null, no
// window is given to the conversion.
int AfegeixCapaBaseDades(LLISTA_DEPENDENCIES *llista, const char *rel, const char *nom_capa, int32_t pare,
                         uint32_t tipus, int sde, int32_t *index, const double *ambit)
{
    if (index) *index = static_cast<int32_t>(llista->nNoms);
    if (!llista || !rel) return 1;
    // A layer reached through a data source is told by its ".dsn", not by its temporary link.
    const char *nom_missatge = nom_capa ? nom_capa : rel;
    const OPERACIONS_CAPA_BASE_DADES &op = g_operacions[sde ? 1 : 0];
    // An unregistered kind and a layer that fails to open end in the same message.
    void *oberta = op.Obre ? op.Obre(rel) : nullptr;
    if (!oberta)
    {
        MostraErrorFormat("%s: \"%s\"", DonaTextMissatge(msg_general::Error_important).c_str(), nom_missatge);
        return 1;
    }
    // From here on every return closes the layer through this destructor, so the error paths below
    // need no call to `Tanca`.
    struct TANCA
    {
        const OPERACIONS_CAPA_BASE_DADES &op;
        void *oberta;
        ~TANCA() { op.Tanca(oberta); }
    } tanca{op, oberta};

    const char *ext_capa = op.DonaExtensio(oberta);
    // A null extension becomes an empty string, which the test below rejects like any unsupported
    // type.
    const std::string extensio = ext_capa ? ext_capa : "";
    if (!KxIgualsSenseCas1252(extensio, ".pnt") && !KxIgualsSenseCas1252(extensio, ".arc") &&
        !KxIgualsSenseCas1252(extensio, ".pol"))
    {
        MostraErrorFormat("%s: \"%s\"", DonaTextMissatge(msg_general::Error_important).c_str(), nom_missatge);
        return 1;
    }
    // Polygons bring their arcs: the reserved name is the arcs' one.
    const char *ext_reserva = KxIgualsSenseCas1252(extensio, ".pol") ? ".arc" : extensio.c_str();
    char *reservat = CreaNomFitxerTemporal(sde ? "SDE!" : "SDO!", ext_reserva);
    if (!reservat) return 1;
    const std::string arrel = DonaArrelFitxerKXZ(reservat);

    ENVOLUPANT finestra;
    if (ambit) finestra = {ambit[0], ambit[1], ambit[2], ambit[3]};
    const int r = op.Converteix(oberta, arrel.c_str(), ambit ? &finestra : nullptr);
    if (r != 0 && r != 2)
    {
        // The report needs the layer still open, as the driver takes from it where the layer is
        // held.
        op.MostraErrorConversio(oberta, nom_missatge);
        EsborraConvertits(arrel, extensio.c_str(), reservat);
        free(reservat);
        return 1;
    }
    free(reservat);
    const std::string principal = arrel + extensio;
    // Entries from this index on belong to this layer; the renaming gets it as its starting point,
    // and the caller gets it as the place of the main file.
    const uint32_t des_de = llista->nNoms;
    if (index) *index = static_cast<int32_t>(des_de);
    // A list that did not grow also counts as failure, since `des_de` would then point at no
    // entry.
    if (AfegeixFitxerIDependencies(llista, principal.c_str(), pare, tipus) != 0 || !llista->Noms ||
        llista->nNoms == des_de)
    {
        EsborraConvertits(arrel, extensio.c_str(), nullptr);
        return 1;
    }
    const std::string capa = nom_capa ? nom_capa : rel;
    if (ReanomenaConvertits(llista, des_de, arrel, capa, extensio.c_str()) != 0) return 1;
    return 0;
}

// Adds the layer cut to the view of the map, then makes the map's copy name the converted file in
// `seccio`. The map on disk is left as it is.
int AfegeixCapaBaseDadesMapa(LLISTA_DEPENDENCIES *llista, const char *seccio, const char *mapa,
                             const char *rel, const char *nom_capa, int32_t index_mapa, int32_t pare,
                             uint32_t tipus, int sde)
{
    if (!llista || !seccio || !mapa) return 1;
    double v[4];
    LlegeixVistaMapa(mapa, "VISTA", v);
    // The window is used only when its four values are defined; otherwise the conversion gets
    // none.
    const bool valid =
        EsValorDefinit(v[0]) && EsValorDefinit(v[1]) && EsValorDefinit(v[2]) && EsValorDefinit(v[3]);
    int32_t i = -1;
    if (AfegeixCapaBaseDades(llista, rel, nom_capa, pare, tipus, sde, &i, valid ? v : nullptr) != 0) return 1;
    // A map that is not listed itself (only its layers are gathered) has no copy to point.
    if (index_mapa < 0) return 0;
    if (static_cast<uint32_t>(index_mapa) >= llista->nNoms || i < 0 ||
        static_cast<uint32_t>(i) >= llista->nNoms)
        return 1;
    // The first layer that needs it creates the copy. Once the list holds it, later layers of the
    // same map edit that same copy, so their changes add up.
    if (!llista->Copies[index_mapa])
    {
        char *copia = CreaNomFitxerTemporal("TMP!", ".kxm");
        if (!copia) return 1;
        if (CopiaFitxer(mapa, copia, 1) != 0)
        {
            EsborraFitxer(copia);
            free(copia);
            return 1;
        }
        llista->Copies[index_mapa] = copia;
    }
    const char *copia = llista->Copies[index_mapa];
    OblidaFitxerINIKXZ(copia);
    char antic[MIDA_CAMI];
    LlegeixCadenaINI(seccio, "Fitxer", "", antic, sizeof antic, copia);
    char nou[MIDA_CAMI];
    CopiaCadenaLimitada(nou, llista->Noms[i], sizeof nou);
    // The new path keeps the style of the old one: an absolute entry stays absolute, and any other
    // becomes relative to the folder of the map's listed name.
    if (!EsCamiAbsolut(antic))
    {
        char carpeta[MIDA_CAMI];
        CopiaDirectoriDeCami(carpeta, sizeof carpeta, llista->Noms[index_mapa]);
        const char *relatiu = FesCamiRelatiu(carpeta, nou);
        // The result may point inside `nou` itself, so the move must allow overlap; the extra byte
        // carries the terminator.
        if (relatiu && relatiu != nou) memmove(nou, relatiu, strlen(relatiu) + 1);
    }
    // The copy is packed as its file holds it.
    const bool escrit = EscriuCadenaINI(seccio, "Fitxer", nou, copia) != 0;
    // Success needs both the write and the save to file. After either fails, the cached edits are
    // dropped.
    if (escrit && DesaEscripturesIOblidaFitxerINI(copia) == 0) return 0;
    OblidaFitxerINI(copia);
    return 1;
}
