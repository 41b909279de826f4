// Brackets a statement that GCC 12 warns about wrongly: once a std::string concatenation is
// inlined it takes the copies inside it for overlapping ones (-Wrestrict), which they never are.
// Other compilers need nothing.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define KX_INICI_SENSE_AVIS_RESTRICT                                                                         \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define KX_FI_SENSE_AVIS_RESTRICT _Pragma("GCC diagnostic pop")
#else
#define KX_INICI_SENSE_AVIS_RESTRICT
#define KX_FI_SENSE_AVIS_RESTRICT
#endif
