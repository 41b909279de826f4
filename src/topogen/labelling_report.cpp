/*
 * Gathers rows about receptor elements in up to nine work files during a transfer, then assembles
 * them into one text report. IniciaReportatgeEtiquetatge has to succeed first, because the row
 * writers print straight into the open streams. EscriuObjecteNoEtiquetat and
 * EscriuObjecteEtiquetat choose a class for an element by counting and comparing records, then
 * write to that class's file and raise the counter with the same subscript.
 * EscriuReportatgeEtiquetatge reads the files back between headings and finally closes and deletes
 * them. A null f[0] tells all of them that the receptor is not a polygon layer, so element 0 gets
 * no special notes.
 */
#include "topogen/labelling_report.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/paths.h"
#include "messages/general.h"
#include "topogen/record_combination.h"
#include "vector/layer_tables.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A message in the form for text files, its directives filled.
template <typename... A> std::string TextReportatge(uint16_t numero, const A &...a)
{
    // The temporary string lasts until the end of the full expression, so the pointer given to
    // FormataText stays valid during the call. The result is returned by value, which lets one
    // fprintf use several messages.
    return FormataText(std::string(stb(100, numero, 4)).c_str(), a...);
}

// Needs r->f[0] open; callers test their poligon0 flag first, which includes that condition.
template <typename... A> void EscriuNotaPoligon0(REPORTATGE_ETIQUETATGE *r, uint16_t numero, const A &...a)
{
    fprintf(r->f[0], "  %s\n", TextReportatge(numero, a...).c_str());
}

// The donor number is used directly as a subscript, so the index must have an entry for every
// donor named in a relation.
uint32_t RegistresDonant(const INDEX_REGISTRES_ELEMENT *index, const RELACIO_ELEMENTS &rel)
{
    return index[rel.donant].n;
}

// Rows of the donors after the first: as many empty cells as the first row has before the donor.
void EscriuFilesDonants(FILE *f, const INDEX_REGISTRES_ELEMENT *index, const RELACIO_ELEMENTS *rel, uint32_t n,
                        bool amb_previes)
{
    // Starts at 1 because the caller has already put donor 0 on the main row: three relations give
    // two extra rows here.
    for (uint32_t i = 1; i < n; i++)
    {
        // The tables with previous labels show two counts before the donor, receptor records and
        // donor records, hence one more empty cell.
        if (amb_previes)
            fprintf(f, "    | %9.9s | %19.19s | %19.19s | %19" PRIu32 " | %19" PRIu32 " |\n", "", "", "",
                    rel[i].donant, RegistresDonant(index, rel[i]));
        else
            fprintf(f, "    | %9.9s | %19.19s | %19" PRIu32 " | %19" PRIu32 " |\n", "", "", rel[i].donant,
                    RegistresDonant(index, rel[i]));
    }
}

// The values are subscripts of the notes and fitxers arrays in EscriuObjecteEtiquetat, so the
// order here and there must change together.
enum Classe
{
    COHERENT,
    INCOMPLET,
    INCOHERENT
};

// A record x against the records of a set: incoherent when none is compatible, incomplete when
// none is equal or blank (unless that is not asked), else coherent.
Classe ClassificaContra(const char *x, char *const *conjunt, uint32_t n, bool mira_complet, const CAMP_BD_XP *camps,
                        const CORRESPONDENCIA_CAMPS *corresp, uint32_t ncamps)
{
    // An empty set gives INCOHERENT, since no record can be compatible; callers skip sets without
    // records.
    bool compatible = false, complet = false;
    for (uint32_t k = 0; k < n && !compatible; k++)
        compatible = SonRegistresCompatibles(x, conjunt[k], camps, ncamps);
    if (!compatible)
        return INCOHERENT;
    if (!mira_complet)
        return COHERENT;
    // The search starts again from the first record because the one that is equal or blank need
    // not be the compatible one found above.
    for (uint32_t k = 0; k < n && !complet; k++)
        complet = SonRegistresIgualsOBuits(x, conjunt[k], camps, ncamps, corresp);
    return complet ? COHERENT : INCOMPLET;
}
} // namespace

int IniciaReportatgeEtiquetatge(REPORTATGE_ETIQUETATGE *r, const char *extensio_receptor)
{
    // Null pointers and zero counters let TancaReportatgeEtiquetatge run after a partial start: it
    // skips streams that were not opened, and free accepts null.
    memset(r, 0, sizeof *r);
    bool amb_poligon0 = KxIgualsSenseCas1252(extensio_receptor ? extensio_receptor : "", "pol");
    // Without the "pol" extension f[0] stays null, and that is what later switches off the notes
    // on polygon 0.
    for (int i = amb_poligon0 ? 0 : 1; i < N_FITXERS_REPORTATGE; i++)
    {
        r->nom[i] = CreaNomFitxerTemporal("ETQ", ".TXT");
        // The mode allows reading as well as writing, because CopiaFitxerTemporalAlReportatge
        // rewinds this same stream and reads it back.
        r->f[i] = r->nom[i] ? ObreFitxer(r->nom[i], "w+b") : nullptr;
        if (!r->f[i])
        {
            // The message must come before the clean-up, which frees the name it shows.
            MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, r->nom[i] ? r->nom[i] : "");
            TancaReportatgeEtiquetatge(r);
            return 1;
        }
    }
    return 0;
}

void TancaReportatgeEtiquetatge(REPORTATGE_ETIQUETATGE *r)
{
    for (int i = 0; i < N_FITXERS_REPORTATGE; i++)
    {
        // Only a file that was opened is deleted, while its name is freed in either case. The
        // stream is closed first and the name is freed last, since the deletion needs it. Nulling
        // both makes a second call harmless.
        if (r->f[i])
        {
            fclose(r->f[i]);
            EsborraFitxer(r->nom[i]);
        }
        free(r->nom[i]);
        r->f[i] = nullptr;
        r->nom[i] = nullptr;
    }
}

int EscriuObjecteNoEtiquetat(char *const *receptors, uint32_t n_receptors, uint32_t element, uint32_t o,
                             const CAMP_BD_XP *camps, const CORRESPONDENCIA_CAMPS *corresp, uint32_t ncamps,
                             REPORTATGE_ETIQUETATGE *r, const char *origen)
{
    // This count of receptor records with data decides the destination: zero leads to file 1,
    // anything else to file 2.
    uint32_t a = ComptaRegistresAmbAtributs(receptors, n_receptors, camps, ncamps, corresp);
    bool poligon0 = element == 0 && r->f[0];
    if (a == 0)
    {
        // Polygon 0 without data leaves neither a row nor a count, which is why the report's
        // heading says that 0 is excepted.
        if (!poligon0)
        {
            fprintf(r->f[1], "    | %9" PRIu32 " |\n", element);
            r->comptador[1]++;
        }
        return 0;
    }
    // Polygon 0 with data gets a note and also the ordinary row below.
    if (poligon0)
        EscriuNotaPoligon0(r, msg_general::Pol0_sense_objectes_lu_etiquetes_previes, a);
    // Seven columns of number plus three of origin fill the same ten columns as the blank and
    // "%9.9s" of the heading cell, so the bars line up.
    fprintf(r->f[2], "    |%7" PRIu32 "%3.3s | %19" PRIu32 " | %19" PRIu32 " |\n", element, origen, o, a);
    r->comptador[2]++;
    return 0;
}

int EscriuObjecteEtiquetat(char *const *receptors, uint32_t n_receptors, char *const *donants, uint32_t n_donants,
                           const CAMP_BD_XP *camps, const CORRESPONDENCIA_CAMPS *corresp, uint32_t ncamps,
                           const INDEX_REGISTRES_ELEMENT *index_donant, const RELACIO_ELEMENTS *relacions,
                           uint32_t n_relacions, REPORTATGE_ETIQUETATGE *r, const char *origen,
                           uint32_t tractament_previes)
{
    uint32_t ar = ComptaRegistresAmbAtributs(receptors, n_receptors, camps, ncamps, corresp);
    uint32_t ad = ComptaRegistresAmbAtributs(donants, n_donants, camps, ncamps, corresp);
    // The test for no relations must come before relacions[0] is read below.
    if ((ar == 0 && ad == 0) || n_relacions == 0)
        return 0;
    // The element number comes from the first relation alone, so all the relations passed must
    // belong to one receptor.
    const uint32_t element = relacions[0].receptor, donant0 = relacions[0].donant;
    const uint32_t registres0 = RegistresDonant(index_donant, relacions[0]);
    const bool poligon0 = element == 0 && r->f[0];

    // Covers the single donor without previous labels. With several donors, or with data on both
    // sides, the blocks below write the note.
    if (poligon0 && ad > 0 && ar == 0 && n_relacions == 1)
        EscriuNotaPoligon0(r, msg_general::Pol0_un_objecte_lu_registres_donant_lu, ad, donant0);

    if (n_relacions > 1)
    {
        // The donor records lie in blocks, one per relation, as many as its donor owns; the
        // reduction may have left fewer records than the blocks add up to.
        std::vector<uint32_t> inici(n_relacions), mida(n_relacions);
        // The position advances by what the index says, not by what was left, so blocks past the
        // end come out empty. With donors owning 3, 2 and 4 records but only 4 left, the starts
        // are 0, 3 and 4 and the sizes 3, 1 and 0.
        uint32_t pos = 0;
        for (uint32_t k = 0; k < n_relacions; k++)
        {
            uint32_t c = RegistresDonant(index_donant, relacions[k]);
            inici[k] = pos < n_donants ? pos : n_donants;
            mida[k] = pos < n_donants ? std::min<uint32_t>(c, n_donants - pos) : 0;
            pos += c;
        }
        Classe classe = COHERENT;
        // Both orders of a pair are compared, since each record of i may have its equal in j while
        // j holds a record with none in i.
        for (uint32_t i = 0; i < n_relacions && classe == COHERENT; i++)
            for (uint32_t j = 0; j < n_relacions && classe == COHERENT; j++)
            {
                // A donor without records has nothing to contradict.
                if (i == j || mida[j] == 0)
                    continue;
                for (uint32_t x = 0; x < mida[i] && classe == COHERENT; x++)
                    classe = ClassificaContra(donants[inici[i] + x], donants + inici[j], mida[j], true, camps,
                                              corresp, ncamps);
            }
        // Subscripted by Classe, like fitxers below: INCOMPLET is 1 and picks the second note and
        // file 4.
        static const uint16_t notes[3] = {msg_general::Pol0_lu_registres_coherents,
                                          msg_general::Pol0_lu_registres_incomplets,
                                          msg_general::Pol0_lu_registres_incoherents};
        static const int fitxers[3] = {5, 4, 3};
        if (poligon0)
            EscriuNotaPoligon0(r, notes[classe], ad);
        // The row shows the records with data over all the donors, then the first donor and the
        // records the index gives it; the other donors follow on their own rows.
        FILE *f = r->f[fitxers[classe]];
        fprintf(f, "    |%7" PRIu32 "%3.3s | %19" PRIu32 " | %19" PRIu32 " | %19" PRIu32 " |\n", element, origen, ad,
                donant0, registres0);
        EscriuFilesDonants(f, index_donant, relacions, n_relacions, false);
        r->comptador[fitxers[classe]]++;
    }

    // Independent of the block above: an element with several donors and previous labels gets a
    // row in both groups.
    if (ad > 0 && ar > 0)
    {
        Classe classe = COHERENT;
        // Each receptor record is compared with the donor records as one set, not donor by donor.
        // With treatment 2 completeness is not asked, so the class can only be coherent or
        // incoherent.
        for (uint32_t x = 0; x < n_receptors && classe == COHERENT; x++)
            classe = ClassificaContra(receptors[x], donants, n_donants, tractament_previes != 2, camps, corresp,
                                      ncamps);
        static const uint16_t notes[3] = {msg_general::Pol0_lu_etiquetes_coherents_lu_previes,
                                          msg_general::Pol0_lu_etiquetes_incompletes_lu_previes,
                                          msg_general::Pol0_lu_etiquetes_incoherents_lu_previes};
        static const int fitxers[3] = {8, 7, 6};
        if (poligon0)
            EscriuNotaPoligon0(r, notes[classe], ad, ar);
        FILE *f = r->f[fitxers[classe]];
        fprintf(f, "    |%7" PRIu32 "%3.3s | %19" PRIu32 " | %19" PRIu32 " | %19" PRIu32 " | %19" PRIu32 " |\n",
                element, origen, ar, ad, donant0, registres0);
        EscriuFilesDonants(f, index_donant, relacions, n_relacions, true);
        r->comptador[fitxers[classe]]++;
    }
    return 0;
}

// The buffer must be writable and holds the rule line afterwards; callers use that to print the
// same rule again as the bottom of a table.
int EscriuLiniaSubratllada(FILE *f, char *text)
{
    if (fprintf(f, "%s\n", text) < 0)
        return -1;
    return EscriuLiniaSeparadora(f, text);
}

int EscriuLiniaSeparadora(FILE *f, char *text)
{
    // The leading blanks are kept so that the rule has the indent of its text: "  | ID |" becomes
    // "  +----+". A line already turned into a rule comes out unchanged.
    char *p = text;
    while (*p == ' ')
        p++;
    for (; *p; p++)
        if (*p != '+')
            *p = *p == '|' ? '+' : '-';
    return fprintf(f, "%s\n", text) < 0 ? -1 : 0;
}

int EscriuDadesTaula(FILE *f, const char *cami, const char *sufix, uint32_t n_objectes, uint32_t n_registres)
{
    // The suffix follows the path with nothing between them. The chain of conditions stops at the
    // first write that fails.
    if (fprintf(f, "  %s: %s%s\n", TextReportatge(msg_general::T_Nom_fitxer).c_str(), cami, sufix) < 0 ||
        fprintf(f, "  %s: %" PRIu32 "\n", TextReportatge(msg_general::T_Nombre_objectes_grafics).c_str(),
                n_objectes) < 0 ||
        fprintf(f, "  %s: %" PRIu32 "\n", TextReportatge(msg_general::T_Nombre_registres).c_str(), n_registres) < 0)
        return -1;
    return 0;
}

const char *DonaCapcaleraIdentificador(const char *extensio)
{
    // Holds 18 characters and the terminator; longer text is cut by snprintf. Copy the result
    // before calling again, as EscriuCosReportatge does with its two headings.
    static char capcalera[19];
    std::string ext(extensio ? extensio : "");
    // The cast to unsigned char keeps bytes above 127 from reaching the conversion as negative
    // numbers.
    for (char &c : ext)
        c = (char)KxMajuscula1252((unsigned char)c);
    snprintf(capcalera, sizeof capcalera, "%s %s", TextReportatge(msg_general::T_ID_abreujat).c_str(), ext.c_str());
    return capcalera;
}

int CopiaFitxerTemporalAlReportatge(FILE *reportatge, FILE *treball)
{
    // A longer line arrives in pieces, and as fputs adds no line end the pieces join up again
    // unchanged.
    char linia[512];
    // The stream stands at its end after the rows were written, and C requires a repositioning
    // between writing and reading it.
    rewind(treball);
    while (fgets(linia, sizeof linia, treball))
        if (fputs(linia, reportatge) < 0)
            return -1;
    // Flushing brings out write errors, such as a full disk, that buffering would otherwise hide
    // until later.
    return fflush(reportatge) == 0 ? 0 : -1;
}

namespace
{
// Works because rows are only appended, and a copy leaves the position at the end again, so the
// test also holds afterwards. A stream that was not opened counts as empty.
bool EsBuit(FILE *f) { return !f || ftell(f) == 0; }

// Taken by value because underlining overwrites the text.
void Subratlla(FILE *f, std::string text)
{
    EscriuLiniaSubratllada(f, text.data());
}

// "%s:" with a message, underlined.
void Titol(FILE *f, uint16_t numero) { Subratlla(f, TextReportatge(numero) + ":"); }

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Results are cut at 511 characters; the attribute on the declaration lets the compiler check the
// arguments against literal formats.
std::string Format(const char *format, ...)
{
    char buffer[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    return buffer;
}

std::string CelaCamp(const char *format, const CAMP_BD_XP &c)
{
    return Format(format, c.NomCamp, c.TipusCamp, (int)c.BytesPerCamp, (int)c.decimals);
}

void EscriuLlegenda(FILE *f, const DADES_REPORTATGE *d)
{
    if (d->llegenda_origen)
        fprintf(f, "    %s\n", FormataText(std::string(stb(100, msg_general::T_Origen_nodes_c_c, 4)).c_str(), 'V', 'T')
                                   .c_str());
}

void EscriuCapObjecte(FILE *f, const char *sagnat)
{
    fprintf(f, "%s%s\n", sagnat, TextReportatge(msg_general::T_Cap_objecte).c_str());
}

// A class of elements: its heading and rows, or "No object". -1 when the copy fails.
int EscriuBlocFitxer(FILE *f, FILE *treball, std::string capcalera, const DADES_REPORTATGE *d)
{
    // An empty class gets neither heading nor legend, just the line saying there is no object.
    if (EsBuit(treball))
    {
        EscriuCapObjecte(f, "    ");
        return 0;
    }
    // From here capcalera holds the rule line, so printing it after the rows closes the table.
    EscriuLiniaSubratllada(f, capcalera.data());
    if (CopiaFitxerTemporalAlReportatge(f, treball) != 0)
        return -1;
    fprintf(f, "%s\n", capcalera.c_str());
    EscriuLlegenda(f, d);
    return 0;
}

// Writes the sections in their fixed order and gives up with -1 as soon as a work file cannot be
// copied.
int EscriuCosReportatge(FILE *f, REPORTATGE_ETIQUETATGE *r, const DADES_REPORTATGE *d)
{
    Subratlla(f, TextReportatge(msg_general::T_Reportatge_VIVAVAZ));
    fputs("\n", f);

    Titol(f, msg_general::T_Taula_donant);
    EscriuDadesTaula(f, d->cami_donant, DonaNomTaulaCapa(d->extensio_donant), d->objectes_donant, d->registres_donant);
    fputs("\n", f);
    Titol(f, msg_general::T_Taula_receptora);
    EscriuDadesTaula(f, d->cami_receptor, DonaNomTaulaCapa(d->extensio_receptor), d->objectes_receptor,
                     d->registres_receptor);
    fputs("\n", f);
    Titol(f, msg_general::T_Taula_resultant);
    EscriuDadesTaula(f, d->cami_resultat, DonaNomTaulaCapa(d->extensio_resultat), d->objectes_resultat,
                     d->registres_resultat);
    fputs("\n", f);

    Titol(f, msg_general::T_Correspondencia_camps);
    std::string capcalera = Format("  | %19.19s | %19.19s |", TextReportatge(msg_general::T_Taula_donant).c_str(),
                                   TextReportatge(msg_general::T_Taula_receptora).c_str()) +
                            Format(" %19.19s |", TextReportatge(msg_general::T_Taula_resultant).c_str());
    EscriuLiniaSubratllada(f, capcalera.data());
    for (uint32_t c = 0; c < d->ncamps_resultat; c++)
    {
        // The correspondence has one entry per result field; a negative field number means that
        // table has no counterpart, and its cell is left blank.
        const CORRESPONDENCIA_CAMPS &k = d->corresp[c];
        std::string fila = k.CampDonant >= 0 ? CelaCamp("  | %10.10s %c %3d %2d |", d->camps_donant[k.CampDonant])
                                             : Format("  | %19.19s |", "");
        fila += k.CampReceptor >= 0 ? CelaCamp(" %10.10s %c %3d %2d |", d->camps_receptor[k.CampReceptor])
                                    : Format(" %19.19s |", "");
        fila += CelaCamp(" %10.10s %c %3d %2d |\n", d->camps_resultat[c]);
        fputs(fila.c_str(), f);
    }
    // The heading was turned into its rule by the underlining above, so this is the bottom line of
    // the table.
    fprintf(f, "%s\n\n\n", capcalera.c_str());

    // Copied into strings because both calls share one static buffer.
    const std::string id_resultat = DonaCapcaleraIdentificador(d->extensio_resultat);
    const std::string id_donant = DonaCapcaleraIdentificador(d->extensio_donant);
    // A count of zero adds nothing to the heading; 3 of 25 adds " (3/25)".
    auto compte = [&](uint32_t n) { return n ? Format(" (%" PRIu32 "/%" PRIu32 ")", n, d->objectes_resultat) : ""; };

    if (r->f[0])
    {
        Titol(f, msg_general::T_Objectes_etiquetant_pol0);
        if (EsBuit(r->f[0]))
            EscriuCapObjecte(f, "  ");
        else if (CopiaFitxerTemporalAlReportatge(f, r->f[0]) != 0)
            return -1;
        fputs("\n", f);
    }

    Titol(f, msg_general::T_Objectes_no_etiquetats);
    if (EsBuit(r->f[1]) && EsBuit(r->f[2]))
        EscriuCapObjecte(f, "  ");
    else
    {
        std::string t = r->f[0] ? Format("  %s (%s):", TextReportatge(msg_general::T_Objectes_sense_etiqueta_previa).c_str(),
                                         TextReportatge(msg_general::T_Excepte_0).c_str())
                                : Format("  %s:", TextReportatge(msg_general::T_Objectes_sense_etiqueta_previa).c_str());
        Subratlla(f, t + compte(r->comptador[1]));
        if (EsBuit(r->f[1]))
            EscriuCapObjecte(f, "    ");
        else
        {
            // These rows hold only the element number without an origin, so no legend follows this
            // table.
            std::string cap = Format("    | %9.9s |", id_resultat.c_str());
            EscriuLiniaSubratllada(f, cap.data());
            if (CopiaFitxerTemporalAlReportatge(f, r->f[1]) != 0)
                return -1;
            fprintf(f, "%s\n", cap.c_str());
        }
        Subratlla(f, Format("  %s:", TextReportatge(msg_general::T_Objectes_amb_etiquetes_previes).c_str()));
        if (EscriuBlocFitxer(f, r->f[2],
                             Format("    | %9.9s | %19.19s |", id_resultat.c_str(),
                                    TextReportatge(msg_general::T_Registre_sortida).c_str()) +
                                 Format(" %19.19s |", TextReportatge(msg_general::T_Registres_amb_dades).c_str()),
                             d) != 0)
            return -1;
    }

    // The two groups of labelled elements, each of three classes.
    struct Classe
    {
        // Subscript of both the work file and its counter. This local type hides the enum of the
        // same name used by the row writers.
        int fitxer;
        uint16_t missatge;
        bool amb_compte;
    };
    const Classe diversos[3] = {{3, msg_general::T_Etiquetes_INCOHERENTS, true},
                                {4, msg_general::T_Etiquetes_incompletes, true},
                                {5, msg_general::T_Etiquetes_coherents, false}};
    const Classe previs[3] = {{6, msg_general::T_INCOHERENTS_amb_previes, true},
                              {7, msg_general::T_Alguns_incomplets, true},
                              {8, msg_general::T_Coherents_amb_previes, false}};
    // The common end of both headings: two names of 9 columns and the blank between them span the
    // 19 columns of the donor number below.
    const std::string cua = Format(" %9.9s %9.9s |", id_donant.c_str(), TextReportatge(msg_general::T_donant).c_str()) +
                            Format(" %19.19s |", TextReportatge(msg_general::T_Registres_donants).c_str());
    const std::string total = TextReportatge(msg_general::T_Total_registres_donants);
    const std::string cap_diversos = Format("    | %9.9s | %19.19s |", id_resultat.c_str(), total.c_str()) + cua;
    const std::string cap_previs =
        Format("    | %9.9s | %19.19s |", id_resultat.c_str(), TextReportatge(msg_general::T_Registres_receptors).c_str()) +
        Format(" %19.19s |", total.c_str()) + cua;
    struct Grup
    {
        uint16_t titol;
        const Classe *classes;
        const std::string &capcalera;
    } grups[2] = {{msg_general::T_Etiquetats_mes_un_donant, diversos, cap_diversos},
                  {msg_general::T_Etiquetats_amb_etiquetes_previes, previs, cap_previs}};
    for (const Grup &g : grups)
    {
        fputs("\n", f);
        Titol(f, g.titol);
        // When all three classes are empty, one line speaks for the whole group instead of three
        // empty tables.
        if (EsBuit(r->f[g.classes[0].fitxer]) && EsBuit(r->f[g.classes[1].fitxer]) &&
            EsBuit(r->f[g.classes[2].fitxer]))
        {
            EscriuCapObjecte(f, "  ");
            continue;
        }
        for (int i = 0; i < 3; i++)
        {
            const Classe &c = g.classes[i];
            Subratlla(f, Format("  %s:", TextReportatge(c.missatge).c_str()) +
                             (c.amb_compte ? compte(r->comptador[c.fitxer]) : std::string()));
            // The heading is passed by value, so underlining it inside leaves g.capcalera intact
            // for the next class.
            if (EscriuBlocFitxer(f, r->f[c.fitxer], g.capcalera, d) != 0)
                return -1;
        }
    }
    return 0;
}
} // namespace

int EscriuReportatgeEtiquetatge(FILE *f, REPORTATGE_ETIQUETATGE *r, const DADES_REPORTATGE *d)
{
    int resultat = 0;
    if (EscriuCosReportatge(f, r, d) != 0)
    {
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::No_es_pot_acabar_reportatge).c_str(),
                          DonaTextMissatge(msg_general::Error_escriptura_Disc_ple).c_str());
        resultat = 1;
    }
    // Runs after success and failure alike, so the gathered rows are gone on return and the report
    // can be written once per run.
    TancaReportatgeEtiquetatge(r);
    return resultat;
}
