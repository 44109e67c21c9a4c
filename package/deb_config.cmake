# Read by cpack for each generator, before the tree is installed into the
# package's folder (CPACK_PROJECT_CONFIG_FILE). For the Debian package: the
# Maintainer field. It is CAP_PACKAGE_MAINTAINER as given at configure time,
# or as given to cpack (cpack -G DEB -D CAP_PACKAGE_MAINTAINER="Name <mail>");
# without one, with one that is not "Name <mail>", or with a mail address on
# localhost (which build folders configured before this check carry as
# their default), no package is made.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT DEFINED CAP_PACKAGE_MAINTAINER)
    set(CAP_PACKAGE_MAINTAINER "${CPACK_CAP_PACKAGE_MAINTAINER}")
  endif()
  set(shape "^[^<>]*[^<> ] <[^<>@ ]+@[^<> ]+>$")
  set(local "@(localhost|127\\.0\\.0\\.1)(\\.localdomain)?>$")
  if(NOT CAP_PACKAGE_MAINTAINER MATCHES "${shape}" OR CAP_PACKAGE_MAINTAINER MATCHES "${local}")
    message(FATAL_ERROR "The Debian package needs its maintainer as \"Name <mail>\", with a mail address "
                        "off this machine, not \"${CAP_PACKAGE_MAINTAINER}\": configure with "
                        "-DCAP_PACKAGE_MAINTAINER=\"Name <mail>\"")
  endif()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CAP_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_CONTACT "${CAP_PACKAGE_MAINTAINER}")
endif()
