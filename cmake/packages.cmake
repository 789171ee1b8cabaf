# The Debian packages, made by `cpack -G DEB` in the build directory:
#   ws41            the programs ws41, ws41cfg, ws41-console, ws41-render and
#                   their man pages (component programs)
#   libdoorkit-dev  the door kit: headers, static and shared library, the CMake
#                   and pkg-config files, the reference, the README and examples
#                   (component kit)
# Name, version and description come from project() in the top
# CMakeLists.txt; the copyright from WS41_COPYRIGHT beside it. The libraries
# each program needs are found by dpkg-shlibdeps (Debian's dpkg-dev).
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPack's own default summary: then CPackDeb takes the first line of each
# package's description below as that package's synopsis, rather than
# putting one summary before both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VENDOR "${WS41_MAINTAINER}")
set(CPACK_PACKAGE_CONTACT "${WS41_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL programs kit)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WS41_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ws41)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${PROJECT_DESCRIPTION}
A bulletin-board system starts ws41 for one caller: it reads the BBS's drop
file, lets the caller change the auto-message and writes the bulletin screens
that the BBS shows to later callers, while the sysop watches the call.
ws41cfg sets the door up, ws41-console watches a call from another terminal
and ws41-render shows a screen file as a caller sees it.")

set(CPACK_DEBIAN_KIT_PACKAGE_NAME libdoorkit-dev)
set(CPACK_DEBIAN_KIT_PACKAGE_SECTION libdevel)
# The shared library carries its name in the package's shlibs file, so that
# a door linked against it depends on this package.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader's cache is made again by dpkg's trigger once the library is in
# place or gone.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packages/libdoorkit-dev/triggers
     CONTENT "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_KIT_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packages/libdoorkit-dev/triggers)
set(CPACK_DEBIAN_KIT_DESCRIPTION "door kit for bulletin-board system doors (development files)
The kit that ws41 stands on, for writing other doors in C++20: start-up from
the command line and the BBS's drop files, the caller's terminal in plain
text, ANSI or AVATAR with the sysop's mirror of it, input that keeps the
call's time rules and the sysop's keys, and the exit with the drop file
written back. Headers, the static and shared library, CMake and pkg-config
files, the HTML reference and example doors.")

# Each package's copyright file and changelog, as Debian keeps them:
# share/doc/<package>/. The changelog's one entry is this release, dated by
# SOURCE_DATE_EPOCH when it is set (a reproducible build), else today.
string(TIMESTAMP WS41_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_program(WS41_GZIP gzip REQUIRED)
foreach(package ws41 libdoorkit-dev)
  if(package STREQUAL ws41)
    set(component programs)
  else()
    set(component kit)
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packages/${package}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${WS41_COPYRIGHT}
License: ${WS41_LICENSE}
")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packages/${package}/changelog CONTENT
"${package} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${WS41_MAINTAINER}  ${WS41_PACKAGE_DATE}
")
  execute_process(COMMAND ${WS41_GZIP} -9nkf changelog
                  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/packages/${package}
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/packages/${package}/copyright
                ${PROJECT_BINARY_DIR}/packages/${package}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
