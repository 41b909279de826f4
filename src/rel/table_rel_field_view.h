// One view of the members of a field descriptor that the writer and the reader of table
// descriptions touch, whether the field is a DBF field (CAMP_BD_XP) or an ODBC one (CAMP_ODBC).
#pragma once

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_types.h"
#include "odbc/sql_statements.h"

#include "general/message_boxes.h"
#include "messages/general.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// The view borrows the descriptor and owns nothing, so it can be built as a temporary wherever a
// field is at hand. The references its accessors return point into the descriptor and outlive the
// view. One of the two pointers is set for a given field; the accessors test dbf and otherwise go
// through odbc.
struct VISTA_CAMP
{
    CAMP_BD_XP *dbf = nullptr;
    CAMP_ODBC *odbc = nullptr;

    // The cast is unchecked, so the tag must match what `camp` really is: TAULA_BD_ODBC means
    // CAMP_ODBC and every other value is taken as CAMP_BD_XP. A null field would leave both
    // pointers null, so a caller needs a real field before using an accessor.
    explicit VISTA_CAMP(void *camp, uint8_t tipus_taula)
    {
        if (tipus_taula == TAULA_BD_ODBC)
            odbc = static_cast<CAMP_ODBC *>(camp);
        else
            dbf = static_cast<CAMP_BD_XP *>(camp);
    }
    const char *Nom() const { return dbf ? dbf->NomCamp : (odbc->nom ? odbc->nom : ""); }
    char TipusDBF() const { return dbf ? dbf->TipusCamp : DonaTipusDBFDeCampODBC(odbc); }
    uint8_t &visible() { return dbf ? dbf->visible : odbc->visible; }
    uint8_t &simbolitzable() { return dbf ? dbf->simbolitzable : odbc->simbolitzable; }
    int32_t &CampDescripcioLink() { return dbf ? dbf->CampDescripcioLink : odbc->CampDescripcioLink; }
    uint32_t &EsLink() { return dbf ? dbf->EsLink : odbc->EsLink; }
    uint32_t &EsEmbed() { return dbf ? dbf->EsEmbed : odbc->EsEmbed; }
    uint32_t &EsExpressio() { return dbf ? dbf->EsExpressio : odbc->EsExpressio; }
    uint8_t NivellJerarquic() const { return dbf ? dbf->NivellJerarquic : odbc->NivellJerarquic; }
    uint32_t &NTaulesAssociades() { return dbf ? dbf->NTaulesAssociades : odbc->NTaulesAssociades; }
    TAULA_BD *&TaulaAssociada() { return dbf ? dbf->TaulaAssociada : odbc->TaulaAssociada; }
    uint8_t &TractamentVariable() { return dbf ? dbf->TractamentVariable : odbc->TractamentVariable; }
    char *unitats() { return dbf ? dbf->unitats : odbc->unitats; }
    uint8_t &MostrarUnitats() { return dbf ? dbf->MostrarUnitats : odbc->MostrarUnitats; }
    ARBRE_QUALITAT *qualitat() { return dbf ? &dbf->ParametresQualitat : &odbc->ParametresQualitat; }
    uint8_t &AmpladaDesitjada() { return dbf ? dbf->AmpladaDesitjada : odbc->AmpladaDesitjada; }
    uint8_t &AmpladaOriginalDesitjada()
    {
        return dbf ? dbf->AmpladaOriginalDesitjada : odbc->AmpladaOriginalDesitjada;
    }
    ESTADISTIQUES_BASIQUES *estadistiques() { return dbf ? &dbf->estadistiques : &odbc->estadistiques; }
    uint8_t &TipusGeoTopoRef() { return dbf ? dbf->TipusCampGeoTopo : odbc->TipusCampGeoTopo; }
    uint8_t TipusGeoTopo() const { return dbf ? dbf->TipusCampGeoTopo : odbc->TipusCampGeoTopo; }
    CADENA_MULTIIDIOMA *separador() { return dbf ? &dbf->separador : &odbc->separador; }
    // The description of a language slot ("" when none); a copy of at most 359 characters.
    // False when out of memory (reported).
    bool AssignaDescripcio(int slot, const char *text)
    {
        // The text is copied before the old one is touched, so `text` may be the slot's present
        // description. The cut leaves room for the NUL: the DBF branch copies at most
        // MIDA_DESCRIPCIO_CAMP_DBF bytes.
        std::string t = std::string(text ? text : "").substr(0, MIDA_DESCRIPCIO_CAMP_DBF - 1);
        if (dbf)
        {
            memcpy(dbf->descripcio[slot], t.c_str(), t.size() + 1);
            return true;
        }
        // An ODBC description is heap text owned by the descriptor. The old one goes first; if the
        // copy fails the slot stays null, which Descripcio gives as an empty text.
        free(odbc->descripcio.text[slot]);
        odbc->descripcio.text[slot] = strdup(t.c_str());
        if (odbc->descripcio.text[slot]) return true;
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    const char *Descripcio(int slot) const
    {
        if (dbf) return dbf->descripcio[slot];
        return odbc->descripcio.text[slot] ? odbc->descripcio.text[slot] : "";
    }
    uint32_t AmpladaCalculada() const
    {
        return dbf ? CalculaAmpladaVisualCamp(dbf) : DonaAmpladaDesitjadaCampODBC(odbc);
    }
};
