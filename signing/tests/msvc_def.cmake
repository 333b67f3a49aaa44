# Keeps the Microsoft names of the library's .def file: an import library
# for callers built with the Microsoft ABI.
file(STRINGS ${IN} lines)
set(out "LIBRARY QXCrypt.dll\nEXPORTS\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *(\"[^\"]+\") *=")
    string(APPEND out "  ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
file(WRITE ${OUT} "${out}")
