/*
 * Gathers what an import acquires in RECURSOS_IMPORTACIO_SDE, so that an importer can return at a
 * failure and leave the release to the destructor. The free functions fill that state or work
 * through it: stream and shape first, then the table's file and the value buffers, then the
 * attribute record and the heights of a row. At the end the layer's file is closed and its
 * metadata written while the files still have their temporary name. The int functions give 0 when
 * done, but the metadata one gives true.
 */
#include "sde/sde_vector_import.h"

#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "sde/sde_columns.h"
#include "sde/sde_connection.h"
#include "sde/sde_layer_metadata.h"
#include "sde/sde_library.h"
#include "sde/sde_shape_buffers.h"
#include "vector/layer_replacement.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
const char *const MODUL = "SDETop";
} // namespace

// The stream is closed before it is freed, and the table's file before its descriptor goes. The
// flags and the null handles tell how far the import got.
RECURSOS_IMPORTACIO_SDE::~RECURSOS_IMPORTACIO_SDE()
{
    const TAULA_FUNCIONS_SDE &sde = TaulaFuncionsSDE;
    if (forma) sde.pSE_shape_free(forma);
    if (stream)
    {
        if (executada) sde.pSE_stream_close(stream, 1);
        if (int32_t r = sde.pSE_stream_free(stream); r != SE_SUCCESS && avisa_stream) MostraErrorSDE(r);
    }
    AlliberaMemoriaFormaSDE(&off_parts, &off_subparts, &punts, &x, &y, &z, &mesures, nullptr, nullptr);
    if (T_obert) TancaFitxerBDXP(T, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(A);
    AlliberaBDXP(T);
    free(tipus_taula);
    // An open heights' file goes together with its name; a name without an open file is only
    // memory to free.
    if (fz)
        TancaIEsborraFitxerTemporal(fz, nom_z);
    else
        free(nom_z);
    if (temporal)
    {
        // Once the replacement is made there is no temporary layer to discard, and only its name
        // is freed.
        if (!substituida) DescartaCapaTemporal(temporal);
        free(temporal);
    }
}

// May run before the destructor: the shape is nulled here and the buffers' pointers by the call
// below, so nothing is freed twice.
void RECURSOS_IMPORTACIO_SDE::AlliberaForma()
{
    if (forma) TaulaFuncionsSDE.pSE_shape_free(forma);
    forma = nullptr;
    AlliberaMemoriaFormaSDE(&off_parts, &off_subparts, &punts, &x, &y, &z, &mesures, nullptr, nullptr);
}

int DonaNomsSortidaSDE(const CAPA_SDE *capa, const char *ext, char *cami, size_t mida_cami, char *base,
                       size_t mida_base)
{
    CopiaCadenaLimitada(cami, capa->NomFitxerSortida, mida_cami);
    // Room for a four-character extension and the terminator, with one to spare: in a buffer of
    // 260 the longest name accepted has 254 characters.
    if (strlen(cami) + 5 >= mida_cami) return ErrorIntern(__LINE__, MODUL);
    AfegeixExtensioSiCal(cami, ext);
    CopiaCamiSenseExtensio(base, mida_base, cami);
    return 0;
}

int CreaStreamImportacioSDE(const CAPA_SDE *capa, SE_STREAM *stream)
{
    // On failure the handle is nulled, because the destructor frees a stream that is not null.
    if (int32_t r = TaulaFuncionsSDE.pSE_stream_create(capa->Connexio.Connexio, stream); r != SE_SUCCESS)
    {
        *stream = nullptr;
        MostraErrorSDE(r);
        return 1;
    }
    return 0;
}

int CreaFormaImportacioSDE(const CAPA_SDE *capa, SE_SHAPE *forma)
{
    if (int32_t r = TaulaFuncionsSDE.pSE_shape_create(capa->CoordRef, forma); r != SE_SUCCESS)
    {
        *forma = nullptr;
        MostraErrorSDE(r);
        return 1;
    }
    return 0;
}

int CreaFitxerTaulaSDE(BASE_DADES_XP *T, const std::string &nom_dbf, bool *obert)
{
    CopiaCadenaLimitada(T->ModeLectura, "wb", sizeof T->ModeLectura);
    if (CreaNouFitxerDBF(T, nom_dbf.c_str(), g_ModeInteraccio == 1) != 1) return 1;
    // A second opening with "wb" would empty the file just created, so the mode changes between
    // the two calls.
    CopiaCadenaLimitada(T->ModeLectura, "r+b", sizeof T->ModeLectura);
    // *obert is set as soon as this succeeds, ahead of the positioning, so a failure there still
    // leaves the table marked for closing.
    if (ObreFitxerBDXPInteractiu(T, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0) return 1;
    *obert = true;
    // Records are written in order from the end of the header.
    if (!T->pf || T->ModeAcces != 0 ||
        fseeko(T->pf, static_cast<off_t>(T->OffsetPrimerRegistre), SEEK_SET) != 0)
        return ErrorIntern(__LINE__, MODUL);
    return 0;
}

int ReservaBuffersValorsSDE(const BASE_DADES_XP *A, uint32_t maxw, std::vector<char> &text,
                            std::vector<SE_WCHAR> &wide,
                            std::initializer_list<std::pair<std::vector<char> *, size_t>> registres)
{
    // 64 bits, so the additions below cannot wrap. With maxw 20 and a widest field of 50, text
    // gets 65 characters and wide 51.
    uint64_t ample = maxw;
    for (uint32_t i = 0; i < A->ncamps; i++)
        ample = std::max<uint64_t>(ample, A->Camp[i].BytesPerCamp);
    try
    {
        for (const auto &[registre, mida] : registres)
            registre->resize(mida);
        text.assign(static_cast<size_t>(ample + 15), 0);
        wide.assign(static_cast<size_t>(ample + 1), 0);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, ample * (1 + sizeof(SE_WCHAR)) + 16);
        return 1;
    }
    return 0;
}

int OmpleRegistreAtributsSDE(const RECURSOS_IMPORTACIO_SDE &e, const std::vector<int32_t> &tipus,
                             std::vector<char> &registre_a, std::vector<char> &text,
                             std::vector<SE_WCHAR> &wide)
{
    std::fill(registre_a.begin(), registre_a.end(), ' ');
    // Fields count from 0 and stream columns from 1: field 0 is read from column 1. tipus needs an
    // entry for each field of A.
    for (uint32_t i = 0; i < e.A->ncamps; i++)
        if (OmpleCampValorSDE(i, tipus[i], e.stream, static_cast<int16_t>(i + 1), e.A, registre_a.data(),
                              text.data(), wide.data(), 1) == 1)
            return 1;
    return 0;
}

int EscriuAlcadesElementSDE(RECURSOS_IMPORTACIO_SDE &e, const double *z, uint32_t n, uint64_t *offset_z,
                            double *z_min, double *z_max, std::vector<REGISTRE_3D> &registres)
{
    REGISTRE_3D r3{};
    // The record takes the offset as it stands before its heights; ActualitzaRangZIOffset then
    // moves it on for the next element.
    InicialitzaRegistre3D(&r3, static_cast<uint32_t>(*offset_z), 1);
    double rang[2] = {VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT};
    for (uint32_t k = 0; k < n; k++)
        if (EscriuValorZ(e.fz, rang, z[k], e.nom_z, "")) return 1;
    r3.z_min = rang[0];
    r3.z_max = rang[1];
    ActualitzaRangZIOffset(&r3, n, offset_z, z_min, z_max);
    registres.push_back(r3);
    return 0;
}

int TancaFitxerCapaSDE(FILE **f, const std::string &nom)
{
    // Buffered data may reach the disk only here, so a full disk can show up at the closing. The
    // pointer is nulled on failure too, since the stream is gone either way.
    const int tancat = fclose(*f);
    *f = nullptr;
    if (tancat != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        return 1;
    }
    return 0;
}

bool DesaMetaDadesTemporalsSDE(CAPA_SDE *capa, const char *sist_ref, BASE_DADES_XP **T, int tipus,
                               const char *fitxer_arcs, const std::string &nom_temporal)
{
    char final[MIDA_CAMI];
    CopiaCadenaLimitada(final, capa->NomFitxerSortida, sizeof final);
    CopiaCadenaLimitada(capa->NomFitxerSortida, nom_temporal.c_str(), sizeof capa->NomFitxerSortida);
    (*T)->NomFitxer[0] = '\0'; // described by the layer, not by the name it was written under
    // The result is kept aside so that the final name goes back whether or not the writing
    // succeeded.
    const int md = DesaMetaDadesCapaSDE(capa, sist_ref, T, tipus, fitxer_arcs, final);
    CopiaCadenaLimitada(capa->NomFitxerSortida, final, sizeof capa->NomFitxerSortida);
    return md != 0;
}
