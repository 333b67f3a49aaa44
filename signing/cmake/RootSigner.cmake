# Turns the root signer file (first line: the public key as 276 upper-case hex
# characters; the remaining lines: the CoInfo, joined by "\n") into the header
# root_signer.h with both values as byte arrays.
function(qxc_root_signer_header signer_file output)
  file(READ "${signer_file}" text)
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(FIND "${text}" "\n" newline)
  if(newline LESS 0)
    message(FATAL_ERROR "${signer_file}: needs the key line and at least one CoInfo line")
  endif()
  string(SUBSTRING "${text}" 0 ${newline} key)
  math(EXPR start "${newline} + 1")
  string(SUBSTRING "${text}" ${start} -1 coinfo)
  if(NOT key MATCHES "^[0-9A-F]+$")
    message(FATAL_ERROR "${signer_file}: the key line must be upper-case hexadecimal")
  endif()
  string(LENGTH "${key}" key_length)
  if(NOT key_length EQUAL 276)
    message(FATAL_ERROR "${signer_file}: the key must be 276 characters, not ${key_length}")
  endif()
  foreach(name key coinfo)
    string(HEX "${${name}}" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," ${name}_bytes "${hex}")
  endforeach()
  file(CONFIGURE OUTPUT "${output}" CONTENT
"// Generated from ${signer_file}.
#pragma once
inline constexpr char kBuiltInRootKey[] = {${key_bytes}};
inline constexpr char kBuiltInRootCoInfo[] = {${coinfo_bytes}};
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${signer_file}")
endfunction()
