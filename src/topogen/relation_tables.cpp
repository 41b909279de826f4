/*
 * Builds four DBF tables relating the elements of a topological layer: arcs to the polygons beside
 * them, polygons to their boundary arcs, arcs to their end nodes, and nodes to their arcs. Each
 * public function checks the layer files and loads the topology, EscriuTaula writes the rows
 * through a callback, and EnllacaTaula then attaches the finished table to the layer's metadata.
 * One field list serves both steps, so its order fixes the record layout, the order of the values
 * given to Escriu and the descriptions of the reopened table.
 */
#include "topogen/relation_tables.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "docrel/process_registration.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/associated_tables.h"
#include "odbc/table_handle.h"
#include "rel/metadata_languages.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/polygon_arc_source.h"
#include "rel/rel_replacement.h"
#include "rel/rel_table_open.h"
#include "relformat/rel_versions.h"
#include "topogen/direct_records.h"
#include "topogen/generated_tables.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char SEPARADOR_CAMP_TAULA[] = "<HTML><br><b><i>%s:</i></b><br></HTML>";
const char SEPARADOR_CAMP_LLISTA[] = "<HTML><b><i>%s:</i></b><br></HTML>";

// Variable treatments of the fields.
const uint8_t CATEGORIC = 1;
const uint8_t ORDINAL = 2;

// One field of a table to be made. Position matters: EnllacaTaula expects the layer's element
// identifier in entry 0 and the identifiers of the other layer in entry 1 and, when there is a
// second alias, entry 2.
struct CAMP_RELACIO
{
    const char *nom;
    char tipus;
    uint32_t amplada;
    // Number of the message that describes the field; the same text fills the %s of `separador`.
    uint16_t descripcio;
    uint8_t tractament;
    uint8_t visible;
    const char *separador; // format of the separator, or null
};

std::string Separador(const char *forma, uint16_t missatge)
{
    return FormataText(forma, DonaTextMissatge(missatge).c_str());
}

// Closes the file on whichever return path drops the pointer, so the many early returns need no
// clean-up.
struct FITXER_TANCAT
{
    void operator()(FILE *f) const
    {
        if (f) fclose(f);
    }
};
using FITXER = std::unique_ptr<FILE, FITXER_TANCAT>;

// For the blocks the topology readers return, which are released with free and not with delete.
struct LLIURE
{
    void operator()(void *p) const { free(p); }
};
template <typename T> using BLOC = std::unique_ptr<T, LLIURE>;

// One layer file opened and checked: its ".rel" in the current layout, its header of version 1.0
// or 1.1 and, for the first file of the operation, no non-topological groups.
FITXER ObreFitxerCapa(const std::string &fitxer, const std::string &rel, const char *extensio,
                      bool comprova_grups, uint32_t *n_elements)
{
    // Checked before the layer file is opened, so a ".rel" in the earlier layout is reported
    // first.
    if (!EsREL4(rel.c_str()))
    {
        MostraErrorMissatge(msg_general::Operacio_no_possible_REL1_s, fitxer);
        return nullptr;
    }
    FITXER f(ObreFitxer(fitxer.c_str(), "rb"));
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, fitxer);
        return nullptr;
    }
    CAPCALERA_VECTOR c;
    if (LlegeixCapcaleraVectorV11(f.get(), extensio, &c) != 0) return nullptr;
    // Groups are refused only when bit INDICADOR_POL_08 is set without INDICADOR_POL_01.
    if (comprova_grups && (c.indicadors & INDICADOR_POL_08) && !(c.indicadors & INDICADOR_POL_01))
    {
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Pol_grups_no_topologics).c_str(),
                          DonaTextMissatge(msg_general::Concepte_poligon_esq_dret_sense_sentit).c_str());
        return nullptr;
    }
    *n_elements = c.n_elements;
    return f;
}

// The right-aligned decimal number in `amplada` characters; false when it does not fit.
bool PosaEnter(char *p, uint32_t amplada, uint32_t valor)
{
    // The digits are written from the right end backwards. Width 4 and value 37 put '7', then '3',
    // then blanks in the two places left.
    char *q = p + amplada;
    // The body runs at least once, so the value 0 is written as "0" and not as an empty field.
    do
    {
        // Digits remain but there is no room. The field then holds only the low digits, so the
        // caller must not write the record.
        if (q == p) return false;
        *--q = static_cast<char>('0' + valor % 10);
        valor /= 10;
    } while (valor);
    memset(p, ' ', static_cast<size_t>(q - p));
    return true;
}

// Where the rows are written: the record buffer and the running count.
struct FILES_TAULA
{
    // Borrowed from the file replacement in EscriuTaula, which also closes it; the callbacks only
    // write through it.
    FILE *f;
    std::vector<char> registre;
    std::vector<uint32_t> offsets; // of each field in the record
    const std::vector<CAMP_RELACIO> *camps;
    uint32_t n_registres = 0;
    bool ple = false; // a value did not fit its field

    // The record with its numeric fields from `valors` (SENSE_POLIGON: blank) and its logical ones
    // from `logics`, in field order.
    bool Escriu(std::initializer_list<uint32_t> valors, std::initializer_list<char> logics = {})
    {
        // Each list has its own cursor, advanced only by fields of its kind, and neither is
        // checked against its end. The caller must pass exactly one value per numeric field in
        // `valors` and one per 'L' field in `logics`.
        auto v = valors.begin();
        auto l = logics.begin();
        for (size_t i = 0; i < camps->size(); i++)
        {
            const CAMP_RELACIO &c = (*camps)[i];
            char *p = registre.data() + offsets[i];
            if (c.tipus == 'L')
                *p = *l++;
            else if (*v == SENSE_POLIGON)
                memset(p, ' ', c.amplada), ++v;
            else if (!PosaEnter(p, c.amplada, *v++))
            {
                // Lets EscriuTaula tell a value too wide for its field from a failed write or
                // read.
                ple = true;
                return false;
            }
        }
        n_registres++;
        // The buffer is reused for every row. Its fields are all overwritten each time, and byte
        // 0, the deletion flag, remains the blank set at the start.
        return fwrite(registre.data(), 1, registre.size(), f) == registre.size();
    }
};

// Writes the table `cami` (a new name in the layer's folder when null) with these fields and the
// rows `files` gives; on success `cami_final` holds its path.
bool EscriuTaula(const char *cami, const char *capa, const char *nom_defecte,
                 const std::vector<CAMP_RELACIO> &camps, const std::function<bool(FILES_TAULA &)> &files,
                 std::string *cami_final)
{
    std::string desti;
    bool reservat = false;
    if (!cami)
    {
        char carpeta[MIDA_CAMI];
        CopiaDirectoriDeCami(carpeta, sizeof carpeta, capa);
        // The name is reserved in the layer's folder, so from here on every failure has to go
        // through `abandona` to free it.
        char *nom = CreaNomFitxerUnicReservat(carpeta, nom_defecte);
        if (!nom) return false;
        desti = nom;
        free(nom);
        reservat = true;
    }
    else
    {
        if (strlen(cami) >= MIDA_CAMI)
        {
            MostraErrorMissatge(msg_general::Nom_o_ruta_massa_llarga);
            return false;
        }
        // A path chosen by the caller may belong to an existing file; a refusal ends the call
        // before anything is touched.
        if (!ComprovaSobreescripturaFitxer(cami, 2)) return false;
        desti = cami;
    }
    auto abandona = [&]()
    {
        // A name taken for this table alone is given back.
        if (reservat) EsborraFitxer(desti.c_str());
        return false;
    };

    std::vector<DESCRIPTOR_CAMP_DBF> descriptors(camps.size());
    FILES_TAULA t;
    t.camps = &camps;
    // Offsets start at 1 because byte 0 is the deletion flag. Widths 4, 3 and 3 give offsets 1, 5
    // and 8 and a record of 11 bytes.
    uint32_t longitud = 1;
    for (size_t i = 0; i < camps.size(); i++)
    {
        CopiaCadenaLimitada(descriptors[i].nom, camps[i].nom, sizeof descriptors[i].nom);
        descriptors[i].tipus = camps[i].tipus;
        descriptors[i].amplada = static_cast<uint8_t>(camps[i].amplada);
        t.offsets.push_back(longitud);
        longitud += camps[i].amplada;
    }
    t.registre.assign(longitud, ' ');

    // The rows go to a replacement of `desti` that takes its place only when confirmed, so a
    // failure halfway does not leave a partial table under that name.
    SUBSTITUCIO_FITXER s;
    t.f = ObreSubstitucioFitxer(&s, desti.c_str(), "wb");
    if (!t.f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
        return abandona();
    }
    EscriuCapcaleraDBFFitxer(t.f, descriptors.data(), static_cast<uint32_t>(descriptors.size()));
    // A false return has three causes, tried in order: a value wider than its field, a reader that
    // already showed its message (the output stream has no error), and a failed write.
    if (!files(t))
    {
        if (t.ple)
            ErrorIntern(__LINE__, __FILE__);
        else if (!ferror(t.f))
            ; // the reader showed its message
        else
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, desti);
        DescartaSubstitucioFitxer(&s);
        return abandona();
    }
    // The dBASE end-of-file mark, after the last record.
    fputc(0x1A, t.f);
    // The header went out before the rows, when their number was unknown, so the count is filled
    // in now.
    EscriuNRegistresDBFFitxer(t.f, t.n_registres);
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, desti);
        return abandona();
    }
    *cami_final = desti;
    return true;
}

// ---- Links in the metadata ----

struct ENLLAC
{
    std::string rel;             // of the layer whose table receives the link
    std::string fitxer_capa;     // its layer file, for the lineage
    uint16_t missatge_separador; // of the first visible field after the identifier
    bool relacio_per_registres;  // 1-N or N-N by the records of each element
    uint32_t n_elements;
    // Alias of the new table as seen from the layer's table. It is also the key by which
    // EnllacaTaula finds an earlier link to replace.
    const char *alies;
    std::string rel_altra; // of the table at the other end
    // Aliases of the other table when reached from fields 1 and 2 of the new table.
    const char *alies_1;
    const char *alies_2; // or null
};

bool TextHeap(char **desti, const std::string &text)
{
    // Copied before the old text is freed, so on failure *desti still holds its earlier value.
    // *desti must be null or a heap block.
    char *c = strdup(text.c_str());
    if (!c)
    {
        MostraSenseMemoria();
        return false;
    }
    free(*desti);
    *desti = c;
    return true;
}

bool Alies(TAULA_BD *t, const char *alies)
{
    // Each member gets a heap copy of its own, so that either can be replaced without touching the
    // other.
    return TextHeap(&t->alies_join, alies) && TextHeap(&t->alies, alies);
}

// The first visible field after the identifier takes the separator in the slot.
bool PosaSeparadorCapa(BASE_DADES_XP *bd, uint32_t slot, uint16_t missatge)
{
    // The search starts after the identifier and stops at the first field that is not hidden, so
    // fields placed before the identifier are not considered.
    for (uint32_t i = bd->IdGrafic + 1; i < bd->ncamps; i++)
        if (bd->Camp[i].visible != CAMP_DBF_OCULT)
            return TextHeap(&bd->Camp[i].separador.text[slot], Separador(SEPARADOR_CAMP_TAULA, missatge));
    // A table without such a field simply goes without the separator; this is no error.
    return true;
}

// The relation of the layer's elements to the rows of its table: 1-N when each element has at
// most one record.
bool TipusRelacioPerRegistres(TAULA_BD *taula, uint32_t n_elements, uint8_t *tipus)
{
    auto *bd = static_cast<BASE_DADES_XP *>(taula->taula);
    // The table may already be open. It is opened here only if needed, and closed below only in
    // that case, so the caller finds it as it was.
    bool obert = DonaFitxerTaulaBD(taula) != nullptr;
    if (!obert && ObreFitxerTaulaBD(taula, 0) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, bd->NomFitxer);
        return false;
    }
    const CAMP_BD_XP &id = bd->Camp[bd->IdGrafic];
    // The index counts the records of each element by its identifier field; the largest count
    // decides the relation. Counts 1, 0, 1 give 1-N, while counts 1, 3, 0 give N-N.
    INDEX_REGISTRES_ELEMENT *index = IndexaRegistresPerIdGrafic(
        DonaFitxerTaulaBD(taula), n_elements, bd->nregistres, bd->OffsetPrimerRegistre, bd->BytesPerRegistre,
        id.BytesAcumulats, id.BytesPerCamp);
    if (!obert) TancaFitxerTaulaBD(taula);
    if (!index) return false;
    *tipus = DonaMaximRegistresElement(index, n_elements) > 1 ? RELACIO_N_N : RELACIO_1_N;
    free(index);
    return true;
}

// The new table as a handle with the descriptions, visibility, treatments and separators of its
// fields; null after the message.
BASE_DADES_XP *DescriuTaulaNova(const std::string &cami, const std::vector<CAMP_RELACIO> &camps,
                                uint32_t slot)
{
    // Opened without looking for a ".rel", so names, types and widths come from the DBF header
    // just written, and the loop below adds what that header cannot hold.
    BASE_DADES_XP *bd = ObreDBF(cami.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return nullptr;
    // Matched by position: field i of the file is entry i of the list it was written from.
    for (uint32_t i = 0; i < bd->ncamps && i < camps.size(); i++)
    {
        CAMP_BD_XP &c = bd->Camp[i];
        AssignaCampBDXP(&c, nullptr, DonaTextMissatge(camps[i].descripcio).c_str(), c.TipusCamp,
                        c.BytesPerCamp, c.decimals, camps[i].visible);
        c.TractamentVariable = camps[i].tractament;
        if (camps[i].separador &&
            !TextHeap(&c.separador.text[slot], Separador(camps[i].separador, camps[i].descripcio)))
        {
            AlliberaBDXP(bd);
            return nullptr;
        }
    }
    return bd;
}

// The table at the other end, linked through its own identifier: 0 opened, else 1.
int ObreTaulaAltra(const std::string &rel, TAULA_BD *t, uint32_t *id)
{
    if (ObreTaulaDeREL(rel.c_str(), t, nullptr, 0) != 0) return 1;
    // The link needs a field of an open DBF, so another kind of table is refused, and what was
    // opened is released before each failing return.
    if (t->tipus != TAULA_BD_DBF || !t->taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        AlliberaTaulaBD(t);
        return 1;
    }
    auto *bd = static_cast<BASE_DADES_XP *>(t->taula);
    if (bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        AlliberaTaulaBD(t);
        return 1;
    }
    *id = bd->IdGrafic;
    char absolut[MIDA_CAMI];
    DonaCamiAbsolut(absolut, rel.c_str());
    // An existing name is left alone. Otherwise the handle records the absolute path of the ".rel"
    // it was opened from.
    if (!t->NomRel && !TextHeap(&t->NomRel, absolut))
    {
        AlliberaTaulaBD(t);
        return 1;
    }
    return 0;
}

bool EnllacaTaula(const ENLLAC &e, const std::string &cami_taula, const std::vector<CAMP_RELACIO> &camps)
{
    METADADES_CAPA *md = nullptr;
    uint32_t r = LlegeixMetaDades(e.rel.c_str(), &md, nullptr, 0);
    // Releases the metadata on every return. It is set up before the result is examined, because a
    // failed read may still have left something in `md`.
    struct ALLIBERA_MD
    {
        METADADES_CAPA **md;
        ~ALLIBERA_MD() { AlliberaMetaDades(*md); }
    } allibera_md{&md};
    if ((r & MD_LLEGIDA_NO_USABLE) || !md) return false;
    if (md->TaulaBD.tipus != TAULA_BD_DBF || !md->TaulaBD.taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return false;
    }
    auto *bd = static_cast<BASE_DADES_XP *>(md->TaulaBD.taula);
    if (bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return false;
    }
    // Separators are stored per language, and both the layer's table and the new one use this
    // slot, that of the language in use.
    const uint32_t slot = DonaSlotIdiomaMD(md, DonaIdiomaStb());
    if (!PosaSeparadorCapa(bd, slot, e.missatge_separador)) return false;
    // The default suits tables with one row per arc: several records of the layer's table may
    // share an arc, and all of them meet the same row. Tables with several rows per element ask
    // for the relation to be found from the records.
    uint8_t relacio = RELACIO_N_1;
    if (e.relacio_per_registres && !TipusRelacioPerRegistres(&md->TaulaBD, e.n_elements, &relacio))
        return false;

    BASE_DADES_XP *bd_nova = DescriuTaulaNova(cami_taula, camps, slot);
    if (!bd_nova) return false;
    TAULA_BD nova{};
    InicialitzaTaulaBD(&nova, TAULA_BD_DBF, bd_nova, relacio);
    // Both handles start zeroed, because `falla` releases them all, including those not yet
    // filled.
    TAULA_BD altra{}, copia{};
    uint32_t id_altra = 0;
    auto falla = [&]()
    {
        AlliberaTaulaBD(&copia);
        AlliberaTaulaBD(&altra);
        AlliberaTaulaBD(&nova);
        return false;
    };
    if (!Alies(&nova, e.alies)) return falla();
    if (ObreTaulaAltra(e.rel_altra, &altra, &id_altra) != 0) return falla();
    // The copy for the second link has to be taken here, while `altra` is still whole; once linked
    // to field 1 it is emptied.
    if (e.alies_2 && (CopiaTaulaBD(&copia, &altra) != 0 || !Alies(&copia, e.alies_2))) return falla();
    if (!Alies(&altra, e.alies_1)) return falla();
    // Joins field 1 of the new table to the identifier of the other table. On success the field
    // owns the handle, hence the reset that keeps `falla` from releasing it twice.
    if (AfegeixTaulaAssociadaCamp(&altra, id_altra, &bd_nova->Camp[1], nullptr, nullptr) != 0) return falla();
    altra = TAULA_BD{}; // now held by the field
    if (e.alies_2)
    {
        // The same other table, joined a second time through field 2 and told apart by its alias:
        // an arc has two sides and two end nodes.
        if (AfegeixTaulaAssociadaCamp(&copia, id_altra, &bd_nova->Camp[2], nullptr, nullptr) != 0)
            return falla();
        copia = TAULA_BD{};
    }
    // A table of the same kind written again takes the place of the earlier link.
    CAMP_BD_XP *id = &bd->Camp[bd->IdGrafic];
    for (uint32_t i = 0; i < id->NTaulesAssociades; i++)
        if (id->TaulaAssociada[i].alies && strcmp(id->TaulaAssociada[i].alies, e.alies) == 0)
        {
            // The search ends at once, since the removal changes the array being walked.
            TreuTaulaAssociada(&md->TaulaBD, &id->TaulaAssociada[i]);
            break;
        }
    // Field 0 of the new table is its element identifier, matched with the identifier of the
    // layer's table. This comes last, when no later step calls `falla`, because `nova` then
    // belongs to the field.
    if (AfegeixTaulaAssociadaCamp(&nova, 0, id, nullptr, nullptr) != 0) return falla();

    // Added only to the metadata in memory, so it must come before the save to reach the ".rel".
    RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr,
                             e.fitxer_capa.c_str());
    uint32_t escrit = DesaMetaDadesRELSubstituint(e.rel.c_str(), md, DESA_MD_DONANT_NO_ESCRIT, 0);
    // Warning bits are masked out: a save that only raised warnings counts as done.
    return (escrit & ~static_cast<uint32_t>(DESA_MD_AVIS)) == 0;
}

std::string Cami(const char *capa, const char *cua)
{
    return std::string(capa) + cua;
}

// A null or empty name is refused silently, a long one with a message. The 8 characters of margin
// leave room for the endings added later, such as ".pol" or "P.rel", and the terminator.
bool CapaValida(const char *capa)
{
    if (!capa || !*capa) return false;
    if (strlen(capa) + 8 >= MIDA_CAMI)
    {
        MostraErrorMissatge(msg_general::Nom_o_ruta_massa_llarga);
        return false;
    }
    return true;
}

// The arc layer the polygons of `capa` were built on, without extension; empty after the message.
std::string CapaArcsDePoligons(const char *capa)
{
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, capa);
    return arcs;
}

// A list at `offset` of `n` items of `mida` bytes; false after message 20.
bool LlegeixLlista(FILE *f, uint32_t offset, uint32_t n, size_t mida, std::vector<uint8_t> *bytes,
                   const char *capa)
{
    // The vector is resized for each list, so one vector can serve many calls without a new
    // allocation each time. An empty list succeeds without moving the file position.
    bytes->resize(static_cast<size_t>(n) * mida);
    if (n == 0) return true;
    if (fseek(f, offset, SEEK_SET) != 0 || fread(bytes->data(), 1, bytes->size(), f) != bytes->size())
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, capa);
        return false;
    }
    return true;
}

uint32_t Xifres(uint32_t n)
{
    return DonaNXifres(n);
}
} // namespace

int CreaTaulaArcPoligonsCostats(const char *taula, const char *capa)
{
    // The table is written first and linked afterwards. When only the link fails the result is 1
    // but the table file stays on disk.
    if (!CapaValida(capa)) return 1;
    uint32_t n_poligons = 0, n_arcs = 0;
    FITXER pol = ObreFitxerCapa(Cami(capa, ".pol"), Cami(capa, "P.rel"), ".pol", true, &n_poligons);
    if (!pol) return 1;
    std::string arcs = CapaArcsDePoligons(capa);
    if (arcs.empty()) return 1;
    // The arc file is needed only for its checks and its count: the temporary handle closes it as
    // soon as the condition is evaluated.
    if (!ObreFitxerCapa(arcs + ".arc", arcs + "A.rel", ".arc", false, &n_arcs)) return 1;
    // Two polygon numbers per arc, the one for ID_POL_ESQ first: arc 3 has entries 6 and 7.
    BLOC<uint32_t> costats(LlegeixPoligonsDeCadaArc(pol.get(), n_arcs, Cami(capa, ".pol").c_str(), true));
    if (!costats) return 1;
    // The sides are in memory now, so the polygon file is closed before the table is written and
    // the metadata replaced.
    pol.reset();

    // Identifiers run from 0 to the count minus 1, so a field wide enough for the count holds them
    // all.
    const uint32_t w_arc = Xifres(n_arcs), w_pol = Xifres(n_poligons);
    const std::vector<CAMP_RELACIO> camps = {
        {"ID_ARC", 'N', w_arc, msg_general::T_Identificador_grafic_intern, ORDINAL, CAMP_DBF_OCULT, nullptr},
        {"ID_POL_ESQ", 'N', w_pol, msg_general::T_Poligon_esquerre, ORDINAL, CAMP_DBF_OCULT,
         SEPARADOR_CAMP_TAULA},
        {"ID_POL_DRET", 'N', w_pol, msg_general::T_Poligon_dret, ORDINAL, CAMP_DBF_OCULT,
         SEPARADOR_CAMP_TAULA},
    };
    std::string cami;
    const uint32_t *c = costats.get();
    if (!EscriuTaula(
            taula, capa, "LFRT.DBF", camps,
            [&](FILES_TAULA &t)
            {
                // One row per arc, in arc order. A side equal to SENSE_POLIGON comes out blank.
                for (uint32_t a = 0; a < n_arcs; a++)
                    if (!t.Escriu({a, c[2 * a], c[2 * a + 1]})) return false;
                return true;
            },
            &cami))
        return 1;
    // The link goes on the arc layer's table, although the caller named the polygon layer; the
    // polygon table is the one at the other end, reached once per side.
    ENLLAC e{arcs + "A.rel", arcs + ".arc",       msg_general::T_Arc, false,     n_arcs,
             "ARC_POL",      Cami(capa, "P.rel"), "POL_ESQ",          "POL_DRET"};
    return EnllacaTaula(e, cami, camps) ? 0 : 1;
}

int CreaTaulaVoresPoligons(const char *taula, const char *capa)
{
    if (!CapaValida(capa)) return 1;
    uint32_t n_poligons = 0, n_arcs = 0;
    const std::string fitxer_pol = Cami(capa, ".pol");
    FITXER pol = ObreFitxerCapa(fitxer_pol, Cami(capa, "P.rel"), ".pol", true, &n_poligons);
    if (!pol) return 1;
    std::string arcs = CapaArcsDePoligons(capa);
    if (arcs.empty()) return 1;
    if (!ObreFitxerCapa(arcs + ".arc", arcs + "A.rel", ".arc", false, &n_arcs)) return 1;
    BLOC<REGISTRE_POLIGON> poligons(
        LlegeixRegistresPoligons(pol.get(), n_poligons, n_arcs, fitxer_pol.c_str(), true));
    if (!poligons) return 1;

    // Every list read first: the ring numbers, not only the outer-ring counts of the records,
    // must fit the ring field.
    std::vector<uint8_t> entrades;
    // Byte positions in `entrades`: the list of polygon p runs from inici[p] up to, but not
    // including, inici[p + 1], and both are equal for a polygon without arcs.
    std::vector<size_t> inici(n_poligons + 1, 0);
    uint32_t max_anells = 0, max_anell = 0;
    {
        std::vector<uint8_t> llista;
        for (uint32_t p = 0; p < n_poligons; p++)
        {
            const REGISTRE_POLIGON &r = poligons.get()[p];
            if (r.n_anells_exteriors > max_anells) max_anells = r.n_anells_exteriors;
            if (!LlegeixLlista(pol.get(), r.offset_arcs, r.n_arcs, MIDA_ENTRADA_LLISTA_ARCS, &llista, capa))
                return 1;
            uint32_t anell = 0;
            for (uint32_t k = 0; k < r.n_arcs; k++)
            {
                // Taken before the ring number advances, so only numbers that some row will carry
                // are counted. With three arcs and the closing flag on the second and third, the
                // rings are 0, 0 and 1 and the largest is 1, though `anell` ends at 2.
                if (anell > max_anell) max_anell = anell;
                if (llista[k * MIDA_ENTRADA_LLISTA_ARCS] & ARC_TANCA_ANELL) anell++;
            }
            entrades.insert(entrades.end(), llista.begin(), llista.end());
            inici[p + 1] = entrades.size();
        }
    }
    // All lists are held in `entrades`, so the rows need nothing more from the file.
    pol.reset();

    // Whichever is wider wins: ring numbers run on through every ring of the list, and the records
    // count only the outer ones.
    const uint32_t w_anell = std::max(Xifres(max_anells), Xifres(max_anell));
    const std::vector<CAMP_RELACIO> camps = {
        {"ID_POL", 'N', Xifres(n_poligons), msg_general::T_Identificador_grafic_intern, ORDINAL,
         CAMP_DBF_OCULT, nullptr},
        {"IDARC_VORA", 'N', Xifres(n_arcs), msg_general::T_Arc_vora, ORDINAL, CAMP_DBF_OCULT,
         SEPARADOR_CAMP_LLISTA},
        {"EXTERIOR", 'L', 1, msg_general::T_Vora_exterior, CATEGORIC, CAMP_DBF_VISIBLE, nullptr},
        {"GIRAT", 'L', 1, msg_general::T_Girat, CATEGORIC, CAMP_DBF_VISIBLE, nullptr},
        {"ID_ANELL", 'N', w_anell, msg_general::T_Anell, CATEGORIC, CAMP_DBF_VISIBLE, nullptr},
    };
    std::string cami;
    if (!EscriuTaula(
            taula, capa, "VORA.DBF", camps,
            [&](FILES_TAULA &t)
            {
                for (uint32_t p = 0; p < n_poligons; p++)
                {
                    // Numbering restarts at 0 in each polygon and must advance exactly as in the
                    // first pass, on which the field width rests.
                    uint32_t anell = 0;
                    for (size_t k = inici[p]; k < inici[p + 1]; k += MIDA_ENTRADA_LLISTA_ARCS)
                    {
                        const uint8_t indicadors = entrades[k];
                        // An entry is a flag byte followed by the arc number in little-endian
                        // order, so the number starts at an odd offset and is taken out byte-wise
                        // and not through a pointer.
                        const uint32_t arc = kxle::TreuU32(&entrades[k + 1]);
                        if (!t.Escriu({p, arc, anell}, {(indicadors & ARC_ANELL_EXTERIOR) ? 'T' : 'F',
                                                        (indicadors & ARC_INVERTIT) ? 'T' : 'F'}))
                            return false;
                        // Advanced after the row is written, because the arc that closes a ring
                        // still belongs to it.
                        if (indicadors & ARC_TANCA_ANELL) anell++;
                    }
                }
                return true;
            },
            &cami))
        return 1;
    // Here the polygon layer's own table receives the link. A polygon has one row per boundary
    // arc, so the relation is found from its records, and a single alias suffices because only
    // field 1 points to arcs.
    ENLLAC e{
        Cami(capa, "P.rel"), fitxer_pol, msg_general::T_Poligon, true, n_poligons, "POL_ARC", arcs + "A.rel",
        "ARC_VORA",          nullptr};
    return EnllacaTaula(e, cami, camps) ? 0 : 1;
}

int CreaTaulaNodesArcs(const char *taula, const char *capa)
{
    if (!CapaValida(capa)) return 1;
    uint32_t n_nodes = 0, n_arcs = 0;
    // The node file's header flags are tested as the polygon file's are.
    if (!ObreFitxerCapa(Cami(capa, ".nod"), Cami(capa, "N.rel"), ".nod", true, &n_nodes)) return 1;
    const std::string fitxer_arc = Cami(capa, ".arc");
    FITXER arc = ObreFitxerCapa(fitxer_arc, Cami(capa, "A.rel"), ".arc", false, &n_arcs);
    if (!arc) return 1;
    // The arc records already name both end nodes, so the node file was opened just for its checks
    // and its count.
    BLOC<REGISTRE_ARC> registres(LlegeixRegistresArcs(arc.get(), n_arcs, fitxer_arc.c_str(), true));
    if (!registres) return 1;
    arc.reset();

    const std::vector<CAMP_RELACIO> camps = {
        {"ID_ARC", 'N', Xifres(n_arcs), msg_general::T_Identificador_grafic_intern, ORDINAL, CAMP_DBF_OCULT,
         nullptr},
        {"ID_NOD_INI", 'N', Xifres(n_nodes), msg_general::T_Node_inicial, ORDINAL, CAMP_DBF_OCULT,
         SEPARADOR_CAMP_TAULA},
        {"ID_NOD_FI", 'N', Xifres(n_nodes), msg_general::T_Node_final, ORDINAL, CAMP_DBF_OCULT,
         SEPARADOR_CAMP_TAULA},
    };
    std::string cami;
    const REGISTRE_ARC *r = registres.get();
    if (!EscriuTaula(
            taula, capa, "INFI.DBF", camps,
            [&](FILES_TAULA &t)
            {
                // One row per arc, with the start node before the end node, as the field list has
                // them.
                for (uint32_t a = 0; a < n_arcs; a++)
                    if (!t.Escriu({a, r[a].node_ini, r[a].node_fi})) return false;
                return true;
            },
            &cami))
        return 1;
    // The link goes on the arc table; the node table is reached through two aliases, one for each
    // end.
    ENLLAC e{Cami(capa, "A.rel"), fitxer_arc,          msg_general::T_Arc, false,    n_arcs,
             "ARC_NOD",           Cami(capa, "N.rel"), "NODE_INI",         "NODE_FI"};
    return EnllacaTaula(e, cami, camps) ? 0 : 1;
}

int CreaTaulaArcsConvergents(const char *taula, const char *capa)
{
    if (!CapaValida(capa)) return 1;
    uint32_t n_nodes = 0, n_arcs = 0;
    const std::string fitxer_nod = Cami(capa, ".nod");
    FITXER nod = ObreFitxerCapa(fitxer_nod, Cami(capa, "N.rel"), ".nod", true, &n_nodes);
    if (!nod) return 1;
    // Only the number of arcs is wanted here, to size the IDARC_CONV field.
    if (!ObreFitxerCapa(Cami(capa, ".arc"), Cami(capa, "A.rel"), ".arc", false, &n_arcs)) return 1;
    BLOC<REGISTRE_NODE> nodes(LlegeixRegistresNodes(nod.get(), n_nodes, fitxer_nod.c_str(), true));
    if (!nodes) return 1;

    const std::vector<CAMP_RELACIO> camps = {
        {"ID_NOD", 'N', Xifres(n_nodes), msg_general::T_Identificador_grafic_intern, ORDINAL, CAMP_DBF_OCULT,
         nullptr},
        {"IDARC_CONV", 'N', Xifres(n_arcs), msg_general::T_Arc_convergent, ORDINAL, CAMP_DBF_OCULT,
         SEPARADOR_CAMP_LLISTA},
    };
    std::string cami;
    if (!EscriuTaula(
            taula, capa, "CONV.DBF", camps,
            [&](FILES_TAULA &t)
            {
                std::vector<uint8_t> llista;
                for (uint32_t n = 0; n < n_nodes; n++)
                {
                    const REGISTRE_NODE &r = nodes.get()[n];
                    // The lists are read while the rows are written, so `nod` has to stay open
                    // until EscriuTaula returns. A failed read shows its own message, and
                    // EscriuTaula then discards the table without adding another.
                    if (!LlegeixLlista(nod.get(), r.offset_arcs, r.n_arcs, 4, &llista, capa)) return false;
                    // These entries are plain 4-byte arc numbers without a flag byte. A node with
                    // three arcs gives three rows, and one with none gives no row.
                    for (uint32_t k = 0; k < r.n_arcs; k++)
                        if (!t.Escriu({n, kxle::TreuU32(&llista[4 * k])})) return false;
                }
                return true;
            },
            &cami))
        return 1;
    nod.reset();
    // As a node can have several rows, the relation depends on how many records each node has in
    // its own table.
    ENLLAC e{Cami(capa, "N.rel"), fitxer_nod,          msg_general::T_Node, true,   n_nodes,
             "NOD_ARC",           Cami(capa, "A.rel"), "ARC_CONV",          nullptr};
    return EnllacaTaula(e, cami, camps) ? 0 : 1;
}
