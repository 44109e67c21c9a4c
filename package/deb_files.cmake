# Run by cpack once the tree is installed into the package's folder and
# before the package is made (CPACK_PRE_BUILD_SCRIPTS). For the Debian
# package it adds what Debian expects of the installed files:
#   - the manual pages compressed with gzip -9n (no name, no time stamp);
#   - /usr/share/doc/capview/changelog.gz, this release's entry in Debian's
#     changelog format, signed by the maintainer;
#   - the Depends field, from dpkg-shlibdeps on the programs and the MQ
#     library when dpkg-shlibdeps is there (else the fallback set in
#     CMakeLists.txt).
# The dependencies are found here rather than by CPack itself, because
# CPack then also runs ldconfig after installing and removing the package
# whenever a shared library lies anywhere under /usr/lib. libmqm_r.so lies
# in the private folder /usr/lib/capview, which ldconfig does not read.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
find_program(CAP_GZIP gzip)
if(NOT CAP_GZIP)
  message(FATAL_ERROR "gzip is needed to make the Debian package")
endif()
function(cap_gzip file)
  execute_process(COMMAND "${CAP_GZIP}" -9nf "${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
endfunction()

file(GLOB pages "${usr}/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  cap_gzip("${page}")
endforeach()

file(READ "${CPACK_CAP_SOURCE_DIR}/package/changelog.in" changelog)
string(CONFIGURE "${changelog}" changelog @ONLY)
file(WRITE "${usr}/share/doc/capview/changelog" "${changelog}")
cap_gzip("${usr}/share/doc/capview/changelog")

find_program(CAP_SHLIBDEPS dpkg-shlibdeps)
if(CAP_SHLIBDEPS)
  file(GLOB binaries "${usr}/bin/*" "${usr}/lib/capview/*.so")
  # dpkg-shlibdeps wants a debian/control beside it; an empty one will do.
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
  file(REMOVE_RECURSE "${work}")
  file(WRITE "${work}/debian/control" "")
  execute_process(COMMAND "${CAP_SHLIBDEPS}" --ignore-missing-info -O ${binaries}
                  WORKING_DIRECTORY "${work}"
                  OUTPUT_VARIABLE found
                  ERROR_VARIABLE errors
                  RESULT_VARIABLE rc)
  file(REMOVE_RECURSE "${work}")
  if(NOT rc EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies: ${errors}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
