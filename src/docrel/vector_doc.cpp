/*
 * Reads, writes, copies and edits the text documentation that accompanies a vector file. One table
 * row per kind ties together the data extension, the documentation extension and the object type,
 * and both reading and writing start by choosing that row. A read carries its state in one
 * LECTURA_DOC_VECTOR through a chain of readers that stops at the first failure, after which the
 * partly filled record is released. A write builds the whole text in memory and hands it over in
 * one call. The keys are read in the order in which they are written, so a change on one side
 * needs the same change on the other.
 */
#include "docrel/vector_doc.h"

#include "docrel/doc_keys.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Set after a process comment has been added successfully; no function here clears it, so it stays
// set for the rest of the run.
uint8_t ProcesJaRegistrat = 0;

namespace
{
const char MODUL[] = "docdvc";

// The values serve as indexes into TIPUS and into the extension list of
// DonaExtensioDocVectorDeTipus, so the three must keep the same order.
enum TIPUS_VECTOR
{
    PUNTS,
    ARCS,
    NODES,
    POLIGONS,
    ASCII
};

struct TIPUS_DOC_VECTOR
{
    const char *dades;
    const char *doc;
    // Null for the ASCII kind, whose object type is read from the file instead of being implied by
    // the extension.
    const char *objecte;
    TIPUS_VECTOR tipus;
};

const TIPUS_DOC_VECTOR TIPUS[] = {{"pnt", "dvt", "point", PUNTS},
                                  {"arc", "dva", "arc", ARCS},
                                  {"nod", "dvn", "node", NODES},
                                  {"pol", "dvp", "polygon", POLIGONS},
                                  {"vec", "dvc", nullptr, ASCII}};

// Accepts the data or the documentation extension, with or without one leading point: ".pol",
// "pol" and "dvp" all give the POLIGONS row. The result points into the static table and must not
// be freed.
const TIPUS_DOC_VECTOR *TipusDeExtensio(const char *ext)
{
    if (!ext) return nullptr;
    if (*ext == '.') ext++;
    for (const TIPUS_DOC_VECTOR &t : TIPUS)
        if (KxIgualsSenseCas1252(ext, t.dades) || KxIgualsSenseCas1252(ext, t.doc)) return &t;
    return nullptr;
}

std::string ExtensioCami(const char *cami)
{
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext - 1, cami);
    return ext;
}

// The kind of a read or a write; null after message 11.
const TIPUS_DOC_VECTOR *TriaTipus(const char *cami, const char *tipus)
{
    // A blank kind counts as not given, and the path's extension then decides. Only a path with no
    // extension at all falls back to ASCII; an unknown extension is an error.
    bool te_tipus = tipus && !EsCadenaEnBlanc(tipus);
    std::string ext = te_tipus ? std::string(tipus) : ExtensioCami(cami);
    if (!te_tipus && ext.empty()) return &TIPUS[ASCII];
    const TIPUS_DOC_VECTOR *t = TipusDeExtensio(ext.c_str());
    if (!t)
        MostraErrorFormat("%s -> %s (%s)",
                          DonaTextMissatge(msg_general::Extensio_incorrecta_no_obrir).c_str(), ext.c_str(),
                          cami);
    return t;
}

bool AcabaEn(const char *text, const char *final)
{
    // The length test comes first because the lengths are unsigned and text + n - m would
    // otherwise point before the start of a short text.
    size_t n = strlen(text), m = strlen(final);
    return n >= m && KxIgualsSenseCas1252(text + n - m, final);
}

// State shared by the readers of one file. LlegeixDocVector creates the record and closes the file
// at the end, but SaltaFinsTolerancia may replace f on the way or leave it null, so no reader may
// keep its own copy of the pointer.
struct LECTURA_DOC_VECTOR
{
    FILE *f = nullptr;
    DOC_VECTOR *doc = nullptr;
    const char *cami = nullptr;
    std::string fitxer;

    template <typename... A> void Missatge(uint16_t n, const A &...a) const
    {
        MostraErrorFormat("%s (%s)", FormataMissatge(n, a...).c_str(), cami);
    }
    bool Text(const char *clau, char *camp, size_t mida, bool converteix)
    {
        if (LlegeixValorClauDoc(camp, mida, f, clau, INFORMA_CLAU_DOC_TOT) != 0) return false;
        if (converteix) ConverteixDocDesDeTextFitxer(camp);
        return true;
    }
    // Has its own message for a key that is found but whose value is not a readable number.
    bool Real(const char *clau, double *v)
    {
        if (CercaClauDoc(f, clau, INFORMA_CLAU_DOC_TOT) != 0) return false;
        if (LlegeixRealDoc(f, v)) return true;
        Missatge(msg_general::No_puc_llegir_camp_s, clau);
        return false;
    }
};

// Reads the three keys that only the ASCII kind has. "integer" and "long" share code 2, and the
// only file type accepted is "ascii", stored as 2; the two binary names are refused with a more
// specific second line in the message.
bool LlegeixCapcaleraASCII(LECTURA_DOC_VECTOR &l)
{
    DOC_VECTOR *d = l.doc;
    if (!l.Text("id type", d->id_type, sizeof d->id_type, false)) return false;
    if (strcmp(d->id_type, "integer") == 0 || strcmp(d->id_type, "long") == 0)
        d->id_type_code = 2;
    else if (strcmp(d->id_type, "real") == 0)
        d->id_type_code = 4;
    else if (strcmp(d->id_type, "string") == 0)
        d->id_type_code = 0;
    else
    {
        l.Missatge(msg_general::Error_format_d_fitxer_documentacio_s, 1, l.fitxer);
        return false;
    }
    char tipus[14];
    if (!l.Text("file type", tipus, sizeof tipus, false)) return false;
    if (strcmp(tipus, "ascii") != 0)
    {
        std::string segon = strcmp(tipus, "binary") == 0 || strcmp(tipus, "TopPolBinary") == 0
                                ? DonaTextMissatge(msg_general::Ha_de_ser_fitxer_ASCII)
                                : FormataMissatge(msg_general::No_puc_llegir_camp_s, "file type");
        MostraErrorFormat(
            "%s\n%s", FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 2, l.fitxer).c_str(),
            segon.c_str());
        return false;
    }
    d->file_type = 2;
    return l.Text("object type", d->object_type, sizeof d->object_type, false);
}

bool LlegeixAmbitVector(LECTURA_DOC_VECTOR &l)
{
    DOC_VECTOR *d = l.doc;
    if (!l.Real("min. X", &d->min_X) || !l.Real("max. X", &d->max_X)) return false;
    // An empty layer holds the no-value number as minimum and its negative as maximum, which would
    // look like a reversed range. The order check is skipped only when both ends are no-values;
    // equal ends, as for a single point, are accepted.
    if (!(EsNoValorDoc(d->min_X) && EsNoValorDoc(d->max_X)) && d->max_X < d->min_X)
    {
        l.Missatge(msg_general::MaxX_menor_MinX_metadades);
        return false;
    }
    if (!l.Real("min. Y", &d->min_Y) || !l.Real("max. Y", &d->max_Y)) return false;
    if (!(EsNoValorDoc(d->min_Y) && EsNoValorDoc(d->max_Y)) && d->max_Y < d->min_Y)
    {
        l.Missatge(msg_general::MaxY_menor_MinY_metadades);
        return false;
    }
    return true;
}

bool LlegeixCiclats(LECTURA_DOC_VECTOR &l)
{
    DOC_VECTOR *d = l.doc;
    int64_t n;
    // The count is kept in an int16_t, so 32767 is the highest accepted; the check precedes the
    // narrowing cast below.
    if (!LlegeixEnterDoc(l.f, &n) || n > INT16_MAX)
    {
        l.Missatge(msg_general::No_puc_llegir_camp_s, "Nr Ciclats");
        return false;
    }
    if (n < 0)
    {
        MostraSenseMemoria();
        return false;
    }
    if (n == 0) return true;
    d->Ciclats = static_cast<char(*)[MIDA_CAMI]>(calloc(static_cast<size_t>(n), MIDA_CAMI));
    if (!d->Ciclats)
    {
        MostraSenseMemoria();
        return false;
    }
    // Set before the entries are read, because AlliberaCiclatsDocVector frees the list only when
    // the count is not 0. A failure halfway through the list would otherwise leak it; calloc has
    // left the unread entries as empty texts.
    d->Nr_Ciclats = static_cast<int16_t>(n);
    for (int16_t i = 0; i < d->Nr_Ciclats; i++)
    {
        if (CercaClauDoc(l.f, "Ciclat", INFORMA_CLAU_DOC_TOT) != 0) return false;
        char paraula[MIDA_CAMI];
        // The limit holds back four characters for the ".pol" that may be appended below.
        if (!LlegeixParaulaDoc(l.f, paraula, MIDA_CAMI - 4))
        {
            l.Missatge(msg_general::No_puc_llegir_clau_Ciclat_hd, i);
            return false;
        }
        if (!AcabaEn(paraula, ".pol")) strcat(paraula, ".pol");
        ConverteixDocDesDeTextFitxer(paraula);
        CopiaCadenaLimitada(d->Ciclats[i], paraula, MIDA_CAMI);
    }
    return true;
}

// An arc documentation file without the list of polygon files: the file is read again up to
// the end of its tolerance line, where the comment begins.
bool SaltaFinsTolerancia(LECTURA_DOC_VECTOR &l)
{
    fclose(l.f);
    l.f = ObreFitxer(l.fitxer.c_str(), "rt");
    if (!l.f) return false;
    static const char *const CLAUS[] = {"file title",  "ref. system", "ref. units", "unit dist.",
                                        "min. X",      "max. X",      "min. Y",     "max. Y",
                                        "pos'n error", "resolution",  "tolerance"};
    for (const char *clau : CLAUS)
    {
        std::string resta;
        bool llarga;
        if (CercaClauDoc(l.f, clau, INFORMA_CLAU_DOC_CAP) != CLAU_DOC_TROBADA ||
            !LlegeixRestaLiniaDoc(l.f, &resta, 511, &llarga))
            return false;
    }
    return true;
}

bool LlegeixCosVector(LECTURA_DOC_VECTOR &l, const TIPUS_DOC_VECTOR *t)
{
    DOC_VECTOR *d = l.doc;
    if (!l.Text("file title", d->file_title, sizeof d->file_title, true)) return false;
    if (t->tipus == ASCII)
    {
        if (!LlegeixCapcaleraASCII(l)) return false;
    }
    else
    {
        CopiaCadenaLimitada(d->id_type, "long", sizeof d->id_type);
        d->id_type_code = 2;
        d->file_type = 1;
    }
    if (!l.Text("ref. system", d->ref_system, sizeof d->ref_system, false)) return false;
    DonaIdGeodesOficial(d->ref_system, sizeof d->ref_system, nullptr, 0);
    if (!l.Text("ref. units", d->ref_units, sizeof d->ref_units, true)) return false;
    if (!LlegeixUnitDistDoc(l, "unit dist", &d->unit_dist)) return false;
    if (!LlegeixAmbitVector(l)) return false;
    if (!l.Text("pos'n error", d->posn_error, sizeof d->posn_error, true) ||
        !l.Text("resolution", d->resolution, sizeof d->resolution, false))
        return false;
    if (t->tipus != ASCII && !l.Text("tolerance", d->tolerance, sizeof d->tolerance, false)) return false;
    if (t->tipus == POLIGONS)
    {
        char font[MIDA_CAMI + 1];
        if (!l.Text("ARC source", font, sizeof font, false)) return false;
        TreuBlancsExtrems(font);
        ConverteixDocDesDeTextFitxer(font);
        std::string s = font;
        // The extension is added only when missing, so both "parcels" and "parcels.arc" are held
        // as "parcels.arc".
        if (!AcabaEn(font, ".arc")) s += ".arc";
        CopiaCadenaLimitada(d->ARC_source, s.c_str(), sizeof d->ARC_source);
    }
    if (t->tipus == ARCS)
    {
        // The key is optional, so it is looked for in the mode that tolerates its absence, and a
        // file without it continues at the comment.
        if (CercaClauDoc(l.f, "Nr Ciclats", INFORMA_CLAU_DOC_CAP) == CLAU_DOC_TROBADA)
        {
            if (!LlegeixCiclats(l)) return false;
        }
        else if (!SaltaFinsTolerancia(l))
            return false;
    }
    d->comment = LlegeixComentariDoc(l.f);
    if (!d->comment)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

// Fifteen significant digits are the most that a double is sure to carry from decimal text and
// back unchanged.
std::string Xifres15(double v)
{
    char b[64];
    FormataDoubleXifresSignificatives(b, 15, v);
    return b;
}
} // namespace

// Looks the row up and uses its kind as index: "pol" gives POLIGONS, value 3, and so ".dvp". The
// text is static and is not to be freed.
const char *DonaExtensioDocVectorDeTipus(const char *tipus)
{
    static const char *const EXT[] = {".dvt", ".dva", ".dvn", ".dvp", ".dvc"};
    const TIPUS_DOC_VECTOR *t = TipusDeExtensio(tipus);
    return t ? EXT[t->tipus] : nullptr;
}

DOC_VECTOR *LlegeixDocVector(const char *cami, const char *tipus, uint8_t)
{
    if (!cami || !*cami)
    {
        MostraErrorMissatge(msg_general::Nom_de_fitxer_buit);
        return nullptr;
    }
    FixaFitxerDocLlegint(cami);
    LECTURA_DOC_VECTOR l;
    l.cami = cami;
    // Zeroed memory makes the pointers null and the count 0, so AlliberaDocVector can release the
    // record wherever the read stops.
    l.doc = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
    if (!l.doc)
    {
        MostraSenseMemoria();
        FixaFitxerDocLlegint(nullptr);
        return nullptr;
    }
    const TIPUS_DOC_VECTOR *t = TriaTipus(cami, tipus);
    bool bo = t != nullptr;
    if (bo)
    {
        if (t->objecte) CopiaCadenaLimitada(l.doc->object_type, t->objecte, sizeof l.doc->object_type);
        std::string ext = ExtensioCami(cami);
        // Only an extension known to the table is removed. "roads.pnt" becomes "roads.dvt", while
        // "roads.v2" read as "pnt" becomes "roads.v2.dvt".
        l.fitxer = !ext.empty() && TipusDeExtensio(ext.c_str()) ? DonaCamiSenseExtensio(cami) : cami;
        l.fitxer += DonaExtensioDocVectorDeTipus(t->doc);
        l.f = ObreFitxer(l.fitxer.c_str(), "rt");
        bo = l.f && LlegeixCosVector(l, t);
    }
    // The stream's error flag is checked once at the end, so that a read error that looked like
    // the end of the text does not pass as a complete record. When bo is true, f cannot be null.
    if (bo && ferror(l.f))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, l.fitxer);
        bo = false;
    }
    // An open file is closed even after a failure, but a closing error is reported only when
    // nothing failed before, which avoids a second message.
    if (l.f && fclose(l.f) != 0 && bo)
    {
        MostraErrorMissatge(msg_general::Error_en_tancar_fitxer_s, l.fitxer);
        bo = false;
    }
    // Undoes the call made at the start; the early return for lack of memory has to do the same.
    FixaFitxerDocLlegint(nullptr);
    if (!bo)
    {
        AlliberaDocVector(l.doc);
        return nullptr;
    }
    return l.doc;
}

int EscriuDocVector(DOC_VECTOR *d, const char *cami, const char *tipus)
{
    if (!cami || !*cami)
    {
        MostraErrorMissatge(msg_general::Nom_de_fitxer_buit);
        return 1;
    }
    const TIPUS_DOC_VECTOR *t = TriaTipus(cami, tipus);
    if (!t) return 1;
    std::string fitxer = std::string(DonaCamiSenseExtensio(cami)) + DonaExtensioDocVectorDeTipus(t->doc);
    const char *tipus_fitxer = nullptr;
    if (t->tipus == ASCII)
    {
        static const char *const NOMS[] = {"binary", "ascii", "TopPolBinary"};
        // The type is an index from 1, so 2 gives NOMS[1], "ascii". The check comes before
        // anything is written, and applies only to the ASCII kind because the others do not store
        // the type.
        if (d->file_type < 1 || d->file_type > 3)
        {
            ErrorIntern(__LINE__, MODUL);
            return 4;
        }
        tipus_fitxer = NOMS[d->file_type - 1];
    }
    char sistema[80];
    // The identifier is worked on in a local copy, so writing leaves the record's reference system
    // as it was.
    CopiaCadenaLimitada(sistema, d->ref_system, sizeof sistema);
    DonaIdGeodesOficial(sistema, sizeof sistema, nullptr, 0);
    std::string c = "file title  : " + DonaTextPerFitxerDoc(d->file_title);
    if (t->tipus == ASCII)
    {
        c += FormataText("\nid type     : %s", d->id_type);
        c += FormataText("\nfile type   : %s", tipus_fitxer);
        c += FormataText("\nobject type : %s", d->object_type);
    }
    c += FormataText("\nref. system : %s", sistema);
    c += "\nref. units  : " + DonaTextPerFitxerDoc(d->ref_units);
    c += FormataText("\nunit dist.  : %f", static_cast<double>(d->unit_dist));
    c += "\nmin. X      : " + Xifres15(d->min_X);
    c += "\nmax. X      : " + Xifres15(d->max_X);
    c += "\nmin. Y      : " + Xifres15(d->min_Y);
    c += "\nmax. Y      : " + Xifres15(d->max_Y);
    c += "\npos'n error : " + DonaTextPerFitxerDoc(d->posn_error);
    c += FormataText("\nresolution  : %s", d->resolution);
    if (t->tipus != ASCII) c += FormataText("\ntolerance   : %s", d->tolerance);
    if (t->tipus == POLIGONS)
    {
        std::string font = d->ARC_source;
        // An ".arc" extension is left out of the file; LlegeixCosVector puts it back. Any other
        // extension is kept as part of the name.
        if (KxIgualsSenseCas1252(ExtensioCami(font.c_str()).c_str(), "arc"))
            font = DonaCamiSenseExtensio(font.c_str());
        c += "\nARC source  : " + DonaTextPerFitxerDoc(font.c_str());
    }
    if (t->tipus == ARCS)
    {
        // The count is used only when there is a list. The key is written even with 0 entries, so
        // that a later read finds it and need not go through SaltaFinsTolerancia.
        int16_t n = d->Nr_Ciclats > 0 && d->Ciclats ? d->Nr_Ciclats : 0;
        c += FormataText("\nNr Ciclats  : %d", n);
        for (int16_t i = 0; i < n; i++)
            c += FormataText("\nCiclat %-5d: ", i + 1) +
                 DonaTextPerFitxerDoc(DonaCamiSenseExtensio(d->Ciclats[i]));
    }
    return EscriuTextDoc(fitxer.c_str(), c, &d->comment);
}

void AlliberaCiclatsDocVector(DOC_VECTOR *d)
{
    // The pointer counts only while the count is not 0. Both are reset, so a second call does
    // nothing.
    if (d->Nr_Ciclats != 0) free(d->Ciclats);
    d->Ciclats = nullptr;
    d->Nr_Ciclats = 0;
}

void AlliberaComentariDocVector(DOC_VECTOR *d)
{
    AlliberaComentariDoc(d);
}

void AlliberaDocVector(DOC_VECTOR *d)
{
    AlliberaDoc(d, AlliberaCiclatsDocVector);
}

DOC_VECTOR *DuplicaDocVector(const DOC_VECTOR *doc)
{
    DOC_VECTOR *d = CopiaPlanaDoc(doc);
    if (!d) return nullptr;
    // The flat copy still points to the original's list. It is cleared before anything can fail,
    // since releasing the copy would otherwise free memory that the original owns.
    d->Ciclats = nullptr;
    bool bo = true;
    if (doc->Nr_Ciclats > 0 && doc->Ciclats)
    {
        d->Ciclats =
            static_cast<char(*)[MIDA_CAMI]>(malloc(static_cast<size_t>(doc->Nr_Ciclats) * MIDA_CAMI));
        if (d->Ciclats)
            memcpy(d->Ciclats, doc->Ciclats, static_cast<size_t>(doc->Nr_Ciclats) * MIDA_CAMI);
        else
            bo = false;
    }
    else
        d->Nr_Ciclats = 0;
    // Without a list the count must be 0 too, or the copy would announce entries it does not have.
    if (!bo) d->Nr_Ciclats = 0;
    return AcabaCopiaDoc(d, doc, bo, AlliberaDocVector);
}

void PosaTitolDocVector(DOC_VECTOR *doc, const char *text)
{
    PosaTitolDoc(doc, text);
}

int AfegeixComentariDocVector(DOC_VECTOR *doc, const char *text)
{
    return AfegeixComentariDoc(doc, text);
}

// Appends a path unless the list already names the same file. Entries that were read end in ".pol"
// while those added here are stored as given, so the stored one is compared without its extension
// and cami is expected to come without one.
int AfegeixCiclatDocVector(DOC_VECTOR *d, const char *cami)
{
    int16_t n = d->Nr_Ciclats > 0 && d->Ciclats ? d->Nr_Ciclats : 0;
    for (int16_t i = 0; i < n; i++)
    {
        std::string entrada = DonaCamiSenseExtensio(d->Ciclats[i]);
        if (EsMateixFitxer(entrada.c_str(), cami, false, nullptr) == 1) return 0;
    }
    // Checked before adding, because n + 1 would not fit the int16_t count.
    if (n == INT16_MAX)
    {
        MostraSenseMemoria();
        return 1;
    }
    // The result goes to a separate pointer: when realloc fails, the old block is still valid and
    // the record keeps its list unchanged.
    void *p = realloc(n > 0 ? d->Ciclats : nullptr, static_cast<size_t>(n + 1) * MIDA_CAMI);
    if (!p)
    {
        MostraSenseMemoria();
        return 1;
    }
    d->Ciclats = static_cast<char(*)[MIDA_CAMI]>(p);
    CopiaCadenaLimitada(d->Ciclats[n], cami, MIDA_CAMI);
    d->Nr_Ciclats = static_cast<int16_t>(n + 1);
    return 0;
}

// An index outside the list changes nothing and also returns 0.
int EsborraCiclatDocVector(DOC_VECTOR *d, int i)
{
    if (i < 0 || i >= d->Nr_Ciclats || !d->Ciclats) return 0;
    // Closes the gap: removing entry 1 of 4 moves 4 - 1 - 1 = 2 entries down, and removing the
    // last one moves none. The ranges overlap, hence memmove.
    memmove(d->Ciclats[i], d->Ciclats[i + 1], static_cast<size_t>(d->Nr_Ciclats - i - 1) * MIDA_CAMI);
    d->Nr_Ciclats--;
    // An emptied list is freed here because AlliberaCiclatsDocVector skips the pointer once the
    // count is 0.
    if (d->Nr_Ciclats == 0)
    {
        free(d->Ciclats);
        d->Ciclats = nullptr;
    }
    return 0;
}

int AfegeixComentariProces(char **comentari)
{
    if (!comentari) return 1;
    // Both conditions are needed: closing lines left by an earlier run do not stop this run from
    // adding its own, and a comment that does not yet end in them gets them even after another
    // file was registered.
    if (ProcesJaRegistrat && AcabaAmbTracaDoc(*comentari)) return 0;
    if (AfegeixLiniesTracaDoc(comentari) != 0) return 1;
    // Set only after the lines were added, so a failed attempt does not count as registered.
    ProcesJaRegistrat = 1;
    return 0;
}
