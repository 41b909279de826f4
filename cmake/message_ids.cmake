# Writes the header of one message set from its definition file: each "#define Descriptor
# Number" of data/<set>.DST becomes a constant in namespace msg_<set>, so that code names a
# message by its descriptor. Run as: cmake -DDST=<file> -DSET=<name> -DOUT=<header> -P <this>.
file(STRINGS "${DST}" _lines)
set(_body "")
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "\r$" "" _line "${_line}")
  if(_line MATCHES "^#define[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+([0-9]+)[ \t]*$")
    string(APPEND _body "inline constexpr uint16_t ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2};\n")
  elseif(NOT _line STREQUAL "")
    message(FATAL_ERROR "${DST}: not a message definition: ${_line}")
  endif()
endforeach()
set(_text "// Generated from data/${SET}.DST at build time: the numbers of the messages of set \"${SET}\" by\n// descriptor. Add a message with tools/add-message.sh, never here.\n#pragma once\n\n#include <cstdint>\n\nnamespace msg_${SET}\n{\n${_body}} // namespace msg_${SET}\n")
# Rewritten only when it changes, so that a new message recompiles only what uses its set.
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE "${OUT}.tmp" "${_text}")
file(RENAME "${OUT}.tmp" "${OUT}")
