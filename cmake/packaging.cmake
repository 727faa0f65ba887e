# Debian packages of the Linux build, one per install component:
#   dravenix         tools        the tool, the simulator, the lab, dravenix(1)
#   libdravenix0     runtime      libdravenix.so.0
#   libdravenix-dev  development  header, link, pkg-config, CMake package, reference
# scripts/release.sh configures with CMAKE_INSTALL_PREFIX=/usr and runs cpack.
set(DRAVENIX_DEBIAN_REVISION 1)
# The project has no mail address of its own yet. This one is a placeholder
# under a reserved domain (RFC 2606) that can never deliver; replace it once
# the developers have an address they read.
set(DRAVENIX_MAINTAINER "The Dravenix developers <maintainers@dravenix.example>")
set(_debver ${PROJECT_VERSION}-${DRAVENIX_DEBIAN_REVISION})

# Each package's /usr/share/doc/PACKAGE: copyright, the upstream changelog and
# the Debian changelog, compressed as Debian wants. Only component installs
# (the packages) carry them.
# The date honours SOURCE_DATE_EPOCH (release.sh sets it from the commit).
string(TIMESTAMP _now "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_debdoc ${PROJECT_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${_debdoc})
file(WRITE ${_debdoc}/changelog.Debian
"dravenix (${_debver}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}; see changelog.gz.

 -- ${DRAVENIX_MAINTAINER}  ${_now}
")
find_program(DRAVENIX_GZIP gzip REQUIRED)
execute_process(COMMAND ${DRAVENIX_GZIP} -9nf ${_debdoc}/changelog.Debian)
execute_process(COMMAND ${DRAVENIX_GZIP} -9nc ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  OUTPUT_FILE ${_debdoc}/changelog.gz)
foreach(_pair "tools;dravenix" "runtime;libdravenix0" "development;libdravenix-dev")
  list(GET _pair 0 _component)
  list(GET _pair 1 _package)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
      ${_debdoc}/changelog.Debian.gz ${_debdoc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_package}
    COMPONENT ${_component} EXCLUDE_FROM_ALL)
  # What lintian reports that is meant so, each with its reason.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian/${_package}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    COMPONENT ${_component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dravenix)
set(CPACK_PACKAGE_VENDOR "The Dravenix developers")
set(CPACK_PACKAGE_CONTACT "${DRAVENIX_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL tools runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DRAVENIX_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds libdravenix.so.0, which the tool needs, in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src/exports)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME dravenix)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
# The tool runs on the packaged library, so a library fix reaches it; the lab
# builds namespaces with ip(8) and sets their sysctl(8) switches.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libdravenix0 (= ${_debver}), iproute2, procps")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "find, configure and diagnose network printers
dravenix finds network printers and print servers on the host's local
networks by SNMPv1 broadcast, gives a device that still has its factory or
link-local address a usable IP address, and diagnoses why a named device
cannot be reached.

The package also carries dravenix-sim, a simulator of such devices, and
dravenix-lab, which builds a private network of namespaces to run it in.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libdravenix0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "find, configure and diagnose network printers - library
libdravenix finds network printers and print servers on the host's local
networks by SNMPv1 broadcast, gives unconfigured devices an address and
diagnoses why a device cannot be reached, through a small C interface.

This package holds the shared library.")
# ldconfig runs through libc's trigger (finish_debs.cmake drops the postinst
# and postrm CPack writes to call it as well).
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/libdravenix0.symbols
  ${PROJECT_BINARY_DIR}/debian-control/symbols COPYONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
  ${PROJECT_BINARY_DIR}/debian-control/symbols)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdravenix-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libdravenix0 (= ${_debver})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "find, configure and diagnose network printers - development files
libdravenix finds network printers and print servers on the host's local
networks by SNMPv1 broadcast, gives unconfigured devices an address and
diagnoses why a device cannot be reached, through a small C interface.

This package holds the header, the pkg-config file, the CMake package and
the reference documentation.")

# What CPack 3.25 cannot say: Multi-Arch, and no ldconfig calls beside the
# trigger. Each package is rebuilt from its own contents with those changes,
# owned by root, its times clamped to SOURCE_DATE_EPOCH.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/finish_debs.cmake)

include(CPack)
