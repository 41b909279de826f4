// Records shared by the relation computation, the result table design, the record combination and
// the transfer engine of an attribute transfer between a donor layer and a receptor layer.
#pragma once

#include <cstdint>

// One relation between a donor element and a receptor element. Distance and origin code ('E' an
// existing receptor, 'V' a node made at an arc vertex, 'T' a node made on a segment) are set only
// by the proximity search.
struct RELACIO_ELEMENTS
{
    uint32_t donant;
    uint32_t receptor;
    double distancia;
    uint32_t origen;
};

// One entry of the K nearest donors of a receptor element.
#pragma pack(push, 1)
struct VEI_PROPER
{
    uint32_t donant;
    double distancia;
};
#pragma pack(pop)

// Where the values of one result field come from, one entry per result field in field order.
struct CORRESPONDENCIA_CAMPS
{
    int32_t CampDonant;   // field of the donor table, -1 none
    int32_t CampReceptor; // field of the receptor table, -1 none
    uint32_t Conservat;   // 1: the receptor's value stays whatever the donors hold
};
