// Field-level accessors of the table handle: each switches on the kind and reads the matching
// descriptor, CAMP_BD_XP of a DBF table or CAMP_ODBC of an ODBC result description.
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "general/strings.h"
#include "odbc/band_set_operations.h"
#include "odbc/odbc_catalog.h"
#include "odbc/table_handle.h"
#include "odbc/table_handle_internal.h"

#include <cstdio>
#include <cstring>

namespace
{
// The cast is unchecked, so the caller must already know that the handle holds a DBF table. The
// pointer leads into the table's own array: writing through it changes the table, and the
// accessors below that return member addresses rely on this.
CAMP_BD_XP *CampDBF(const TAULA_BD *taula, uint32_t camp)
{
    auto *bd = static_cast<BASE_DADES_XP *>(taula->taula);
    return bd->Camp && camp < bd->ncamps ? &bd->Camp[camp] : nullptr;
}

const BASE_DADES_XP *BDXP(const TAULA_BD *taula)
{
    return static_cast<const BASE_DADES_XP *>(taula->taula);
}

// A query without a result description and a field index past the end both give null, so a caller
// can't tell one from the other. As with CampDBF, the result points into the live array and isn't
// a copy.
CAMP_ODBC *CampODBC(const TAULA_BD *taula, uint32_t consulta, uint32_t camp)
{
    TAULA_ODBC *t = TaulaConsultaBD(taula, consulta);
    return t && t->Camp && camp < t->ncamps ? &t->Camp[camp] : nullptr;
}

// Accessors that take no query number answer for query 0 of an ODBC source. The result may be null
// and is handed on as it is.
const TAULA_ODBC *PrimerResultat(const TAULA_BD *taula)
{
    return TaulaConsultaBD(taula, 0);
}

// The descriptor of field `camp` of a DBF table or of query `consulta` of an ODBC source, with
// the kind in *tipus; null for a bad index or a kind without fields.
void *Descriptor(const TAULA_BD *taula, uint32_t consulta, uint32_t camp, uint8_t *tipus)
{
    *tipus = TipusTaulaBD(taula);
    // Callers can't read the kind from a null result: a bad index and a band set both give null.
    // They have to look at *tipus, which is set before any lookup, and treat TAULA_BD_BANDES
    // separately through VistaBanda.
    if (*tipus == TAULA_BD_DBF) return CampDBF(taula, camp);
    if (*tipus == TAULA_BD_ODBC) return CampODBC(taula, consulta, camp);
    return nullptr;
}

const CONJUNT_BANDES *Bandes(const TAULA_BD *taula)
{
    return static_cast<const CONJUNT_BANDES *>(taula->taula);
}

// A buffer of the units' size that nothing keeps: the units of a kind without fields.
char *UnitatsBuides()
{
    // The buffer is static because its address is returned to the caller. It is shared by all
    // calls, so it must not be used to keep anything.
    static char buides[MIDA_UNITATS_CAMP_ODBC];
    // Callers get a writable pointer, so one of them may have left text here. Clearing on each
    // call keeps that text from showing up as the units of another field.
    memset(buides, 0, sizeof buides);
    return buides;
}

// Band sets are reached only through the operations that DonaOperacionsConjuntBandes returns; this
// unit never looks inside a BANDA_RASTER itself.
BANDA_RASTER *Banda(const TAULA_BD *taula, uint32_t camp)
{
    return DonaOperacionsConjuntBandes().Banda(Bandes(taula), camp);
}

// The view of band `camp` as a field; false for a bad index.
bool VistaBanda(const TAULA_BD *taula, uint32_t camp, VISTA_CAMP_BANDA *vista)
{
    // The view is left unfilled when the band isn't found, and the callers declare it without
    // initial values. Its members may therefore be read only after this function has returned
    // true.
    BANDA_RASTER *b = Banda(taula, camp);
    return b && DonaOperacionsConjuntBandes().VistaCamp(b, vista);
}

// This is a macro and not a function so that __LINE__ expands where it is used; the number
// reported then identifies the accessor that met the kind it can't serve.
#define NO_SERVIT() InformaTipusTaulaBDNoServit(__LINE__)
} // namespace

// What the pointer leads to depends on the kind: CAMP_BD_XP for DBF, CAMP_ODBC for ODBC,
// BANDA_RASTER for bands. The caller has to check the kind before casting it.
void *DonaPunterCampBD(const TAULA_BD *taula, uint32_t camp)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return CampDBF(taula, camp);
    case TAULA_BD_ODBC:
        return CampODBC(taula, 0, camp);
    case TAULA_BD_BANDES:
        return Banda(taula, camp);
    default:
        NO_SERVIT();
        return nullptr;
    }
}

// `oem` has an effect only for DBF tables; the other two kinds are asked for the name without it.
// A kind that isn't served gives an empty text and not null, so the result can still be read as a
// string.
const char *DonaNomCampBD(const TAULA_BD *taula, uint32_t camp, bool oem)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return DonaNomCampBDXP(BDXP(taula), MAX_TIPUS_NUMERADOR_CAMP_DBF, camp, oem);
    case TAULA_BD_ODBC:
        return DonaNomCampODBC(PrimerResultat(taula), camp);
    case TAULA_BD_BANDES:
        return DonaOperacionsConjuntBandes().NomCamp(Bandes(taula), camp);
    default:
        NO_SERVIT();
        return "";
    }
}

// `link` and `oem` reach only the DBF branch. For bands, the last argument of DescripcioCamp is
// what separates this function (false) from DonaDescripcioEstrictaCampBD (true).
const char *DonaDescripcioCampBD(const TAULA_BD *taula, uint32_t link, uint32_t camp, bool oem, int idioma)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return DonaDescripcioCampBDXP(BDXP(taula), link, camp, oem, idioma);
    case TAULA_BD_ODBC:
        return DonaDescripcioCampODBC(PrimerResultat(taula), camp, idioma);
    case TAULA_BD_BANDES:
        return DonaOperacionsConjuntBandes().DescripcioCamp(Bandes(taula), camp,
                                                            static_cast<uint32_t>(idioma), false);
    default:
        NO_SERVIT();
        return "";
    }
}

// Each branch calls the strict counterpart of the one in DonaDescripcioCampBD. Unlike there, a
// kind that isn't served gives an empty text without being reported.
const char *DonaDescripcioEstrictaCampBD(const TAULA_BD *taula, uint32_t link, uint32_t camp, bool oem,
                                         int idioma)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return DonaDescripcioIdiomaCampBDXP(BDXP(taula), link, camp, oem, idioma);
    case TAULA_BD_ODBC:
        return DonaDescripcioCampODBCSenseNom(PrimerResultat(taula), camp, idioma);
    case TAULA_BD_BANDES:
        return DonaOperacionsConjuntBandes().DescripcioCamp(Bandes(taula), camp,
                                                            static_cast<uint32_t>(idioma), true);
    default:
        return "";
    }
}

// The result lies in a static buffer that the next call overwrites, so a caller that needs two
// descriptions at once must copy the first.
const char *DonaDescripcioIUnitatsCampBD(const TAULA_BD *taula, uint32_t link, uint32_t camp, bool oem,
                                         int idioma)
{
    // The 4 extra bytes are the space, the two parentheses and the final zero that " (%s)" adds to
    // the description and the units.
    static char text[MIDA_DESCRIPCIO_CAMP_DBF + MIDA_UNITATS_CAMP_DBF + 4];
    CopiaCadenaLimitada(text, DonaDescripcioCampBD(taula, link, camp, oem, idioma), sizeof text);
    // Units are added only when `link` is MAX_TIPUS_NUMERADOR_CAMP_DBF and the field asks for them
    // to be shown. Both units accessors take just the field index, so they couldn't answer for any
    // other `link`.
    if (link != MAX_TIPUS_NUMERADOR_CAMP_DBF || !DonaMostrarUnitatsCampBD(taula, camp)) return text;
    const char *unitats = DonaUnitatsCampBD(taula, camp);
    // Empty units or a lone "?" leave the description as it is. For example, "Depth" with units
    // "m" becomes "Depth (m)", but with "?" it stays "Depth".
    if (unitats[0] && strcmp(unitats, "?") != 0)
    {
        size_t n = strlen(text);
        // Writing starts on the description's final zero and is limited to the room left, so a
        // long text is cut and still ends in a zero.
        snprintf(text + n, sizeof text - n, " (%s)", unitats);
    }
    return text;
}

char DonaTipusCampBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return DonaTipusCampBDXP(BDXP(taula), MAX_TIPUS_NUMERADOR_CAMP_DBF, camp);
    case TAULA_BD_ODBC:
    {
        const CAMP_ODBC *c = CampODBC(taula, consulta, camp);
        // A field that isn't found is given as 'C', the same answer as for a kind that isn't
        // served, so 'C' doesn't prove that the field exists.
        return c ? DonaTipusDBFDeCampODBC(c) : 'C';
    }
    case TAULA_BD_BANDES:
        return DonaOperacionsConjuntBandes().TipusCamp(Bandes(taula), camp);
    default:
        NO_SERVIT();
        return 'C';
    }
}

uint32_t DonaAmpladaCampBD(const TAULA_BD *taula, uint32_t camp)
{
    // A band holds no stored width: asking for one is a caller's fault (the width a band shows
    // as a field is DonaAmpladaCampConsultaBD's).
    if (TipusTaulaBD(taula) == TAULA_BD_BANDES)
    {
        NO_SERVIT();
        return 0;
    }
    return DonaAmpladaCampConsultaBD(taula, 0, camp);
}

// `consulta` selects the result description for ODBC only; DBF tables and bands ignore it. Bands
// are served here, whereas DonaAmpladaCampBD reports them.
uint32_t DonaAmpladaCampConsultaBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return DonaAmpladaCampBDXP(BDXP(taula), MAX_TIPUS_NUMERADOR_CAMP_DBF, camp);
    case TAULA_BD_ODBC:
        return DonaAmpladaCampODBC(CampODBC(taula, consulta, camp));
    case TAULA_BD_BANDES:
        return DonaOperacionsConjuntBandes().AmpladaCamp(Bandes(taula), camp);
    default:
        NO_SERVIT();
        return 0;
    }
}

// Gives the largest width among the fields and, by calling itself, among the fields of the tables
// linked to them. With fields of 10 and 25, where the second has `visible` 3 and a linked table
// whose widest field is 40, the result is 40. A table without fields gives 0. The chain of linked
// tables has to end for the recursion to end.
uint32_t DonaAmpladaMaximaCampsBD(const TAULA_BD *taula)
{
    uint32_t maxim = 0, n = DonaNCampsBD(taula);
    for (uint32_t i = 0; i < n; i++)
    {
        // DonaAmpladaCampBD wouldn't do here: it reports a band set as not served and answers 0.
        uint32_t a = DonaAmpladaCampConsultaBD(taula, 0, i);
        if (a > maxim) maxim = a;
        // Linked tables count only for fields whose `visible` is exactly 3; any other value leaves
        // just the field's own width.
        if (DonaVisibleCampBD(taula, i) != 3) continue;
        uint32_t nt = DonaNTaulesAssociadesCampBD(taula, i);
        for (uint32_t j = 0; j < nt; j++)
        {
            // DonaNTaulesAssociadesCampBD gives a count above 0 only when the list exists, so for
            // j below nt this handle isn't null.
            uint32_t b = DonaAmpladaMaximaCampsBD(DonaTaulaAssociadaCampBD(taula, i, j));
            if (b > maxim) maxim = b;
        }
    }
    return maxim;
}

uint8_t DonaDecimalsCampBD(const TAULA_BD *taula, uint32_t camp)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return DonaNDecimalsCampBDXP(BDXP(taula), MAX_TIPUS_NUMERADOR_CAMP_DBF, camp);
    case TAULA_BD_ODBC:
    {
        const CAMP_ODBC *c = CampODBC(taula, 0, camp);
        // Only the low byte of Escala fits the return type: 2 stays 2, while 256 would give 0.
        return c ? static_cast<uint8_t>(c->Escala & 0xFF) : 0;
    }
    case TAULA_BD_BANDES:
        // Bands are a served kind here, so they answer 0 without a report.
        return 0;
    default:
        NO_SERVIT();
        return 0;
    }
}

// The result is a code and not a plain yes or no: DonaAmpladaMaximaCampsBD looks for the value 3.
// A bad index gives 0, just like a field that stores 0.
uint8_t DonaVisibleCampBD(const TAULA_BD *taula, uint32_t camp)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    if (tipus == TAULA_BD_DBF) return c ? static_cast<CAMP_BD_XP *>(c)->visible : 0;
    if (tipus == TAULA_BD_ODBC) return c ? static_cast<CAMP_ODBC *>(c)->visible : 0;
    if (tipus == TAULA_BD_BANDES)
    {
        VISTA_CAMP_BANDA b;
        return VistaBanda(taula, camp, &b) ? *b.visible : 0;
    }
    NO_SERVIT();
    return 0;
}

// The stored count is trusted only when the list pointer isn't null. Loops up to this count can
// then index the list through DonaTaulaAssociadaCampBD.
uint32_t DonaNTaulesAssociadesCampBD(const TAULA_BD *taula, uint32_t camp)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    if (tipus == TAULA_BD_DBF)
        return c && static_cast<CAMP_BD_XP *>(c)->TaulaAssociada
                   ? static_cast<CAMP_BD_XP *>(c)->NTaulesAssociades
                   : 0;
    if (tipus == TAULA_BD_ODBC)
        return c && static_cast<CAMP_ODBC *>(c)->TaulaAssociada
                   ? static_cast<CAMP_ODBC *>(c)->NTaulesAssociades
                   : 0;
    if (tipus == TAULA_BD_BANDES)
    {
        VISTA_CAMP_BANDA b;
        return VistaBanda(taula, camp, &b) && *b.JoinTaules ? *b.NJoinTaules : 0;
    }
    NO_SERVIT();
    return 0;
}

// The handle returned is an element of the field's own list, so the caller must not free it. Null
// stands for a bad field, a field without a list or an `i` at or past the count.
TAULA_BD *DonaTaulaAssociadaCampBD(const TAULA_BD *taula, uint32_t camp, uint32_t i)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    TAULA_BD *llista = nullptr;
    uint32_t n = 0;
    // A DBF or ODBC field that isn't found leaves the list null and ends in a null result. The
    // last branch excludes both kinds so that a bad index isn't reported as a kind that isn't
    // served.
    if (tipus == TAULA_BD_DBF && c)
    {
        llista = static_cast<CAMP_BD_XP *>(c)->TaulaAssociada;
        n = static_cast<CAMP_BD_XP *>(c)->NTaulesAssociades;
    }
    else if (tipus == TAULA_BD_ODBC && c)
    {
        llista = static_cast<CAMP_ODBC *>(c)->TaulaAssociada;
        n = static_cast<CAMP_ODBC *>(c)->NTaulesAssociades;
    }
    else if (tipus == TAULA_BD_BANDES)
    {
        VISTA_CAMP_BANDA b;
        if (VistaBanda(taula, camp, &b))
        {
            llista = *b.JoinTaules;
            n = *b.NJoinTaules;
        }
    }
    else if (tipus != TAULA_BD_DBF && tipus != TAULA_BD_ODBC)
        NO_SERVIT();
    return llista && i < n ? &llista[i] : nullptr;
}

uint8_t DonaTractamentVariableCampBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp)
{
    uint8_t tipus;
    void *c = Descriptor(taula, consulta, camp, &tipus);
    if (tipus == TAULA_BD_DBF) return c ? static_cast<CAMP_BD_XP *>(c)->TractamentVariable : 0;
    if (tipus == TAULA_BD_ODBC) return c ? static_cast<CAMP_ODBC *>(c)->TractamentVariable : 0;
    if (tipus == TAULA_BD_BANDES)
    {
        VISTA_CAMP_BANDA b;
        return VistaBanda(taula, camp, &b) ? *b.TractamentVariable : 0;
    }
    NO_SERVIT();
    return 0;
}

// A stored treatment other than 0 wins; 0 means that none was set, and the default for the field's
// type is used. The same `consulta` goes to both lookups so that treatment and type belong to the
// same field.
uint8_t DonaTractamentVariableEfectiuCampBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp)
{
    uint8_t t = DonaTractamentVariableCampBD(taula, consulta, camp);
    return t != 0 ? t : DonaTractamentVariableDefecte(DonaTipusCampBD(taula, consulta, camp));
}

// For a field that is found, this is the text inside the descriptor, and writing to it changes the
// field. Otherwise it is the cleared shared buffer and not null, which lets
// DonaDescripcioIUnitatsCampBD read the first character without a check.
char *DonaUnitatsCampBD(const TAULA_BD *taula, uint32_t camp)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    if (tipus == TAULA_BD_DBF && c) return static_cast<CAMP_BD_XP *>(c)->unitats;
    if (tipus == TAULA_BD_ODBC && c) return static_cast<CAMP_ODBC *>(c)->unitats;
    VISTA_CAMP_BANDA b;
    if (tipus == TAULA_BD_BANDES && VistaBanda(taula, camp, &b)) return b.unitats;
    return UnitatsBuides();
}

// A bad index or a kind without fields gives 0 without a report, which makes
// DonaDescripcioIUnitatsCampBD leave the units out.
uint8_t DonaMostrarUnitatsCampBD(const TAULA_BD *taula, uint32_t camp)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    if (tipus == TAULA_BD_DBF && c) return static_cast<CAMP_BD_XP *>(c)->MostrarUnitats;
    if (tipus == TAULA_BD_ODBC && c) return static_cast<CAMP_ODBC *>(c)->MostrarUnitats;
    VISTA_CAMP_BANDA b;
    if (tipus == TAULA_BD_BANDES && VistaBanda(taula, camp, &b)) return *b.MostrarUnitats;
    return 0;
}

// The pointer leads to the separators held by the field itself, so changes made through it last
// and the caller must not free it. Null means that no field was found.
CADENA_MULTIIDIOMA *DonaSeparadorsCampBD(const TAULA_BD *taula, uint32_t camp)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    if (tipus == TAULA_BD_DBF && c) return &static_cast<CAMP_BD_XP *>(c)->separador;
    if (tipus == TAULA_BD_ODBC && c) return &static_cast<CAMP_ODBC *>(c)->separador;
    VISTA_CAMP_BANDA b;
    if (tipus == TAULA_BD_BANDES && VistaBanda(taula, camp, &b)) return b.Separa;
    return nullptr;
}

const char *DonaSeparadorCampBD(const TAULA_BD *taula, uint32_t camp, int idioma)
{
    const CADENA_MULTIIDIOMA *s = DonaSeparadorsCampBD(taula, camp);
    // `idioma` is signed, so both ends are checked before it indexes the texts; valid values go
    // from 0 to N_IDIOMES_CADENA_MULTIIDIOMA - 1.
    if (!s || idioma < 0 || idioma >= N_IDIOMES_CADENA_MULTIIDIOMA) return nullptr;
    return s->text[idioma];
}

// For DBF and ODBC this is the address of a member of the descriptor; it is valid only while the
// table's field array stays in place.
ARBRE_QUALITAT *DonaParametresQualitatCampBD(const TAULA_BD *taula, uint32_t camp)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    if (tipus == TAULA_BD_DBF) return c ? &static_cast<CAMP_BD_XP *>(c)->ParametresQualitat : nullptr;
    if (tipus == TAULA_BD_ODBC) return c ? &static_cast<CAMP_ODBC *>(c)->ParametresQualitat : nullptr;
    if (tipus == TAULA_BD_BANDES)
    {
        VISTA_CAMP_BANDA b;
        return VistaBanda(taula, camp, &b) ? b.Qualitat : nullptr;
    }
    NO_SERVIT();
    return nullptr;
}

// Bands get null here, as a bad index does, and nothing is reported. The caller must test the
// pointer before reading or writing the level through it.
uint8_t *DonaPunterNivellJerarquicCampBD(const TAULA_BD *taula, uint32_t camp)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    if (tipus == TAULA_BD_DBF && c) return &static_cast<CAMP_BD_XP *>(c)->NivellJerarquic;
    if (tipus == TAULA_BD_ODBC && c) return &static_cast<CAMP_ODBC *>(c)->NivellJerarquic;
    return nullptr;
}

// Bands aren't served by this function or by the two that follow: they are reported and answer 0.
uint32_t DonaEsHipervincleCampBD(const TAULA_BD *taula, uint32_t camp)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return EsLinkCampBDXP(BDXP(taula), MAX_TIPUS_NUMERADOR_CAMP_DBF, camp);
    case TAULA_BD_ODBC:
        return DonaCampEnllacODBC(PrimerResultat(taula), camp);
    default:
        NO_SERVIT();
        return 0;
    }
}

uint32_t DonaEsContingutIncrustatCampBD(const TAULA_BD *taula, uint32_t camp)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return EsEmbedCampBDXP(BDXP(taula), MAX_TIPUS_NUMERADOR_CAMP_DBF, camp);
    case TAULA_BD_ODBC:
        return DonaCampIncrustatODBC(PrimerResultat(taula), camp);
    default:
        NO_SERVIT();
        return 0;
    }
}

uint32_t DonaEsExpressioCampBD(const TAULA_BD *taula, uint32_t camp)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return EsExpressioCampBDXP(BDXP(taula), MAX_TIPUS_NUMERADOR_CAMP_DBF, camp);
    case TAULA_BD_ODBC:
        return DonaCampExpressioODBC(PrimerResultat(taula), camp);
    default:
        NO_SERVIT();
        return 0;
    }
}

// -1 stands for a bad index or a kind that isn't served; otherwise the stored value is returned
// unchanged.
int32_t DonaCampDescHipervincleCampBD(const TAULA_BD *taula, uint32_t camp)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    if (tipus == TAULA_BD_DBF) return c ? static_cast<CAMP_BD_XP *>(c)->CampDescripcioLink : -1;
    if (tipus == TAULA_BD_ODBC) return c ? static_cast<CAMP_ODBC *>(c)->CampDescripcioLink : -1;
    NO_SERVIT();
    return -1;
}

int AssignaCampDescHipervincleCampBD(TAULA_BD *taula, uint32_t camp, int32_t index)
{
    uint8_t tipus;
    void *c = Descriptor(taula, 0, camp, &tipus);
    // Descriptor finds fields only for DBF and ODBC, so past this check the plain else below can
    // only mean ODBC. Bands and bad indexes return 0 with nothing written.
    if (!c) return 0;
    if (tipus == TAULA_BD_DBF)
        static_cast<CAMP_BD_XP *>(c)->CampDescripcioLink = index;
    else
        static_cast<CAMP_ODBC *>(c)->CampDescripcioLink = index;
    return 1;
}

const char *DonaTipusOriginalCampBD(const TAULA_BD *taula, uint32_t camp)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        // A DBF table is a served kind with no original type name to give, so the empty text comes
        // without a report.
        return "";
    case TAULA_BD_ODBC:
    {
        const CAMP_ODBC *c = CampODBC(taula, 0, camp);
        // A null name becomes an empty text, which DonaLongitudMaximaTipusOriginalBD needs because
        // it passes the result straight to strlen.
        return c && c->TipusOriginal ? c->TipusOriginal : "";
    }
    default:
        NO_SERVIT();
        return "";
    }
}

// `inici` is the least value returned: with 8, names of 4 and 11 characters give 11, and names of
// 4 and 6 give 8. Lengths don't include the final zero, so a buffer needs one more.
size_t DonaLongitudMaximaTipusOriginalBD(const TAULA_BD *taula, size_t inici)
{
    size_t maxim = inici;
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t i = 0; i < n; i++)
    {
        size_t l = strlen(DonaTipusOriginalCampBD(taula, i));
        if (l > maxim) maxim = l;
    }
    return maxim;
}

const char *DonaNomTaulaOrigenCampBD(const TAULA_BD *taula, uint32_t camp)
{
    uint8_t tipus = TipusTaulaBD(taula);
    // The kind is tested first because TipusTaulaBD gives TAULA_BD_BUIDA for a null handle, whose
    // `opcions` can't be read. With the option set, only DBF fields name their own origin; without
    // it, the source of the whole table answers for every field.
    if (tipus != TAULA_BD_BUIDA && (taula->opcions & OPCIO_TAULA_BD_CAMPS_AMB_ORIGEN))
    {
        if (tipus != TAULA_BD_DBF) return "";
        const CAMP_BD_XP *c = CampDBF(taula, camp);
        return c ? c->TaulaOrigen : "";
    }
    return DonaNomFontDadesBD(taula);
}

// `objecte` has to match `tipus`: for ODBC it is the TAULA_ODBC of one result and not the BD_ODBC
// that a handle holds. Any other kind is read as a DBF table.
int32_t DonaIndexCampPerNomBD(const void *objecte, const char *nom, uint8_t tipus)
{
    if (!objecte || !nom) return -1;
    if (tipus == TAULA_BD_ODBC) return DonaIndexCampODBC(static_cast<const TAULA_ODBC *>(objecte), nom);
    uint32_t i =
        DonaIndexCampBDXP(static_cast<const BASE_DADES_XP *>(objecte), MAX_TIPUS_NUMERADOR_CAMP_DBF, nom);
    // The DBF search signals "not found" with MAX_TIPUS_NUMERADOR_CAMP_DBF; turning it into -1
    // gives both kinds the same answer.
    return i == MAX_TIPUS_NUMERADOR_CAMP_DBF ? -1 : static_cast<int32_t>(i);
}

// The result is 1 in every case, even when a null object or an index out of range leaves nothing
// changed, so it can't be used to learn whether the type was set. For ODBC, `objecte` is a
// TAULA_ODBC.
int AssignaTipusGeoTopoCamp(void *objecte, int32_t camp, uint8_t tipus_geotopo, uint8_t tipus)
{
    if (!objecte || camp < 0) return 1;
    if (tipus == TAULA_BD_ODBC)
    {
        auto *t = static_cast<TAULA_ODBC *>(objecte);
        if (t->Camp && static_cast<uint32_t>(camp) < t->ncamps)
            t->Camp[camp].TipusCampGeoTopo = tipus_geotopo;
        return 1;
    }
    auto *bd = static_cast<BASE_DADES_XP *>(objecte);
    if (bd->Camp && static_cast<uint32_t>(camp) < bd->ncamps) bd->Camp[camp].TipusCampGeoTopo = tipus_geotopo;
    return 1;
}
