// SPOT DIMAP import: the production facts of the scene (product, producer, production date,
// software) and its processing levels, as one process of the record's lineage.
#include "docrel/lineage.h"
#include "docrel/process_registration.h"
#include "formats/spot_dimap.h"
#include "formats/spot_dimap_intern.h"
#include "general/dates.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "rel/metadata_record.h"
#include "settings/responsible_parties.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{
// CI_OnLineFunctionCode row of "information".
const uint8_t FUNCIO_INFORMACIO = 2;

// The processor party, made when an element first needs it.
struct PART_SPOT
{
    // Left uninitialised until Dona() runs, so its contents may be read or released only while
    // feta is true.
    RESPONSABLE r;
    bool feta = false;

    // The first call clears the party, gives it its defaults and the processor role. Later calls
    // return the same one, so producer name, link and processing centre gather in a single party.
    // The pointer is to a member and is good only while this holder lives.
    RESPONSABLE *Dona()
    {
        if (!feta)
        {
            memset(&r, 0, sizeof r);
            InicialitzaResponsable(&r);
            r.rol = ROL_RESPONSABLE_PROCESSADOR;
            feta = true;
        }
        return &r;
    }
    // Releases on each way out of the reader, the out-of-memory returns included. A party that was
    // never made is left alone, since its memory holds no defined values.
    ~PART_SPOT()
    {
        if (feta) AlliberaResponsable(&r);
    }
};

// A text cut to the field; the whole text also as a remark line when it does not fit.
void CopiaCampSpot(METADADES_CAPA *md, char *camp, size_t mida, const char *text, const char *clau)
{
    CopiaCadenaLimitada(camp, text, mida);
    // A text as long as the field no longer fits, because the terminator needs a place, hence >=
    // and not >. A null key is for texts that already carry their own key; the first %s then
    // prints nothing.
    if (strlen(text) >= mida) LiniaComentariFormatSpot(md, clau ? "%s=%s" : "%s%s", clau ? clau : "", text);
}

// The compact date of an ISO 8601 date and time (2003-05-14T09:30:12.000000); false when the
// text is too short for its columns.
bool DataProduccioSpot(const char *t, INTERVAL_DATES *interval)
{
    // The last column read is the pair at offset 20, so 22 characters are the least that keep
    // every offset inside the text.
    if (strlen(t) < 22) return false;
    char compacta[32];
    // The example above becomes "20030514 09301200Z": separators are dropped by position without
    // being checked, and of the fraction only the first two digits remain.
    snprintf(compacta, sizeof compacta, "%.4s%.2s%.2s %.2s%.2s%.2s%.2sZ", t, t + 5, t + 8, t + 11, t + 14,
             t + 17, t + 20);
    return LlegeixDataText(compacta, &interval->inici, nullptr, nullptr, nullptr, false, nullptr) == 0 &&
           interval->inici.any != 0;
}
} // namespace

int LlegeixProductionXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    int r = 0;
    INTERVAL_DATES data;
    InicialitzaIntervalDates(&data);
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Production", "Production", true, &r);
    // Without the section no process is appended and IndexProcesProduccioSpot keeps its value; r
    // is already 1 from the report.
    if (!seccio) return r;
    PART_SPOT part;
    std::string descripcio = "Production:", programari;
    char t[MIDA_TEXT_SPOT];
    static const struct
    {
        const char *nom;
        bool requerit;
    } descriptius[] = {{"PRODUCT_INFO", true}, {"JOB_ID", false}, {"PRODUCT_TYPE", true}};
    // Builds a text like "Production: PRODUCT_INFO=a. JOB_ID=b. PRODUCT_TYPE=c.", leaving out the
    // elements that are not there.
    for (const auto &d : descriptius)
    {
        std::string cami = std::string("Production:") + d.nom;
        if (xmlNodePtr e = ElementSpot(doc, seccio, d.nom, cami.c_str(), d.requerit, &r))
        {
            // The result can be ignored because the buffer is empty on failure; the entry is then
            // written with nothing after the equals sign.
            TextSpot(e, t);
            descripcio += std::string(" ") + d.nom + "=" + t + ".";
        }
    }
    if (xmlNodePtr e =
            ElementSpot(doc, seccio, "DATASET_PRODUCER_NAME", "Production:DATASET_PRODUCER_NAME", true, &r))
    {
        TextSpot(e, t);
        RESPONSABLE *p = part.Dona();
        CopiaCampSpot(md, p->OrganisationName, sizeof p->OrganisationName, t, "DATASET_PRODUCER_NAME");
    }
    if (xmlNodePtr e =
            ElementSpot(doc, seccio, "DATASET_PRODUCER_URL", "Production:DATASET_PRODUCER_URL", true, &r))
    {
        // The address is in the href attribute, not in the element's text. An element without it
        // adds no link and gives no report.
        if (AtributSpot(e, "href", t))
        {
            RESPONSABLE *p = part.Dona();
            CONTACTE_RESPONSABLE &c = p->contacte;
            // The result goes to a separate pointer: if realloc fails, the old array still belongs
            // to the party and the holder's destructor releases it on return.
            auto *nous = static_cast<RECURS_EN_LINIA *>(realloc(
                c.onlineResource, (static_cast<size_t>(c.nOnlineResource) + 1) * sizeof(RECURS_EN_LINIA)));
            if (!nous)
            {
                MostraSenseMemoria();
                return 2;
            }
            c.onlineResource = nous;
            // The count rises only once the enlarged array is stored in the contact, so count and
            // array agree. The new entry is cleared because realloc leaves the added bytes
            // undefined.
            RECURS_EN_LINIA &recurs = nous[c.nOnlineResource++];
            memset(&recurs, 0, sizeof recurs);
            CopiaCampSpot(md, recurs.linkage, sizeof recurs.linkage, t, "DATASET_PRODUCER_URL");
            recurs.function = FUNCIO_INFORMACIO;
        }
    }
    if (xmlNodePtr e = ElementSpot(doc, seccio, "DATASET_PRODUCTION_DATE",
                                   "Production:DATASET_PRODUCTION_DATE", true, &r))
    {
        TextSpot(e, t);
        // A failed reading may have left part of a date behind; starting afresh makes the test of
        // te_data below see an unknown date.
        if (!DataProduccioSpot(t, &data)) InicialitzaIntervalDates(&data);
    }
    if (xmlNodePtr f =
            ElementSpot(doc, seccio, "Production_Facility", "Production:Production_Facility", true, &r))
    {
        // The bare prefix also serves as the mark of "nothing found" that is tested after the
        // elements are read.
        programari = "Software:";
        if (xmlNodePtr e = ElementSpot(doc, f, "SOFTWARE_NAME",
                                       "Production:Production_Facility:SOFTWARE_NAME", true, &r))
        {
            TextSpot(e, t);
            programari += std::string(" Name=") + t + ".";
        }
        if (xmlNodePtr e = ElementSpot(doc, f, "SOFTWARE_VERSION",
                                       "Production:Production_Facility:SOFTWARE_VERSION", true, &r))
        {
            TextSpot(e, t);
            programari += std::string(" Version=") + t + ".";
        }
        if (xmlNodePtr e = ElementSpot(doc, f, "PROCESSING_CENTER",
                                       "Production:Production_Facility:PROCESSING_CENTER", true, &r))
        {
            TextSpot(e, t);
            // The key is put into the text itself, so it stays visible in the position field; that
            // is why CopiaCampSpot gets a null key.
            std::string centre = std::string("PROCESSING_CENTER=") + t;
            RESPONSABLE *p = part.Dona();
            CopiaCampSpot(md, p->PositionName, sizeof p->PositionName, centre.c_str(), nullptr);
        }
    }
    if (programari == "Software:") programari.clear();
    if (descripcio == "Production:") descripcio.clear();
    // Both a zero year and DH_ANY_DESCONEGUT count as no date.
    bool te_data = data.inici.any != 0 && data.inici.any != DH_ANY_DESCONEGUT;
    // With nothing to tell, no empty process is added, and Data_Processing will not find one
    // through the index.
    if (!part.feta && programari.empty() && descripcio.empty() && !te_data) return r;
    LLINATGE *llinatge = &md->Qualitat.llinatge;
    if (AfegeixProcesLlinatge(llinatge, part.feta ? &part.r : nullptr,
                              programari.empty() ? nullptr : programari.c_str(),
                              descripcio.empty() ? nullptr : descripcio.c_str(), &data, nullptr) != 0)
    {
        MostraSenseMemoria();
        return 2;
    }
    // The process just appended is the last one. An index is kept instead of a pointer, so it does
    // not depend on where the process array lies in memory.
    IndexProcesProduccioSpot = static_cast<int32_t>(llinatge->nivell.nProcessos) - 1;
    return r;
}

// Adds the processing levels to the history of the process that the Production reader appended, so
// it has to run after it. When there is no such process, the levels go into a new one.
int LlegeixDataProcessingXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    int r = 0;
    LLINATGE *llinatge = &md->Qualitat.llinatge;
    // The index outlives the call that set it, so it is checked against the present count before
    // use; -1 or an index past the end gives no process.
    PROCES_LLINATGE *proces =
        IndexProcesProduccioSpot >= 0 &&
                static_cast<uint32_t>(IndexProcesProduccioSpot) < llinatge->nivell.nProcessos
            ? &llinatge->nivell.proces[IndexProcesProduccioSpot]
            : nullptr;
    // Tells whether something precedes the next level, which decides the separating space.
    bool te_text = proces && proces->history;
    std::string text = te_text ? proces->history : "";
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Data_Processing", "Data_Processing", true, &r);
    if (seccio)
    {
        static const struct
        {
            const char *nom;
            bool requerit;
        } nivells[] = {{"PROCESSING_LEVEL", true},
                       {"GEOMETRIC_PROCESSING", true},
                       {"RADIOMETRIC_PROCESSING", false},
                       {"SPECTRAL_PROCESSING", false}};
        char t[MIDA_TEXT_SPOT];
        for (const auto &n : nivells)
        {
            std::string cami = std::string("Data_Processing:") + n.nom;
            xmlNodePtr e = ElementSpot(doc, seccio, n.nom, cami.c_str(), n.requerit, &r);
            if (!e) continue;
            TextSpot(e, t);
            // With a history "X." and a level 1A the text becomes "X. PROCESSING_LEVEL= 1A."; with
            // no history it starts at the name.
            text += std::string(te_text ? " " : "") + n.nom + "= " + t + ".";
            te_text = true;
            if (proces)
            {
                // The copy is made before the old history is freed, so a failure leaves the
                // process with its former valid text. Since text starts from the whole old
                // history, replacing loses nothing, and levels already stored survive a later
                // failure.
                char *nou = strdup(text.c_str());
                if (!nou)
                {
                    MostraSenseMemoria();
                    return 2;
                }
                free(proces->history);
                proces->history = nou;
            }
        }
    }
    // From here on there was no process to extend. One is appended even if the section is missing,
    // with a null text when no level was read.
    if (proces) return r;
    INTERVAL_DATES data;
    InicialitzaIntervalDates(&data);
    if (AfegeixProcesLlinatge(llinatge, DonaResponsableOrganisme(nullptr, ROL_RESPONSABLE_PROCESSADOR),
                              te_text ? text.c_str() : nullptr, nullptr, &data, nullptr) != 0)
    {
        MostraSenseMemoria();
        return 2;
    }
    return r;
}
