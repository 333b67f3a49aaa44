# Crypto++ from Debian's source package, built once as a static library for
# i686 MinGW into the build tree and kept there.
set(QXC_CRYPTOPP_DIR ${CMAKE_BINARY_DIR}/deps/cryptopp-i686)
if(NOT EXISTS ${QXC_CRYPTOPP_DIR}/.built)
  message(STATUS "Building Crypto++ into ${QXC_CRYPTOPP_DIR}")
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../deps/build-cryptopp.sh ${QXC_CRYPTOPP_DIR}
    RESULT_VARIABLE cryptopp_result)
  if(NOT cryptopp_result EQUAL 0)
    message(FATAL_ERROR "Crypto++ did not build (see ${QXC_CRYPTOPP_DIR}/build.log)")
  endif()
endif()
add_library(cryptopp STATIC IMPORTED GLOBAL)
set_target_properties(cryptopp PROPERTIES
  IMPORTED_LOCATION ${QXC_CRYPTOPP_DIR}/lib/libcryptopp.a
  INTERFACE_INCLUDE_DIRECTORIES ${QXC_CRYPTOPP_DIR}/include)
