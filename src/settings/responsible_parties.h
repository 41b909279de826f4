// Responsible parties of metadata (ISO 19115 CI_ResponsibleParty): a role, the names of an
// individual, a position and an organisation, and the contact. Copying, comparing, ordering and
// appending to arrays of parties, content tests, and a ready record naming an organisation.
#pragma once

#include "general/multilingual_text.h"

#include <cstdint>

// Rows of the CI_RoleCode list.
#define ROL_RESPONSABLE_PUBLICADOR 2
#define ROL_RESPONSABLE_AUTOR 4
#define ROL_RESPONSABLE_PROCESSADOR 6
#define ROL_RESPONSABLE_DESCONEGUT 13

#define MIDA_NOM_RESPONSABLE 160
#define MIDA_TELEFON_RESPONSABLE 20
#define MIDA_EMAIL_RESPONSABLE 40
#define MIDA_LINKAGE_RECURS 150
#define MIDA_PROTOCOL_RECURS 50

// One online resource of a contact.
struct RECURS_EN_LINIA
{
    char linkage[MIDA_LINKAGE_RECURS];
    char protocol[MIDA_PROTOCOL_RECURS];
    char *description; // owned, or null
    uint8_t function;  // row of CI_OnLineFunctionCode
};

// The contact of a party; it owns its arrays, delivery-point texts, descriptions and slots.
struct CONTACTE_RESPONSABLE
{
    uint32_t nPhoneVoice;
    char (*phoneVoice)[MIDA_TELEFON_RESPONSABLE];
    uint32_t nPhoneFacsimile;
    char (*phoneFacsimile)[MIDA_TELEFON_RESPONSABLE];
    uint32_t nDeliveryPoint;
    char **deliveryPoint; // an entry may be null
    char city[40];
    char administrativeArea[20];
    char postalCode[10];
    char country[20];
    uint32_t nElectronicMailAddress;
    char (*electronicMailAddress)[MIDA_EMAIL_RESPONSABLE];
    uint32_t nOnlineResource;
    RECURS_EN_LINIA *onlineResource;
    CADENA_MULTIIDIOMA hoursOfService;
    CADENA_MULTIIDIOMA contactInstructions;
};

struct RESPONSABLE
{
    uint8_t rol;    // row of CI_RoleCode
    uint8_t origen; // 1 when held in the documentary database
    char IndividualName[MIDA_NOM_RESPONSABLE];
    char PositionName[MIDA_NOM_RESPONSABLE];
    char OrganisationName[MIDA_NOM_RESPONSABLE];
    uint8_t heretat; // 0 the record's own party, else the origin code it was taken from
    CONTACTE_RESPONSABLE contacte;
};

// Sets a party empty: role unknown, no names, no contact. A null pointer is ignored.
void InicialitzaResponsable(RESPONSABLE *responsable);
// Deep copy into a destination that owns nothing yet. 0 done; 1 out of memory (message 264): the
// destination owns only what was copied, the list that failed and those after it are empty.
int CopiaResponsable(const RESPONSABLE *font, RESPONSABLE *desti);
// A new array of copies; 0 done (an empty copy for no parties), 1 out of memory (message 264;
// the copies made so far are counted in the destination).
int CopiaResponsables(const RESPONSABLE *font, uint32_t n, RESPONSABLE **desti, uint32_t *n_desti);
// 0 done, 1 out of memory (message 264).
int CopiaRecursEnLinia(const RECURS_EN_LINIA *font, RECURS_EN_LINIA *desti);
// 1 when the two parties differ, 0 when equal; flag bit 0 leaves the inherited marker out.
int ComparaResponsables(const RESPONSABLE *a, const RESPONSABLE *b, uint8_t flags);
// Sort order: role row, then OrganisationName, IndividualName and PositionName byte by byte.
int OrdenaResponsables(const void *a, const void *b);
// Appends a copy of the party and sorts the array. 0 done; 1 for a null party or array, or when
// the copy failed (the array and count then stay as they were).
int AfegeixResponsable(RESPONSABLE **array, uint32_t *n, const RESPONSABLE *responsable);
// A static record naming only the organisation (cut to 159 characters) in the role, valid until
// the next call; null for a null name.
const RESPONSABLE *DonaResponsableOrganisme(const char *organisme, uint8_t rol);

// Releases what the contact or the party owns, leaving empty lists and null texts.
void AlliberaContacteResponsable(CONTACTE_RESPONSABLE *contacte);
void AlliberaResponsable(RESPONSABLE *responsable);
// Releases every party and the array, and zeroes both; nothing when either is already 0.
void AlliberaLlistaResponsables(RESPONSABLE **array, uint32_t *n);

// Content tests: 1 when the record holds something, else 0 (also for null).
int ResponsableTeContingut(const RESPONSABLE *responsable);
int ContacteTeContingut(const CONTACTE_RESPONSABLE *contacte);
int AdrecaTeContingut(const CONTACTE_RESPONSABLE *contacte);
// 1 when each of the four slots is null or blank.
int EsCadenaMultiidiomaBuida(const CADENA_MULTIIDIOMA *cadena);
