/*
 * Tells what kind of document a ".rel" is by reading its INI keys and checking which data files
 * lie beside it. LlegeixNivellJerarquicREL reads the hierarchy level and name; DonaTipusREL
 * combines them with the series, table and own-".rel" tests, and DonaPareDeREL builds on its
 * result. The tests in DonaTipusREL depend on their order, as a file can meet several. Files are
 * read afresh at each call, and a wrong level or name can bring up a message even when only the
 * kind is asked.
 */
#include "rel/rel_kinds.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/rel_names.h"
#include "relformat/rel_versions.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstring>
#include <string>

// The NOM_NIVELL_ constants are used as indexes into this table, so rows and constants must move
// together. Row 0 is also the name assumed when a file gives none.
const NOM_NIVELL_JERARQUIC NOMS_NIVELL_JERARQUIC[N_NOMS_NIVELL_JERARQUIC] = {
    {msg_general::T_CapaFull, "##CapaFull##", NIVELL_JERARQUIC_CAPA},
    {msg_general::T_Tall, "##Tall##", NIVELL_JERARQUIC_CAPA},
    {msg_general::T_CapaFullPntDeTaula, "##CapaFullPntDeTaula##", NIVELL_JERARQUIC_CAPA},
    {msg_general::T_CapaFullDeGeoDatabase, "##CapaFullDeGeoDatabase##", NIVELL_JERARQUIC_CAPA},
    {msg_general::T_Multiserie, "##Multiserie##", NIVELL_JERARQUIC_SERIE},
    {msg_general::T_Serie, "##Serie##", NIVELL_JERARQUIC_SERIE},
    {msg_general::T_Full, "##Full##", NIVELL_JERARQUIC_SERIE},
};

namespace
{
const char SECCIO_METADADES[] = "METADADES";
const char SECCIO_TAULA[] = "TAULA_PRINCIPAL";
// ISO scope codes of the two hierarchy levels.
const int CODI_AMBIT_CAPA = 5;
const int CODI_AMBIT_SERIE = 6;

bool Existeix(const std::string &cami)
{
    return ComprovaAccesFitxer(cami.c_str(), 0) == 0;
}

std::string Llegeix(const char *seccio, const char *clau, const char *defecte, const char *fitxer)
{
    char text[MIDA_CAMI];
    LlegeixCadenaINI(seccio, clau, defecte, text, sizeof text, fitxer);
    return text;
}

bool EnBlanc(const std::string &text)
{
    return EsCadenaEnBlanc(text.c_str());
}

std::string NomNivell(const char *rel)
{
    return Llegeix(SECCIO_METADADES, "hierarchyLevelName", NOMS_NIVELL_JERARQUIC[0].nom, rel);
}

// The level row of an ISO scope code; 0 for any code other than the series one.
uint8_t NivellDeCodi(int codi)
{
    return codi == CODI_AMBIT_SERIE ? NIVELL_JERARQUIC_SERIE : NIVELL_JERARQUIC_CAPA;
}

bool LlegeixCodiNivell(const char *rel, int *codi)
{
    std::string text = Llegeix(SECCIO_METADADES, "hierarchyLevel", "005", rel);
    // %d reads decimal despite the leading zeros: "005" gives 5 and "006" gives 6. False means no
    // number was found, and then `codi` is untouched.
    return sscanf(text.c_str(), "%d", codi) == 1;
}

uint16_t MissatgeNivell(uint8_t nivell)
{
    return nivell == NIVELL_JERARQUIC_SERIE ? msg_general::T_Serie : msg_general::T_Capa;
}
} // namespace

int LlegeixNivellJerarquicREL(const char *rel, uint8_t *nivell, uint8_t *nom)
{
    if (!rel || !nivell || !nom) return 1;
    int codi = CODI_AMBIT_CAPA;
    if (!LlegeixCodiNivell(rel, &codi))
    {
        MostraErrorMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, "hierarchyLevel",
                            SECCIO_METADADES, rel);
        codi = CODI_AMBIT_CAPA;
    }
    *nivell = NivellDeCodi(codi);
    std::string text = NomNivell(rel);
    for (uint8_t i = 0; i < N_NOMS_NIVELL_JERARQUIC; i++)
    {
        if (text != NOMS_NIVELL_JERARQUIC[i].nom) continue;
        *nom = i;
        // The name must belong to the level read: code 6 with "##Tall##" finds row 1, a layer
        // name, and returns 1. `nom` is set all the same in that case, but not when no row
        // matches, so callers use it only after a 0.
        if (NOMS_NIVELL_JERARQUIC[i].nivell == *nivell) return 0;
        MostraErrorFormat("%s %s",
                          FormataMissatge(msg_general::Nom_nivell_jerarquic_s_no_permes_nivell_s,
                                          DonaTextMissatge(NOMS_NIVELL_JERARQUIC[i].missatge),
                                          DonaTextMissatge(MissatgeNivell(*nivell)))
                              .c_str(),
                          DonaTextMissatge(msg_general::No_es_pot_continuar).c_str());
        return 1;
    }
    MostraErrorFormat("%s %s",
                      FormataMissatge(msg_general::Nom_nivell_jerarquic_s_no_reconegut, text).c_str(),
                      DonaTextMissatge(msg_general::No_es_pot_continuar).c_str());
    return 1;
}

int EsCapaMultiserie(const char *rel)
{
    return rel && NomNivell(rel) == NOMS_NIVELL_JERARQUIC[NOM_NIVELL_MULTISERIE].nom ? 1 : 0;
}

int EsDocumentSerie(const char *cami)
{
    if (!cami || !Existeix(cami)) return 0;
    // The series title alone is enough, whatever the level. Without it the code decides, and an
    // unreadable code counts as no series, with no message.
    if (ExisteixClauINI("DOCUMENT", "TitolSerie", cami)) return 1;
    int codi;
    return LlegeixCodiNivell(cami, &codi) && NivellDeCodi(codi) == NIVELL_JERARQUIC_SERIE ? 1 : 0;
}

int TeFitxerRELPropi(const char *rel)
{
    if (!rel || !Existeix(rel)) return 0;
    return EnBlanc(Llegeix(SECCIO_METADADES, "FitxerRELPropi", "", rel)) ? 0 : 1;
}

int TeTaulaAssociadaREL(const char *rel)
{
    if (!rel || !Existeix(rel) || !ExisteixSeccioINI(SECCIO_TAULA, rel)) return 0;
    // A blank table name stands for the DBF with the same root: "rius.rel" then needs "rius.dbf"
    // beside it. A name that is given is not checked for existence.
    if (EnBlanc(Llegeix(SECCIO_TAULA, "NomFitxer", "", rel)) &&
        !Existeix(std::string(DonaCamiSenseExtensio(rel)) + ".dbf"))
        return 0;
    return EnBlanc(Llegeix(SECCIO_TAULA, "AssociatRel", "", rel)) ? 0 : 1;
}

int EsRELNomesDeTaula(const char *rel)
{
    if (!TeTaulaAssociadaREL(rel)) return 0;
    if (!EnBlanc(Llegeix(SECCIO_TAULA, "IdGrafic", "", rel))) return 0;
    uint8_t nivell, nom;
    if (LlegeixNivellJerarquicREL(rel, &nivell, &nom) == 0 && nivell == NIVELL_JERARQUIC_CAPA &&
        (nom == NOM_NIVELL_CAPA_FULL_PNT_DE_TAULA || nom == NOM_NIVELL_CAPA_FULL_DE_GEODATABASE))
        return 0;
    std::string arrel = DonaCamiSenseExtensio(rel);
    const char *extensio = DonaExtensioDeFitxerRel(rel, false);
    if (arrel.empty() || !extensio) return 1;
    // The last letter of the root is dropped before the extension is added: if the extension found
    // is ".arc", "riusA.rel" leads to "rius.arc". When that file exists the ".rel" is not just a
    // table's and the answer is 0.
    arrel.pop_back();
    return Existeix(arrel + extensio) ? 0 : 1;
}

int EsCapaPuntsDeTaula(const char *rel)
{
    if (!rel || NomNivell(rel) != NOMS_NIVELL_JERARQUIC[NOM_NIVELL_CAPA_FULL_PNT_DE_TAULA].nom) return 0;
    return ExisteixClauINI("GEOMETRIA_I_TOPOLOGIA", "NomCampCoordX", rel) &&
                   ExisteixClauINI("GEOMETRIA_I_TOPOLOGIA", "NomCampCoordY", rel)
               ? 1
               : 0;
}

int EsCapaGeoDatabaseSDE(const char *rel)
{
    if (!rel || NomNivell(rel) != NOMS_NIVELL_JERARQUIC[NOM_NIVELL_CAPA_FULL_DE_GEODATABASE].nom) return 0;
    char via[12];
    LlegeixCadenaINI(SECCIO_TAULA, "via", "", via, sizeof via, rel);
    // The second section is read only when the first gives nothing. EsCapaGeoDatabaseSDO differs:
    // it looks in the main table's section alone and minds case.
    if (!via[0]) LlegeixCadenaINI("ATTRIBUTE_DATA", "via", "", via, sizeof via, rel);
    return KxIgualsSenseCas1252(via, "SDE") ? 1 : 0;
}

int EsCapaGeoDatabaseSDO(const char *rel)
{
    if (!rel || NomNivell(rel) != NOMS_NIVELL_JERARQUIC[NOM_NIVELL_CAPA_FULL_DE_GEODATABASE].nom) return 0;
    return Llegeix(SECCIO_TAULA, "via", "", rel) == "ODBC_SDO" ? 1 : 0;
}

int DonaTipusREL(const char *cami, uint8_t *tipus)
{
    uint8_t t = TIPUS_REL_CAP;
    // Every exit goes through here, so `tipus` may be null, and the return value is 1 just for an
    // own ".rel" or a layer.
    auto acaba = [&](uint8_t k)
    {
        if (tipus) *tipus = k;
        return k == TIPUS_REL_REL_PROPI || k == TIPUS_REL_CAPA ? 1 : 0;
    };
    if (!cami || !Existeix(cami)) return acaba(TIPUS_REL_NO_EXISTEIX);
    uint8_t nivell, nom;
    // Tested before the extension, so a layer with one of these two level names is accepted
    // whatever its extension.
    if (LlegeixNivellJerarquicREL(cami, &nivell, &nom) == 0 && nivell == NIVELL_JERARQUIC_CAPA &&
        (nom == NOM_NIVELL_CAPA_FULL_PNT_DE_TAULA || nom == NOM_NIVELL_CAPA_FULL_DE_GEODATABASE))
        return acaba(TIPUS_REL_CAPA);
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, cami);
    if (!KxIgualsSenseCas1252(extensio, "rel")) return acaba(TIPUS_REL_CAP);
    // A series document is recognised before a table-only file, and that before an own ".rel"; a
    // file that meets several tests gets the first kind.
    if (EsDocumentSerie(cami)) return acaba(TIPUS_REL_DOCUMENT_SERIE);
    if (EsRELNomesDeTaula(cami)) return acaba(TIPUS_REL_NOMES_TAULA);
    if (TeFitxerRELPropi(cami)) return acaba(TIPUS_REL_REL_PROPI);
    std::string sense = DonaCamiSenseExtensio(cami);
    // A name with nothing before its extension names no layer.
    if (sense.empty() || std::string(DonaNomFitxerDeCami(sense.c_str())).empty())
        return acaba(TIPUS_REL_NO_EXISTEIX);
    char lletra = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(sense.back())));
    std::string arrel = sense.substr(0, sense.size() - 1);
    const char *vectorials = "TANP";
    const char *extensions[] = {".pnt", ".arc", ".nod", ".pol"};
    // The letter's place in "TANP" selects the extension: "riusa.rel" gives 'A', place 1, and
    // "rius.arc" must exist. strchr also finds the ending NUL, hence the test of the letter
    // itself.
    if (const char *p = strchr(vectorials, lletra); p && lletra)
        t = Existeix(arrel + extensions[p - vectorials]) ? TIPUS_REL_CAPA : TIPUS_REL_CAP;
    else if (lletra && strchr("IJG2CSWFB", lletra))
        t = ExisteixSeccioINI("ATTRIBUTE_DATA", cami) ? TIPUS_REL_CAPA : TIPUS_REL_CAP;
    return acaba(t);
}

void DonaPareDeREL(const char *rel, uint8_t *es_capa, uint8_t *te_pare, uint8_t *tipus, char *pare,
                   size_t mida)
{
    if (!rel) return;
    int capa = DonaTipusREL(rel, tipus);
    if (es_capa) *es_capa = static_cast<uint8_t>(capa);
    // On this exit `pare` is left untouched, and below it is written only when a parent is named,
    // so callers look at `te_pare` first.
    if (!capa)
    {
        if (te_pare) *te_pare = 0;
        return;
    }
    char clau[64];
    snprintf(clau, sizeof clau, "%s%u", "parentIdentifierFile", 1u);
    std::string valor = Llegeix(SECCIO_METADADES, clau, "", rel);
    if (te_pare) *te_pare = valor.empty() ? 0 : 1;
    if (!valor.empty() && pare && mida > 0) CopiaCadenaLimitada(pare, valor.c_str(), mida);
}

int EsRELDeTaula(const char *rel, const char *taula)
{
    if (!rel || !taula || !Existeix(rel)) return 0;
    // For layout version 1 the presence of the section is enough; the table's name is not
    // compared.
    if (LlegeixVersREL(rel) == 1) return ExisteixSeccioINI("PRINCIPAL", rel) ? 1 : 0;
    if (!ExisteixSeccioINI(SECCIO_TAULA, rel)) return 0;
    std::string nom = Llegeix(SECCIO_TAULA, "NomFitxer", "", rel);
    if (EnBlanc(nom))
    {
        // With no name given, the comparison starts from the table: "rius.dbf" is described by
        // "rius.rel" in the same folder.
        std::string rel_taula = std::string(DonaCamiSenseExtensio(taula)) + ".rel";
        return EsMateixFitxer(rel_taula.c_str(), rel, false, nullptr) == 1 ? 1 : 0;
    }
    char resolt[MIDA_CAMI];
    CopiaCadenaLimitada(resolt, nom.c_str(), sizeof resolt);
    // A relative table name counts from the folder of the ".rel", not from the current one.
    std::string carpeta = DonaDirectoriDeCami(rel);
    const char *r = ResolCamiRelatiu(carpeta.c_str(), resolt, true);
    if (!r) return 0;
    return EsMateixFitxer(r, taula, false, nullptr) == 1 ? 1 : 0;
}
