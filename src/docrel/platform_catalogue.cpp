// The kinds of scene, admissible sources and catalogue of platforms and instruments. The names
// are the public names of the aircraft, satellites and instruments; "STB#" names are messages.
#include "docrel/platform_catalogue.h"

#include "general/descriptor_texts.h"
#include "general/strings.h"
#include "messages/general.h"

#include <initializer_list>

namespace
{
// A platform row: its instrument rows in order, the places after them unused.
constexpr PLATAFORMA_CATALEG Plataforma(const char *nom, const char *curt,
                                        std::initializer_list<int> instruments)
{
    // The empty braces zero both arrays, so a short name needs no ending zero written by hand.
    // `nom` is kept as a pointer, not copied, so it must outlive the row; the table below passes
    // string literals, which last for the whole program.
    PLATAFORMA_CATALEG p{nom, {}, {}};
    // A short name may have at most 19 characters if an ending zero is to remain. "Cessna Caravan
    // B208" has exactly 19 and fills places 0 to 18, leaving place 19 at zero. The 20 repeats the
    // size of `nom_curt` in the header, so the two must change together.
    for (int i = 0; i < 20 && curt[i]; i++)
        p.nom_curt[i] = curt[i];
    // Zero cannot mark an unused place, because row 0 of the instrument table is a real row, the
    // unknown instrument. The mark 255 is set first and the list then overwrites it from the
    // start; the reverse order would wipe out the list.
    for (uint8_t &fila : p.instruments)
        fila = SENSE_INSTRUMENT;
    int i = 0;
    // A list may hold at most 22 rows. The longest, that of Meteor, has 21 and so still ends in
    // one unused mark; a list of 22 would have none, so a reader must also stop at
    // `N_INSTRUMENTS_PLATAFORMA`. The cast to one byte keeps rows up to 254 distinct from the
    // mark.
    for (int fila : instruments)
        p.instruments[i++] = static_cast<uint8_t>(fila);
    return p;
}

// Message identifiers, not texts, so a source is compared as a number. An entry added to or
// removed from this or the next three arrays calls for the same change in the count of the
// matching list further down.
const uint16_t FONTS_POSICIO[] = {msg_general::T_GPS, msg_general::T_Efemerides,
                                  msg_general::T_EstimacioAPartirPC};
// Differs from the position list only in its first entry: `T_INS` takes the place of `T_GPS`, so
// each of those two is admitted for one value and refused for the other.
const uint16_t FONTS_ACTITUD[] = {msg_general::T_INS, msg_general::T_Efemerides,
                                  msg_general::T_EstimacioAPartirPC};
const uint16_t FONTS_FOCAL[] = {msg_general::T_CalibracioLaboratori, msg_general::T_EstimacioAPartirPC,
                                msg_general::T_MetadadesFitxerOriginal};
// The focal length list less its last entry: the metadata of the original file is not an
// admissible source here, hence the count of 2 below.
const uint16_t FONTS_PUNT_PRINCIPAL[] = {msg_general::T_CalibracioLaboratori,
                                         msg_general::T_EstimacioAPartirPC};

// The text of a name that may be a descriptor, cut to the field.
void CopiaNom(char *desti, size_t mida, const char *nom)
{
    // The text is given back through `AlliberaTextSTB`, so the copy into `desti` must come before
    // the release. Plain names such as "Landsat" take the same path as "STB#" ones, and callers
    // need not tell them apart.
    char *text = DonaTextSTB(nom);
    CopiaCadenaLimitada(desti, text, mida);
    AlliberaTextSTB(text);
}
} // namespace

// `codi` has room for one character and the ending zero, so a longer code would not compile. The
// codes are all different, which lets a code identify its row. Quadrants 1 to 4 stand in rows 3 to
// 6, so a code is not a row number: code "2" is row 4.
const TIPUS_ESCENA TaulaTipusEscena[N_TIPUS_ESCENA] = {
    {msg_general::T_EscenaDesconeguda, ""},
    {msg_general::T_EscenaCompleta, "F"},
    {msg_general::T_EscenaCompletaFlotant, "E"},
    {msg_general::T_Quadrant1, "1"},
    {msg_general::T_Quadrant2, "2"},
    {msg_general::T_Quadrant3, "3"},
    {msg_general::T_Quadrant4, "4"},
    {msg_general::T_QuadrantFlotant, "Q"},
    {msg_general::T_Microescena, "O"},
    {msg_general::T_Finestra, "W"},
    {msg_general::T_EscenesConsecutives, "C"},
};

// The arrays pointed to are private to this file but last for the whole program, so the pointers
// stay valid for other users. Each number must equal the entries of its array: a larger one would
// make the search read past the end, a smaller one would hide the last sources.
const FONTS_ADMISSIBLES FontsInstrumentPosition = {FONTS_POSICIO, 3};
const FONTS_ADMISSIBLES FontsInstrumentAttitude = {FONTS_ACTITUD, 3};
const FONTS_ADMISSIBLES FontsFocalLength = {FONTS_FOCAL, 3};
const FONTS_ADMISSIBLES FontsLocalPrincipalPoint = {FONTS_PUNT_PRINCIPAL, 2};

int EsFontAdmissible(const FONTS_ADMISSIBLES *fonts, uint16_t missatge)
{
    // The null test is part of the loop condition, so a null list gives 0 like an empty one. The
    // search stops at the first match: `T_INS` is found on the second turn in the attitude list,
    // while in the position list all three entries are compared and the answer is 0.
    for (size_t i = 0; fonts && i < fonts->n; i++)
        if (fonts->missatges[i] == missatge) return 1;
    return 0;
}

// The numbers in each list are rows of `TaulaInstruments` counted from 0: Sentinel's {0, 154, 115}
// means the unknown instrument, SAR and MSI. Apart from row 0, whose list is empty, every platform
// begins with instrument 0. Rows 1 to 7, the aircraft and the helicopter, repeat one list of 18,
// so a new airborne instrument has to be added to each of them. Platforms are assigned by row
// number, so a row inserted in the middle shifts those after it.
const PLATAFORMA_CATALEG TaulaPlataformes[N_PLATAFORMES] = {
    Plataforma("STB#Pl_Desconeguda", "STB#T_Desconegut", {}),
    Plataforma("STB#Pl_Avio_generic", "STB#Pl_Avio",
               {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 7, 17}),
    Plataforma("Beechcraft King Air B200GT", "B200GT",
               {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 7, 17}),
    Plataforma("CASA C-212-200 Aviocar", "CASA 212-200",
               {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 7, 17}),
    Plataforma("Cessna Citation I", "Cessna Citation I",
               {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 7, 17}),
    Plataforma("Cessna Caravan 208B", "Cessna Caravan B208",
               {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 7, 17}),
    Plataforma("Partenavia P.68", "Partenavia P.68",
               {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 7, 17}),
    Plataforma("STB#Pl_Helicopter_generic", "STB#Pl_Helicopter",
               {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 7, 17}),
    Plataforma("STB#Pl_Satellit_generic", "STB#Pl_Satellit", {0}),
    Plataforma("Indian National Satellite System", "INSAT", {0, 188, 79, 170, 56}),
    Plataforma("Geostationary Meteorological Satellite", "GMS", {0, 190}),
    Plataforma("Geostationary Operational Environmental Satellite", "GOES",
               {0, 79, 170, 164, 179, 190, 192, 152}),
    Plataforma("Geostationary Operational Meteorological Satellite", "GOMS", {0, 178}),
    Plataforma("Meteosat", "Meteosat", {0, 126, 52}),
    Plataforma("Meteosat Second Generation", "MSG", {0, 165, 60, 152}),
    Plataforma("Active Cavity Radiometer Irradiance Monitor Satellite", "AcrimSat", {0, 20}),
    Plataforma("Advanced Earth Observing Satellite", "ADEOS",
               {0, 42, 131, 129, 184, 140, 78, 76, 148, 62, 27, 162, 77}),
    Plataforma("Almaz", "Almaz", {0, 154, 155, 156, 157}),
    Plataforma("Aqua", "Aqua", {0, 21, 30, 65, 28, 108, 48}),
    Plataforma("Shuttle Pallet Satellite", "ASTRO-SPAS", {0, 50}),
    Plataforma("Cosmos", "Cosmos", {0, 81, 82, 83, 88, 181, 84, 106, 107}),
    Plataforma("Defense Meteorological Satellite Program", "DMSP", {0, 134, 174, 175, 176, 172, 173}),
    Plataforma("Environmental Satellite", "Envisat", {0, 19, 33, 54, 64, 98, 102, 127, 146, 161, 96}),
    Plataforma("Earth Observing-1", "EO", {0, 22, 75, 90}),
    Plataforma("European Remote Sensing Satellite", "ERS", {0, 24, 25, 26, 37, 38, 63, 142, 145, 96, 127}),
    Plataforma("GeoEye", "GeoEye", {0, 6, 5}),
    Plataforma("Ice, Cloud and land Elevation Satellite", "ICESat", {0, 61}),
    Plataforma("Ikonos", "Ikonos", {0, 136}),
    Plataforma("Indian Remote Sensing Satellite", "IRS", {0, 92, 93, 94, 95, 137, 193, 43, 130, 116}),
    Plataforma("Japanese Earth Resources Satellite", "JERS", {0, 154, 135}),
    Plataforma("Landsat", "Landsat", {0, 59, 117, 147, 182, 133, 132, 180}),
    Plataforma("Meteor", "METEOR", {0,   118, 119, 122, 123, 124, 85,  86,  111, 112, 113,
                                    114, 47,  171, 45,  46,  104, 105, 125, 166, 160}),
    Plataforma("Marine Observation Satellite", "MOS", {0, 99, 191, 116}),
    Plataforma("Nimbus-7", "Nimbus-7", {0, 51, 169, 184, 159, 58}),
    Plataforma("National Oceanic and Atmospheric Administration", "NOAA",
               {0, 39, 40, 41, 66, 67, 118, 177, 29, 30, 31, 100, 159, 164, 32, 152, 58}),
    Plataforma("Okean", "OKEAN", {0, 149, 121, 123, 87, 143, 144, 128, 53, 185}),
    Plataforma("OrbView", "OrbView", {0, 163, 6, 5}),
    Plataforma("Project for On-Board Autonomy", "PROBA", {0, 49}),
    Plataforma("QuickBird", "QuickBird", {0, 6, 5}),
    Plataforma("QuikSCAT", "QSCAT", {0, 162}),
    Plataforma("RADARSAT", "RADARSAT", {0, 154}),
    Plataforma("Resurs", "RESURS", {0, 119, 120, 121, 123, 81}),
    Plataforma("Seasat", "Seasat", {0, 154, 158, 23, 169, 189}),
    Plataforma("SeaStar", "SeaStar", {0, 163}),
    Plataforma("Sentinel", "Sentinel", {0, 154, 115}),
    Plataforma("Satellite Pour l'Observation de la Terre", "SPOT",
               {0, 54, 55, 69, 70, 71, 72, 73, 74, 138, 139, 187}),
    Plataforma("Shuttle Imaging Radar", "SIR", {0, 154}),
    Plataforma("SPIN-2", "SPIN-2", {0, 88, 181}),
    Plataforma("Terra", "Terra", {0, 35, 48, 103, 108, 109}),
    Plataforma("Television Infrared Observation Satellite", "TIROS", {0, 39, 66, 118, 177}),
    Plataforma("Tropical Rainfall Measuring Mission", "TRMM", {0, 141, 183, 186, 48, 91}),
};

// The position of a row is its identity, as the platform lists above refer to it by number. A row
// inserted at 100 would turn Sentinel's 154 from SAR into SAGE III and its 115 from MSI into
// MR-900B, so add new rows at the end, raising `N_INSTRUMENTS`, or renumber the lists. A short
// name over 19 characters does not compile here. `\xe9` is an accented e in Latin-1; the escape
// also takes in any hexadecimal digits that follow, so before a letter from a to f the literal
// must be split.
const INSTRUMENT_CATALEG TaulaInstruments[N_INSTRUMENTS] = {
    {"STB#Sen_Desconegut", "STB#T_Desconegut"},
    {"STB#Sen_CambraMetricaDesc", "CMA"},
    {"Zeiss RMK Top 15", "Zeiss RMK Top 15"},
    {"Wild RC-30", "Wild RC-30"},
    {"STB#Sen_CambraMetricaDigital", "CMD"},
    {"STB#Sen_MultiHiperspectral", "XS"},
    {"STB#Sen_Pancromatic", "P"},
    {"Airborne Hyperspectral Scanner", "AHS"},
    {"Airborne Laser Terrain Mapper 2025", "ALTM 2025"},
    {"Airborne Multispectral Digital Camera", "AMDC"},
    {"Airborne Thematic Mapper Daedalus 1268", "ATM-Daedalus-1268"},
    {"Airborne Visible/Infrared Imaging Spectrometer", "AVIRIS"},
    {"Compact Airborne Spectrographic Imager", "CASI"},
    {"Digital Airborne Imaging Spectrometer", "DAIS"},
    {"High Resolution Imaging Spectrometer", "HIRIS"},
    {"Hyperspectral Mapper", "HyMap"},
    {"Light Detection and Ranging", "LIDAR"},
    {"Operational Modular Imaging Spectrometer 1", "OMIS1"},
    {"174-K Scanning Radiometer", "174-K"},
    {"Advanced Along-Track Scanning Radiometer", "AATSR"},
    {"Active Cavity Radiometer Irradiance Monitor", "ACRIM"},
    {"Atmospheric Infrared Sounder", "AIRS"},
    {"Advanced Land Imager", "ALI"},
    {"Radar Altimeter", "ALT"},
    {"Active Microwave Instrument", "AMI"},
    {"Active Microwave Instrument, SAR image mode", "AMI-SAR-I"},
    {"Active Microwave Instrument, SAR wave mode", "AMI-SAR-W"},
    {"Advanced Microwave Scanning Radiometer", "AMSR"},
    {"Advanced Microwave Scanning Radiometer for EOS", "AMSR-E"},
    {"Advanced Microwave Sounding Unit", "AMSU"},
    {"Advanced Microwave Sounding Unit-A", "AMSU-A"},
    {"Advanced Microwave Sounding Unit-B", "AMSU-B"},
    {"Argos Data Collection and Location System", "ARGOS"},
    {"Advanced Synthetic Aperture Radar", "ASAR"},
    {"Advanced Scatterometer", "ASCAT"},
    {"Advanced Spaceborne Thermal Emission and Reflection Radiometer", "ASTER"},
    {"ASTR-M", "ASTR-M"},
    {"Along-Track Scanning Radiometer", "ATSR"},
    {"Along-Track Scanning Radiometer 2", "ATSR-2"},
    {"Advanced Very High Resolution Radiometer", "AVHRR"},
    {"Advanced Very High Resolution Radiometer/2", "AVHRR-2"},
    {"Advanced Very High Resolution Radiometer/3", "AVHRR-3"},
    {"Advanced Visible and Near Infrared Radiometer", "AVNIR"},
    {"Advanced Wide Field Sensor", "AWiFS"},
    {"Balkan-2 Lidar", "Balkan-2"},
    {"BRK", "BRK"},
    {"BTVK", "BTVK"},
    {"BUFS-4 Backscatter Ultraviolet Spectrometer", "BUFS-4"},
    {"Clouds and the Earth's Radiant Energy System", "CERES"},
    {"Compact High Resolution Imaging Spectrometer", "CHRIS"},
    {"Cryogenic Infrared Spectrometers and Telescopes for the Atmosphere", "CRISTA"},
    {"Coastal Zone Color Scanner", "CZCS"},
    {"Data Collection System", "DCS"},
    {"DELTA-2", "DELTA-2"},
    {"Doppler Orbitography and Radio Positioning Integrated by Satellite", "DORIS"},
    {"DORIS Next Generation", "DORIS-NG"},
    {"Data Relay Transponder and Search and Rescue", "DRT-S&R"},
    {"Earth Observing Scanning Polarimeter", "EOSP"},
    {"Earth Radiation Budget Experiment", "ERBE"},
    {"Enhanced Thematic Mapper Plus", "ETM+"},
    {"Geostationary Earth Radiation Budget", "GERB"},
    {"Geoscience Laser Altimeter System", "GLAS"},
    {"Global Imager", "GLI"},
    {"Global Ozone Monitoring Experiment", "GOME"},
    {"Global Ozone Monitoring by Occultation of Stars", "GOMOS"},
    {"Humidity Sounder for Brazil", "HSB"},
    {"High Resolution Infrared Radiation Sounder/2", "HIRS/2"},
    {"High Resolution Infrared Radiation Sounder/3", "HIRS/3"},
    {"High Resolution Panchromatic Camera", "HR PAN"},
    {"Haute R\xe9solution G\xe9om\xe9trique", "HRG"},
    {"Haute R\xe9solution St\xe9r\xe9oscopique", "HRS"},
    {"Haute R\xe9solution Visible", "HRV"},
    {"Haute R\xe9solution Visible, panchromatique", "HRV-P"},
    {"Haute R\xe9solution Visible, multispectral", "HRV-XS"},
    {"Haute R\xe9solution Visible et Infrarouge", "HRVIR"},
    {"Hyperion Hyperspectral Imager", "Hyperion"},
    {"Improved Limb Atmospheric Spectrometer", "ILAS"},
    {"Improved Limb Atmospheric Spectrometer-II", "ILAS-II"},
    {"Interferometric Monitor for Greenhouse Gases", "IMG"},
    {"Imager", "IMAGER"},
    {"ISP", "ISP"},
    {"KFA-1000 Photographic Camera", "KFA-1000"},
    {"KFA-200 Photographic Camera", "KFA-200"},
    {"KFA-3000 Photographic Camera", "KFA-3000"},
    {"KGI-4 Photographic Camera", "KGI-4"},
    {"Klimat Infrared Radiometer", "Klimat"},
    {"Klimat-2 Infrared Radiometer", "Klimat-2"},
    {"KONDOR-2", "KONDOR-2"},
    {"KVR-1000 Panoramic Camera", "KVR-1000"},
    {"LATI", "LATI"},
    {"Linear Etalon Imaging Spectral Array", "LEISA"},
    {"Lightning Imaging Sensor", "LIS"},
    {"Linear Imaging Self-Scanning Sensor I", "LISS I"},
    {"Linear Imaging Self-Scanning Sensor II", "LISS II"},
    {"Linear Imaging Self-Scanning Sensor III", "LISS III"},
    {"Linear Imaging Self-Scanning Sensor IV", "LISS IV"},
    {"Laser Retro-Reflector", "LRR"},
    {"MODIS/ASTER Airborne Simulator", "MASTER"},
    {"Medium Resolution Imaging Spectrometer", "MERIS"},
    {"Multispectral Electronic Self-Scanning Radiometer", "MESSR"},
    {"Microwave Humidity Sounder", "MHS"},
    {"Multifrequency Imaging Microwave Radiometer", "MIMR"},
    {"Michelson Interferometer for Passive Atmospheric Sounding", "MIPAS"},
    {"Multi-angle Imaging SpectroRadiometer", "MISR"},
    {"MIVZA Microwave Radiometer", "MIVZA"},
    {"MIVZA-M Microwave Radiometer", "MIVZA-M"},
    {"MK-4 Multispectral Camera", "MK-4"},
    {"MK-4M Multispectral Camera", "MK-4M"},
    {"Moderate Resolution Imaging Spectroradiometer", "MODIS"},
    {"Measurements of Pollution in the Troposphere", "MOPITT"},
    {"Modular Optoelectronic Scanner", "MOS"},
    {"MR-2000 Radiometer", "MR-2000"},
    {"MR-2000M Radiometer", "MR-2000M"},
    {"MR-900 Radiometer", "MR-900"},
    {"MR-900B Radiometer", "MR-900B"},
    {"Multispectral Instrument", "MSI"},
    {"Microwave Scanning Radiometer", "MSR"},
    {"Multispectral Scanner", "MSS"},
    {"Microwave Sounding Unit", "MSU"},
    {"MSU-E Multispectral Scanner", "MSU-E"},
    {"MSU-E1 Multispectral Scanner", "MSU-E1"},
    {"MSU-E2 Multispectral Scanner", "MSU-E2"},
    {"MSU-S Multispectral Scanner", "MSU-S"},
    {"MSU-SK Multispectral Scanner", "MSU-SK"},
    {"MSU-V Multispectral Scanner", "MSU-V"},
    {"MTZA Microwave Radiometer", "MTZA"},
    {"Meteosat Visible and Infrared Imager", "MVIRI"},
    {"Microwave Radiometer", "MWR"},
    {"MZOAS", "MZOAS"},
    {"NASA Scatterometer", "NSCAT"},
    {"Ocean Colour Monitor", "OCM"},
    {"Ocean Colour and Temperature Scanner", "OCTS"},
    {"Operational Land Imager", "OLI"},
    {"Combined Operational Land Imager and Thermal Infrared Sensor", "OLI_TIRS"},
    {"Operational Linescan System", "OLS"},
    {"Optical Sensor", "OPS"},
    {"Optical Sensor Assembly", "OSA"},
    {"Panchromatic Camera", "PAN"},
    {"Polar Ozone and Aerosol Measurement II", "POAM2"},
    {"Polar Ozone and Aerosol Measurement III", "POAM3"},
    {"Polarization and Directionality of the Earth's Reflectances", "POLDER"},
    {"Precipitation Radar", "PR"},
    {"Precise Range and Range-rate Equipment", "PRARE"},
    {"R-225 Microwave Radiometer", "R-225"},
    {"R-600 Microwave Radiometer", "R-600"},
    {"Radar Altimeter", "RA"},
    {"Radar Altimeter 2", "RA-2"},
    {"Return Beam Vidicon", "RBV"},
    {"Retroreflector in Space", "RIS"},
    {"RLSBO Side-Looking Radar", "RLSBO"},
    {"RMK-2", "RMK-2"},
    {"Radiation Measurement System", "RMS"},
    {"Search and Rescue", "S&R"},
    {"Stratospheric Aerosol and Gas Experiment III", "SAGE III"},
    {"Synthetic Aperture Radar", "SAR"},
    {"SAR-10 Synthetic Aperture Radar", "SAR-10"},
    {"SAR-3 Synthetic Aperture Radar", "SAR-3"},
    {"SAR-70 Synthetic Aperture Radar", "SAR-70"},
    {"Seasat-A Satellite Scatterometer", "SASS"},
    {"Solar Backscatter Ultraviolet", "SBUV"},
    {"Scanner for Radiation Budget", "ScaRaB"},
    {"Scanning Imaging Absorption Spectrometer for Atmospheric Chartography", "SCIAMACHY"},
    {"SeaWinds Scatterometer", "SeaWinds"},
    {"Sea-viewing Wide Field-of-view Sensor", "SeaWiFS"},
    {"Space Environment Monitor", "SEM"},
    {"Spinning Enhanced Visible and Infrared Imager", "SEVIRI"},
    {"SFM-2 Spectrometer", "SFM-2"},
    {"SILVA", "SILVA"},
    {"SLR-3 Side-Looking Radar", "SLR-3"},
    {"Scanning Multichannel Microwave Radiometer", "SMMR"},
    {"Sounder", "SOUNDER"},
    {"SROSM Ozone Spectrometer", "SROSM"},
    {"Special Sensor Ionospheric Plasma Drift/Scintillation Meter", "SSIES"},
    {"Special Sensor Magnetometer", "SSM"},
    {"Special Sensor Microwave/Imager", "SSM/I"},
    {"Special Sensor Microwave/Temperature", "SSM/T"},
    {"Special Sensor Microwave/Water Vapor", "SSM/T2"},
    {"Stratospheric Sounding Unit", "SSU"},
    {"STR", "STR"},
    {"Solar X-ray Imager", "SXI"},
    {"Thermal Infrared Sensor", "TIRS"},
    {"TK-350 Topographic Camera", "TK-350"},
    {"Thematic Mapper", "TM"},
    {"TRMM Microwave Imager", "TMI"},
    {"Total Ozone Mapping Spectrometer", "TOMS"},
    {"Trasser-O", "Trasser-O"},
    {"Visible and Infrared Scanner", "VIRS"},
    {"Vegetation", "VGT"},
    {"Very High Resolution Radiometer", "VHRR"},
    {"Visible and Infrared Radiometer", "VIRR"},
    {"Visible and Infrared Spin Scan Radiometer", "VISSR"},
    {"Visible and Thermal Infrared Radiometer", "VTIR"},
    {"Weather Facsimile", "WEFAX"},
    {"Wide Field Sensor", "WiFS"},
};

// Writes only the two platform name fields, so it can be called before or after
// `AssignaInstrumentCatalegMD`. The row is a position in `TaulaPlataformes`: 30 writes "Landsat"
// as both short and full name.
int AssignaPlataformaCatalegMD(PLATAFORMA_INSTRUMENT *plataforma, uint32_t fila)
{
    // Both tests come before any write, so a refused call leaves the record as it was. The row is
    // unsigned, so a -1 passed by a caller becomes 4294967295 and fails the same comparison.
    if (!plataforma || fila >= N_PLATAFORMES) return 1;
    const PLATAFORMA_CATALEG &p = TaulaPlataformes[fila];
    // Row 1 leaves the descriptor "STB#Pl_Avio" itself in the short name, while the next line puts
    // the text of its message in the full name. `sizeof` gives the capacity only as long as the
    // field is an array inside the record.
    CopiaCadenaLimitada(plataforma->PlatformShortName, p.nom_curt, sizeof plataforma->PlatformShortName);
    CopiaNom(plataforma->PlatformFullName, sizeof plataforma->PlatformFullName, p.nom);
    return 0;
}

// Takes no account of the platform already in the record: Landsat with MODIS is accepted. A caller
// that wants only instruments the platform carries has to take the row from that platform's
// `instruments` list.
int AssignaInstrumentCatalegMD(PLATAFORMA_INSTRUMENT *plataforma, uint32_t fila)
{
    // This test also covers the unused places of a platform's list: their mark, 255, lies beyond
    // the last row, 193, so passing one returns 1 and changes nothing. That holds while the table
    // has no more than 255 rows.
    if (!plataforma || fila >= N_INSTRUMENTS) return 1;
    const INSTRUMENT_CATALEG &i = TaulaInstruments[fila];
    CopiaCadenaLimitada(plataforma->InstrumentShortName, i.nom_curt, sizeof plataforma->InstrumentShortName);
    // Row 4 gives "CMD" as short name and the text of "STB#Sen_CambraMetricaDigital" as full name,
    // each cut to its own field.
    CopiaNom(plataforma->InstrumentFullName, sizeof plataforma->InstrumentFullName, i.nom);
    return 0;
}
