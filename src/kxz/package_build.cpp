/*
 * Prepares a package directory in memory and hands it to the writer, for the files matching a
 * pattern or for one document with its dependencies. A document's files are first gathered into a
 * list, from its unpacked members when it is a KXZ itself, and become entries in list order;
 * certificates, package parts and a thumbnail follow. Extret tells who owns a file: 1 marks a
 * temporary one to delete after writing, 0 one to leave alone unless it was unpacked from a KXZ.
 * Positions matter throughout: entry 0 becomes the main document, and relations pair list and
 * entries by index.
 */
#include "kxz/package_build.h"

#include "general/growable_array.h"
#include "general/internal_error.h"
#include "kxz/core_properties.h"
#include "kxz/document_rewrite.h"
#include "kxz/gather_companions.h"
#include "kxz/gather_maps.h"
#include "kxz/opc.h"
#include "kxz/references.h"
#include "kxz/relocation.h"
#include "kxz/thumbnail.h"
#include "kxz/writer.h"

#include "general/file_lists.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/rel_kinds.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char kModulPaquets[] = "include/kxz/kxz";

// Extensions are compared without their dot and ignoring case under code page 1252, so "MAPA.KXZ"
// counts as "kxz".
bool EsExtensio(const char *cami, const char *extensio)
{
    char ext[16];
    return KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, cami), extensio);
}

bool EsBuit(const char *text)
{
    return !text || EsCadenaEnBlanc(text);
}

// The stored name of a path for a naming mode and reference folder.
std::string NomDesat(const char *cami, uint32_t mode, const char *referencia, bool emmagatzemat)
{
    // Without a reference folder there is nothing to be relative to, so the whole path is stored,
    // as in absolute mode.
    if (mode == NOMS_PAQUET_ABSOLUTS || !referencia) return cami;
    char treball[MIDA_CAMI];
    // The stored path is looked up just for files gathered from a document; a pattern build passes
    // false, and mode 3 then works on the real path.
    if (mode == NOMS_PAQUET_EMMAGATZEMATS && emmagatzemat)
        DonaCamiEmmagatzemat(treball, cami, referencia);
    else
        CopiaCadenaLimitada(treball, cami, sizeof treball);
    // A path that cannot be expressed relative to the reference keeps its full form instead of
    // failing the build.
    const char *r = FesCamiRelatiu(referencia, treball);
    return r ? std::string(r) : std::string(cami);
}

// Room for `n` more entries, zeroed. False after message 264.
bool Reserva(DIRECTORI_KXZ *d, uint32_t n)
{
    // The old capacity shows where fresh memory starts: growing from 10 reserved entries to 16
    // clears the last 6 and leaves the first 10 alone.
    const uint32_t abans = d->nEntradesReservades;
    if (!AmpliaVector(d->Entrada, d->nEntradesReservades, static_cast<size_t>(d->nEntrades) + n, 1)) return false;
    memset(d->Entrada + abans, 0, static_cast<size_t>(d->nEntradesReservades - abans) * sizeof(ENTRADA_DIRECTORI_KXZ));
    return true;
}

// A new entry at the end (room reserved): file, stored name, path mode, Extret. False after
// message 264.
bool AfegeixEntrada(DIRECTORI_KXZ *d, const char *cami, const std::string &nom, uint8_t mode_cami, uint8_t extret)
{
    // No capacity check is made here: the caller must have called Reserva for this entry. Both
    // texts are duplicated, so the entry owns them and the arguments may be freed afterwards.
    ENTRADA_DIRECTORI_KXZ *e = &d->Entrada[d->nEntrades];
    memset(e, 0, sizeof *e);
    e->CamiExtret = strdup(cami);
    e->NomDesat = strdup(nom.c_str());
    if (!e->CamiExtret || !e->NomDesat)
    {
        free(e->CamiExtret);
        free(e->NomDesat);
        // The slot is not counted yet; zeroing it drops the freed pointers before anyone reuses
        // it.
        memset(e, 0, sizeof *e);
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    e->ModeCami = mode_cami;
    e->Extret = extret;
    e->OffsetSeguent = OFFSET_NUL_KXZ;
    // Counted last, so that a failed addition stays invisible to the code that undoes or releases
    // entries.
    d->nEntrades++;
    return true;
}

// A package part written by `escriu` into a new temporary file, added under `nom`. False after
// a message (the temporary file gone).
template <typename F> bool AfegeixPart(DIRECTORI_KXZ *d, const char *nom, uint8_t mode_cami, F escriu)
{
    char *temporal = CreaNomFitxerTemporal("OPC!", ".TMP");
    if (!temporal) return false;
    // The part is written before the directory changes, so `escriu` still sees the entries without
    // it. Extret 1 hands the temporary file over to the final clean-up; if any step fails no entry
    // owns it, and it is deleted here.
    bool ok = escriu(temporal) == 0 && Reserva(d, 1) && AfegeixEntrada(d, temporal, nom, mode_cami, 1);
    if (!ok) EsborraFitxer(temporal);
    free(temporal);
    return ok;
}

// Removes the entries from `des_de` on, deleting their temporary files.
void TreuEntradesDes(DIRECTORI_KXZ *d, uint32_t des_de, int es_paquet, const char *temporal)
{
    // Works from the end back to `des_de`. Each file goes before its entry, because the entry
    // holds the path needed to delete it.
    while (d->nEntrades > des_de)
    {
        EsborraTemporalMembre(es_paquet, temporal, &d->Entrada[d->nEntrades - 1]);
        EliminaEntradaDirectoriKXZ(d, d->nEntrades - 1);
    }
}

// The name of the certificate companion of a path.
std::string Certificat(const std::string &cami)
{
    std::string k = cami;
    // The last character is replaced, not the extension: "rius.shp" gives "rius.shK" and
    // "foto.jpeg" gives "foto.jpeK". It serves disk paths and stored names alike, so the two stay
    // parallel.
    if (!k.empty()) k.back() = 'K';
    return k;
}

// The files of a KXZ document, unpacked into a temporary folder: its marked main member first.
// 0, or 1 after a message.
int LlistaPaquetKXZ(LLISTA_DEPENDENCIES *llista, const char *document, char **temporal, void *dades_sobreescriu,
                    FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu)
{
    char *nom = CreaNomFitxerTemporal("KXZ", "");
    if (!nom) return 1;
    EsborraFitxer(nom); // the name is taken for the folder
    char carpeta[MIDA_CAMI];
    if (!DonaCamiAbsolut(carpeta, nom))
    {
        free(nom);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    free(nom);
    char pare[MIDA_CAMI];
    // Without a final separator: the deletion of emptied folders stops at this one.
    CopiaDirectoriDeCami(pare, sizeof pare, carpeta);
    *temporal = strdup(pare);
    if (!*temporal)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    DIRECTORI_KXZ *d = DescomprimeixPaquet(carpeta, document, MODE_CAMI_SENSE_DIRECTORI_COMU, 0, nullptr, nullptr,
                                           dades_sobreescriu, sobreescriu, argument_interactiu, interactiu);
    // The folder text already put in `*temporal` stays with the caller, who frees it after a
    // failure too.
    if (!d) return 1;
    int resultat = 0;
    int32_t principal = -1;
    // Takes the first entry that is both marked as main and really extracted; -1 means that there
    // is none.
    for (uint32_t i = 0; i < d->nEntrades && principal < 0; ++i)
        if (d->Entrada[i].DocumentPrincipal && d->Entrada[i].Extret) principal = static_cast<int32_t>(i);
    if (d->nEntradesFallides != 0)
        resultat = 1; // each failed member was reported; a package without it would lose data
    else if (principal < 0)
    {
        MostraErrorMissatge(msg_general::Fitxer_comprimit_s_sense_principal, document);
        resultat = 1;
    }
    else if (AfegeixFitxerLlistaDependencies(llista, d->Entrada[principal].CamiExtret, -1, TIPUS_DEP_ALTRES) < 0)
        resultat = 1;
    // The main member already has list position 0, which later makes it entry 0; the others follow
    // in directory order.
    for (uint32_t i = 0; i < d->nEntrades && resultat == 0; ++i)
        if (static_cast<int32_t>(i) != principal && d->Entrada[i].Extret &&
            AfegeixFitxerLlistaDependencies(llista, d->Entrada[i].CamiExtret, -1, TIPUS_DEP_ALTRES) < 0)
            resultat = 1;
    // The caller returns at once on failure, before its own undo exists, so the members already
    // unpacked have to be deleted here.
    if (resultat != 0)
        for (uint32_t i = 0; i < d->nEntrades; ++i)
            if (d->Entrada[i].Extret) EsborraFitxerIDirectorisBuits(d->Entrada[i].CamiExtret, *temporal);
    AlliberaDirectoriKXZ(d);
    return resultat;
}

// The gathering of any other document. 0, or 1 after a message.
int LlistaDocument(LLISTA_DEPENDENCIES *llista, const char *document, const char *cami, uint32_t opcions)
{
    // Without either option, or when no document was named, the list receives the file alone.
    if (document && (opcions & (OPCIO_AMB_DEPENDENCIES | OPCIO_NOMES_CAPES)))
    {
        const bool sde = EsExtensio(cami, "rel") && EsCapaGeoDatabaseSDE(cami);
        // The second database test runs just when the first one fails, so at most one of the two
        // flags is true; the call below passes 1 for `sde` and 0 for `sdo`.
        const bool sdo = EsExtensio(cami, "rel") && !sde && EsCapaGeoDatabaseSDO(cami);
        if ((sde || sdo) && (opcions & OPCIO_EXPORTA_BASES_DADES))
            return AfegeixCapaBaseDades(llista, cami, nullptr, -1, TIPUS_DEP_VECTOR, sde ? 1 : 0, nullptr, nullptr);
        // The two list calls report failure differently: this one by a nonzero result, the plain
        // addition below by a negative one.
        return AfegeixFitxerIDependencies(llista, cami, -1, TIPUS_DEP_ALTRES) != 0 ? 1 : 0;
    }
    return AfegeixFitxerLlistaDependencies(llista, cami, -1, TIPUS_DEP_ALTRES) < 0 ? 1 : 0;
}

// The package parts of a document's entries (from `primera` on, file i of the list at entry
// primera + i). 0, or 1 after a message.
int AfegeixPartsDocument(DIRECTORI_KXZ *d, uint32_t primera, const LLISTA_DEPENDENCIES *llista, const char *usuari,
                         uint8_t mode_cami, const char *miniatura)
{
    // Counted before any part is added, so the content types are written from the document's files
    // and certificates. The collected pointers are to the name texts, not to the entries, and
    // survive a growth of the entry array.
    const uint32_t n_membres = d->nEntrades - primera;
    std::vector<const char *> noms(n_membres);
    for (uint32_t i = 0; i < n_membres; ++i)
        noms[i] = d->Entrada[primera + i].NomDesat;
    if (!AfegeixPart(d, NOM_PART_TIPUS_CONTINGUT, mode_cami,
                     [&](const char *f) { return EscriuTipusContingutOPC(f, noms.data(), n_membres); }))
        return 1;
    const std::string arrel = d->Entrada[0].NomDesat;
    if (!AfegeixPart(d, NOM_PART_RELACIONS_PAQUET, mode_cami,
                     [&](const char *f) { return EscriuRelacionsPaquetOPC(f, arrel.c_str()); }))
        return 1;
    for (uint32_t i = 0; i < llista->nNoms; ++i)
    {
        // A file without dependencies has no relations to write and gets no ".rels" part.
        if (llista->nDependenciesFitxer[i] == 0) continue;
        const char *nom = d->Entrada[primera + i].NomDesat;
        char carpeta[MIDA_CAMI];
        // One byte is held back for the separator. "mapes\rius.kxm" gives
        // "mapes\_rels\rius.kxm.rels"; a name without a folder, "rius.kxm", gives
        // "_rels\rius.kxm.rels".
        CopiaDirectoriDeCami(carpeta, sizeof carpeta - 1, nom);
        if (*carpeta) PosaSeparadorFinal(carpeta);
        const std::string part = std::string(carpeta) + "_rels\\" + DonaNomFitxerDeCami(nom) + ".rels";
        // The shifted entry pointer is computed inside the lambda, which runs before AfegeixPart
        // reserves room, so it refers to the current array.
        if (!AfegeixPart(d, part.c_str(), mode_cami, [&](const char *f) {
                return EscriuRelacionsMembreOPC(f, llista, d->Entrada + primera, i);
            }))
            return 1;
    }
    PROPIETATS_NUCLI_OPC propietats{};
    OmplePropietatsNucliDocument(&propietats, llista, usuari);
    const bool ok = AfegeixPart(d, NOM_PART_PROPIETATS, mode_cami,
                                [&](const char *f) { return EscriuPropietatsNucliOPC(f, &propietats); });
    // Released before the result is looked at, so that both outcomes free the properties.
    AlliberaPropietatsNucli(&propietats);
    if (!ok) return 1;
    // Three cases: a path is added with Extret 0 and stays the caller's file, a blank text means
    // no thumbnail, and null asks for one to be generated from the first file of the list.
    if (miniatura)
    {
        if (EsBuit(miniatura)) return 0;
        return Reserva(d, 1) && AfegeixEntrada(d, miniatura, NOM_PART_MINIATURA, mode_cami, 0) ? 0 : 1;
    }
    char *jpeg = CreaNomFitxerTemporal("OPC!", ".JPEG");
    if (!jpeg) return 1;
    int resultat = 0;
    // Failing to obtain a generated thumbnail does not fail the build: the reserved file is
    // deleted and the package goes without one. Failing to add one that was obtained does.
    if (llista->nNoms > 0 && DemanaMiniaturaDO32(jpeg, llista->Noms[0]) == 0)
        resultat = Reserva(d, 1) && AfegeixEntrada(d, jpeg, NOM_PART_MINIATURA, mode_cami, 1) ? 0 : 1;
    else
        EsborraFitxer(jpeg);
    if (resultat != 0) EsborraFitxer(jpeg);
    free(jpeg);
    return resultat;
}

// Drops every entry whose stored name an earlier entry has already, deleting its temporary file.
void TreuNomsRepetits(DIRECTORI_KXZ *d, uint32_t des_de, int es_paquet, const char *temporal)
{
    // The index stays put after a removal, because the next entry has moved into this place. With
    // names "a.shp", "b.shp", "A.SHP" the third goes; the first of each name is kept, so entry 0
    // is never dropped.
    for (uint32_t i = des_de; i < d->nEntrades;)
    {
        bool repetit = false;
        for (uint32_t j = 0; j < i && !repetit; ++j)
            repetit = KxIgualsSenseCas1252(d->Entrada[j].NomDesat, d->Entrada[i].NomDesat);
        if (!repetit)
        {
            ++i;
            continue;
        }
        EsborraTemporalMembre(es_paquet, temporal, &d->Entrada[i]);
        EliminaEntradaDirectoriKXZ(d, i);
    }
}
} // namespace

bool PotTenirCertificatKXZ(const char *cami)
{
    for (const char *e : {"pnt", "arc", "dbf", "img", "jpg", "jpeg", "sid", "jp2", "jpc", "j2c", "bmp", "shp", "tif",
                          "tiff", "vec"})
        if (EsExtensio(cami, e)) return true;
    return false;
}

char *DonaDirectoriReferenciaPaquet(const char *carpeta, uint32_t *mode_noms, const char *const *fitxers, uint32_t n)
{
    // The change is written back to the caller, whose later naming and relocation steps read the
    // same variable.
    if (*mode_noms == NOMS_PAQUET_DIRECTORI_DONAT && EsBuit(carpeta)) *mode_noms = NOMS_PAQUET_DIRECTORI_COMU;
    char comu[MIDA_CAMI];
    auto copia = [](const char *text) {
        char *c = strdup(text);
        if (!c) MostraErrorMissatge(msg_general::No_mem);
        return c;
    };
    // The result may lie in the local buffer `comu`, so it is duplicated before being returned.
    // With no files there is no common folder.
    auto dona_comu = [&]() -> const char * { return n ? DonaDirectoriComu(comu, fitxers, n, 0) : nullptr; };
    switch (*mode_noms)
    {
    case NOMS_PAQUET_DIRECTORI_COMU:
    {
        const char *c = dona_comu();
        return c ? copia(c) : nullptr;
    }
    case NOMS_PAQUET_DIRECTORI_DONAT:
    {
        // The given folder must contain the common one. With files under "c:\dades\rius",
        // "c:\dades" is accepted and stored names begin with "rius\"; "c:\altres" brings the
        // message and the common folder is used, the mode remaining 1.
        const char *c = dona_comu();
        if (!c) return nullptr;
        if (EsCamiDinsDirectori(c, carpeta)) return copia(carpeta);
        MostraErrorMissatge(msg_general::Cami_referencia_incorrecte_s, c);
        return copia(c);
    }
    case NOMS_PAQUET_EMMAGATZEMATS:
    {
        // Here the given folder is taken without comparing it with the files; one that does not
        // fit shows up later, when NomDesat keeps a whole path.
        if (!EsBuit(carpeta)) return copia(carpeta);
        const char *c = dona_comu();
        return c ? copia(c) : nullptr;
    }
    default:
        return nullptr;
    }
}

void EsborraTemporalMembre(int es_paquet, const char *temporal, const ENTRADA_DIRECTORI_KXZ *entrada)
{
    if (!entrada->CamiExtret) return;
    // A file the caller gave (a thumbnail) is never the build's to delete, even beside the
    // unpacked members of a KXZ document.
    if (es_paquet && (entrada->Extret == 1 || (temporal && EsCamiDinsDirectori(entrada->CamiExtret, temporal))))
    {
        // Windows refuses to delete a read-only file, so the attributes are cleared first.
        TreuAtributsFitxer(entrada->CamiExtret);
        EsborraFitxerIDirectorisBuits(entrada->CamiExtret, temporal);
    }
    else if (entrada->Extret == 1)
    {
        TreuAtributsFitxer(entrada->CamiExtret);
        EsborraFitxer(entrada->CamiExtret);
    }
}

// Runs in phases: gather the list, choose the reference folder, make one entry per file, rewrite
// documents, append certificates, then add the parts. File i of the list must stay at entry
// `primera` + i throughout, because the relations are written from that pairing.
int AfegeixMembresDocument(DIRECTORI_KXZ *d, const char *document, const ENTRADA_DIRECTORI_KXZ *entrada,
                           const char *usuari, uint32_t *mode_noms, const char *carpeta, uint8_t mode_cami,
                           int *es_paquet, char **temporal, const char *miniatura, uint32_t opcions,
                           void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                           FUNCIO_INTERACTIVA_KXZ interactiu)
{
    *es_paquet = 0;
    *temporal = nullptr;
    LLISTA_DEPENDENCIES llista{};
    const uint32_t primera = d->nEntrades;
    if (document && EsExtensio(document, "kxz"))
    {
        *es_paquet = 1;
        if (LlistaPaquetKXZ(&llista, document, temporal, dades_sobreescriu, sobreescriu, argument_interactiu,
                            interactiu) != 0)
        {
            AlliberaLlistaDependencies(&llista);
            return 1;
        }
    }
    else
    {
        // With a null document the file comes from `entrada`, and the null also switches off
        // dependency gathering and rewriting below.
        const char *font = document ? document : (entrada ? entrada->CamiExtret : nullptr);
        if (!font) return 1;
        char cami[MIDA_CAMI];
        if (!DonaCamiAbsolut(cami, font)) CopiaCadenaLimitada(cami, font, sizeof cami);
        llista.VariablesPath = d->Seccions;
        llista.Opcions = opcions;
        if (LlistaDocument(&llista, document, cami, opcions) != 0)
        {
            AlliberaLlistaDependencies(&llista);
            return 1;
        }
    }
    // An empty list is a success that adds nothing; CreaPaquetDocument notices the empty directory
    // and gives the message.
    if (llista.nNoms == 0)
    {
        AlliberaLlistaDependencies(&llista);
        return 0;
    }
    const uint32_t n = llista.nNoms;
    char *referencia = DonaDirectoriReferenciaPaquet(carpeta, mode_noms, llista.Noms, n);
    // Undoes the work since `primera`. Entries go first with their temporary files; for a KXZ
    // document the list is walked as well, because members that had no entry yet are still on
    // disk. `*temporal` is left for the caller to free.
    auto falla = [&]() {
        TreuEntradesDes(d, primera, *es_paquet, *temporal);
        if (*es_paquet)
            for (uint32_t i = 0; i < n; ++i)
                EsborraFitxerIDirectorisBuits(llista.Noms[i], *temporal);
        AlliberaLlistaDependencies(&llista);
        free(referencia);
        return 1;
    };

    // Certificate companions not listed already.
    std::vector<bool> te_certificat(n, false);
    uint32_t n_certificats = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const char *cami = llista.Copies[i] ? llista.Copies[i] : llista.Noms[i];
        const std::string k = Certificat(cami);
        // A certificate is added if the kind of file allows one, it is found beside the file
        // actually read, and the list lacks it under the original name. The last test prevents a
        // second entry for a certificate gathered as a dependency.
        te_certificat[i] = PotTenirCertificatKXZ(llista.Noms[i]) && ComprovaAccesFitxer(k.c_str(), 0) == 0 &&
                           CercaFitxerLlistaDependencies(&llista, Certificat(llista.Noms[i]).c_str()) < 0;
        if (te_certificat[i]) ++n_certificats;
    }
    // AfegeixEntrada does not grow the array, so room for both loops is taken now: 5 files with 2
    // certificates need 7 places.
    if (!Reserva(d, n + n_certificats)) return falla();
    // Certificates wait here until every file has its entry; adding them in between would shift
    // the files that follow and break the index pairing.
    std::vector<std::pair<std::string, std::string>> certificats; // (file, stored name)
    std::vector<int32_t> pares_certificats;
    for (uint32_t i = 0; i < n; ++i)
    {
        const bool copia = llista.Copies[i] != nullptr;
        const char *cami = copia ? llista.Copies[i] : llista.Noms[i];
        // The name comes from the original path even when a copy is packed, since the copy's own
        // path is not the one to store.
        const std::string nom = NomDesat(llista.Noms[i], *mode_noms, referencia, document != nullptr);
        if (!AfegeixEntrada(d, cami, nom, mode_cami, copia ? 1 : 0)) return falla();
        if (copia)
        {
            free(llista.Copies[i]); // the entry deletes it now
            llista.Copies[i] = nullptr;
        }
        if (te_certificat[i])
        {
            certificats.push_back({Certificat(cami), Certificat(nom)});
            pares_certificats.push_back(static_cast<int32_t>(i));
        }
        ENTRADA_DIRECTORI_KXZ *e = &d->Entrada[d->nEntrades - 1];
        char *reescrit = CreaNomFitxerTemporal("KXZ!", ".TMP");
        if (!reescrit) return falla();
        // Zero means that a rewritten copy was made, a negative value that the file is packed as
        // it is, a positive one that the build fails. A null document keeps the -1.
        int r = -1;
        if (document)
            r = RecullFitxersDocument(reescrit, e->CamiExtret, e->CamiExtret, referencia, d->Seccions, nullptr,
                                      nullptr,
                                      *mode_noms == NOMS_PAQUET_EMMAGATZEMATS ? ReubicaReferenciaEmpaquetantRelativa
                                                                               : ReubicaReferenciaEmpaquetant);
        if (r != 0)
        {
            EsborraFitxer(reescrit);
            free(reescrit);
            if (r > 0) return falla();
            continue;
        }
        // The rewritten copy takes the place of the previous file. If that one was unpacked or
        // temporary it is deleted now, as its path is about to be lost; a file of the user is left
        // untouched.
        if (*es_paquet)
            EsborraFitxerIDirectorisBuits(e->CamiExtret, *temporal);
        else if (e->Extret == 1)
            EsborraFitxer(e->CamiExtret);
        free(e->CamiExtret);
        e->CamiExtret = reescrit;
        e->Extret = 1;
    }
    // Entry and list item are added in step, each under its data file as parent. With 3 files and
    // certificates for files 0 and 2, the certificates land at positions 3 and 4 with parents 0
    // and 2.
    for (size_t k = 0; k < certificats.size(); ++k)
    {
        if (!AfegeixEntrada(d, certificats[k].first.c_str(), certificats[k].second, mode_cami, 0)) return falla();
        const std::string nom = Certificat(llista.Noms[pares_certificats[k]]);
        if (AfegeixFitxerLlistaDependencies(&llista, nom.c_str(), pares_certificats[k], TIPUS_DEP_CERTIFICACIO) < 0)
            return falla();
    }
    // Comes after the certificates, so that the content types and relations include them, and
    // before the list is released.
    if ((opcions & OPCIO_PARTS_OPC) && AfegeixPartsDocument(d, primera, &llista, usuari, mode_cami, miniatura) != 0)
        return falla();
    AlliberaLlistaDependencies(&llista);
    free(referencia);
    return 0;
}

int CreaPaquetDocument(const char *paquet, const char *document, const char *usuari, uint32_t mode_noms,
                       const char *carpeta, uint8_t mode_cami, int nivell, const char *miniatura, uint32_t opcions,
                       EXTENSIO_DIRECTORI_KXZ *seccions, void *dades_progres, FUNCIO_PROGRES_KXZ progres,
                       void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                       FUNCIO_INTERACTIVA_KXZ interactiu)
{
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    if (!d)
    {
        // The sections block belongs to this call from the start. Once stored in the directory it
        // is released with it; here no directory exists to do so.
        if (seccions)
        {
            AlliberaSeccionsKXZ(seccions);
            free(seccions);
        }
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    d->VersioMajor = 4;
    d->VersioMinor = seccions ? 1 : 0;
    d->OffsetDirectori = OFFSET_NUL_KXZ;
    d->Seccions = seccions;
    int es_paquet = 0;
    char *temporal = nullptr;
    int resultat = AfegeixMembresDocument(d, document, nullptr, usuari, &mode_noms, carpeta, mode_cami, &es_paquet,
                                          &temporal, miniatura, opcions, dades_sobreescriu, sobreescriu,
                                          argument_interactiu, interactiu);
    if (resultat == 0)
    {
        // Done after the parts are added, so a part whose name an earlier entry already has is
        // dropped too.
        TreuNomsRepetits(d, 0, es_paquet, temporal);
        if (d->nEntrades == 0)
        {
            MostraErrorMissatge(msg_general::No_trobo_cap_fitxer_s, document);
            resultat = 1;
        }
    }
    if (resultat == 0)
    {
        const bool zip = EsExtensio(paquet, "zip") || EsExtensio(paquet, "kxzx");
        // Entry 0 exists, as the empty case was turned into a failure above. Only a KXZ package
        // marks its main document.
        if (!zip) d->Entrada[0].DocumentPrincipal = 1;
        // The writer drops entries it cannot read: remember every temporary file first.
        std::vector<ENTRADA_DIRECTORI_KXZ> temporals;
        for (uint32_t i = 0; i < d->nEntrades; ++i)
            if (es_paquet || d->Entrada[i].Extret == 1)
            {
                // Holds just the two fields EsborraTemporalMembre reads, with its own copy of the
                // path, so it outlasts the directory's entry.
                ENTRADA_DIRECTORI_KXZ e{};
                e.CamiExtret = strdup(d->Entrada[i].CamiExtret);
                e.Extret = d->Entrada[i].Extret;
                temporals.push_back(e);
            }
        resultat = CreaPaquetKXZ(paquet, d, nivell, dades_progres, progres);
        // Runs whatever the writer returned, so a failed build removes its temporary files as
        // well.
        for (ENTRADA_DIRECTORI_KXZ &e : temporals)
        {
            EsborraTemporalMembre(es_paquet, temporal, &e);
            free(e.CamiExtret);
        }
    }
    free(temporal);
    AlliberaDirectoriKXZ(d);
    return resultat;
}

int CreaPaquet(const char *paquet, const char *patro, uint32_t mode_noms, const char *carpeta, uint8_t mode_cami,
               int nivell, const char *miniatura, bool recursiu, void *dades_progres, FUNCIO_PROGRES_KXZ progres)
{
    char **fitxers = nullptr;
    size_t n = 0;
    // The search may have filled part of the list before failing, hence the release on this path
    // too.
    if (CercaFitxersPatro(&fitxers, &n, patro, recursiu) != 0)
    {
        AlliberaLlistaCadenes(fitxers, n);
        return 1;
    }
    // An earlier package can match its own pattern, as when "c:\dades\*.*" is packed into
    // "c:\dades\tot.kxz"; it must not be packed into itself. The index moves on when nothing was
    // removed, including a failed removal, which would otherwise loop for ever.
    for (size_t i = 0; i < n;)
    {
        if (EsMateixFitxer(fitxers[i], paquet, false, nullptr) == 1)
        {
            // Copied because the removal works on the very list that holds this text.
            const std::string nom = fitxers[i];
            if (EsborraFitxerLlista(nom.c_str(), &fitxers, &n) != 0) ++i;
        }
        else
            ++i;
    }
    if (n == 0)
    {
        MostraErrorFormat("%s%s", FormataMissatge(msg_general::No_trobo_cap_fitxer_s, patro).c_str(),
                          DonaTextMissatge(msg_general::Cal_afegir_tots_fitxers).c_str());
        AlliberaLlistaCadenes(fitxers, n);
        return 1;
    }
    char *referencia = DonaDirectoriReferenciaPaquet(carpeta, &mode_noms, fitxers, static_cast<uint32_t>(n));
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    int resultat = 0;
    // Reserva gives its own message, so one is needed here just for the missing directory.
    if (!d || !Reserva(d, static_cast<uint32_t>(n)))
    {
        if (!d) MostraErrorMissatge(msg_general::No_mem);
        resultat = 1;
    }
    else
    {
        d->VersioMajor = 1;
        d->OffsetDirectori = OFFSET_NUL_KXZ;
    }
    for (size_t i = 0; i < n && resultat == 0; ++i)
    {
        // A mode above 3 is reported as an internal error, and the files then keep their whole
        // paths.
        if (mode_noms > NOMS_PAQUET_EMMAGATZEMATS)
            ErrorIntern(__LINE__, kModulPaquets);
        const std::string nom = mode_noms > NOMS_PAQUET_EMMAGATZEMATS
                                    ? std::string(fitxers[i])
                                    : NomDesat(fitxers[i], mode_noms, referencia, false);
        if (!AfegeixEntrada(d, fitxers[i], nom, mode_cami, 0)) resultat = 1;
    }
    // Unlike a document build, a null thumbnail asks for nothing here: the package gets neither
    // parts nor a picture.
    if (resultat == 0 && !EsBuit(miniatura))
    {
        // The names are collected before the first part is added. AfegeixPart runs its writer
        // before adding the entry, so the count read inside the lambda still equals the size of
        // this vector.
        std::vector<const char *> noms(d->nEntrades);
        for (uint32_t i = 0; i < d->nEntrades; ++i)
            noms[i] = d->Entrada[i].NomDesat;
        const std::string arrel = d->Entrada[0].NomDesat;
        // A pattern names no document to describe, so the core properties are written empty.
        PROPIETATS_NUCLI_OPC buides{};
        if (!AfegeixPart(d, NOM_PART_TIPUS_CONTINGUT, mode_cami,
                         [&](const char *f) { return EscriuTipusContingutOPC(f, noms.data(), d->nEntrades); }) ||
            !AfegeixPart(d, NOM_PART_RELACIONS_PAQUET, mode_cami,
                         [&](const char *f) { return EscriuRelacionsPaquetOPC(f, arrel.c_str()); }) ||
            !AfegeixPart(d, NOM_PART_PROPIETATS, mode_cami,
                         [&](const char *f) { return EscriuPropietatsNucliOPC(f, &buides); }) ||
            !Reserva(d, 1) || !AfegeixEntrada(d, miniatura, NOM_PART_MINIATURA, mode_cami, 0))
            resultat = 1;
    }
    // The entries own copies of the paths and names, so the list and the reference folder can go
    // before the writing.
    AlliberaLlistaCadenes(fitxers, n);
    free(referencia);
    // Just the generated parts have Extret 1 here; matched files and the thumbnail carry 0 and are
    // not deleted. The loop also covers a failed build, and a directory that could not be
    // allocated.
    std::vector<std::string> temporals;
    for (uint32_t i = 0; d && i < d->nEntrades; ++i)
        if (d->Entrada[i].Extret == 1) temporals.push_back(d->Entrada[i].CamiExtret);
    if (resultat == 0) resultat = CreaPaquetKXZ(paquet, d, nivell, dades_progres, progres);
    for (const std::string &t : temporals)
        EsborraFitxer(t.c_str());
    if (d) AlliberaDirectoriKXZ(d);
    return resultat;
}
