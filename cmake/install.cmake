# What `cmake --install` puts under the prefix, by component:
#   tools        dravenix, dravenix-sim, dravenix-lab and the man page
#   runtime      libdravenix.so.0 (Linux), Dravenix.dll (Windows)
#   development  dravenix.h, the link library, dravenix.pc, the CMake package,
#                the reference documentation
# The Debian packages map one component each (cmake/packaging.cmake).
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/include/dravenix.h ${PROJECT_SOURCE_DIR}/include/dravenix_search_stats.h
  ${PROJECT_SOURCE_DIR}/include/dravenix_range.h ${PROJECT_SOURCE_DIR}/include/dravenix_config.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(WIN32)
  # The kit holds both architectures: the DLL, its two import libraries and
  # its .def in x86/ or x64/, the header and the rest shared. The mingw32 and
  # mingw64 trees install into the same prefix.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_kit_arch x64)
    set(_kit_def ${PROJECT_BINARY_DIR}/src/exports/Dravenix_link.def)  # plain names, as exported
  else()
    set(_kit_arch x86)
    set(_kit_def ${PROJECT_SOURCE_DIR}/src/exports/Dravenix.def)
  endif()
  install(TARGETS dravenix_dll
    RUNTIME DESTINATION ${_kit_arch} COMPONENT runtime
    ARCHIVE DESTINATION ${_kit_arch} COMPONENT development)
  install(FILES ${_kit_def} DESTINATION ${_kit_arch} RENAME Dravenix.def COMPONENT development)
  install(FILES ${PROJECT_BINARY_DIR}/src/exports/Dravenix.lib DESTINATION ${_kit_arch} COMPONENT development)
  # The kit's own layout (the release zip): docs/, examples/ and a README at the top.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/reference.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION docs COMPONENT development)
  # The overview links the page of each export under reference/.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/reference DESTINATION docs COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/win32/README.txt ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
    DESTINATION . COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT development)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples COMPONENT development)
  return()
endif()

include(CMakePackageConfigHelpers)

install(TARGETS dravenix dravenix-sim dravenix-lab
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# The tool finds libdravenix.so.0 beside it under any prefix, so the tree may
# move; under /usr the system's search path finds it (and Debian forbids an
# RPATH there).
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  file(RELATIVE_PATH _libfrombin /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(dravenix PROPERTIES INSTALL_RPATH "$ORIGIN/${_libfrombin}")
endif()

target_include_directories(dravenix_shared INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS dravenix_shared EXPORT DravenixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)

# The CMake package: find_package(Dravenix) -> Dravenix::dravenix.
set(_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Dravenix)
install(EXPORT DravenixTargets NAMESPACE Dravenix:: DESTINATION ${_cmakedir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DravenixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DravenixConfig.cmake INSTALL_DESTINATION ${_cmakedir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DravenixConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DravenixConfig.cmake ${PROJECT_BINARY_DIR}/DravenixConfigVersion.cmake
  DESTINATION ${_cmakedir} COMPONENT development)

# dravenix.pc finds the prefix from its own place, so any prefix works and
# the tree may move; the system's own prefix (the Debian packages) is
# written as it is, which keeps pkg-config's flags plain.
set(_pcdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(DRAVENIX_PC_PREFIX /usr)
else()
  file(RELATIVE_PATH _up /root/${_pcdir} /root)
  string(REGEX REPLACE "/$" "" _up "${_up}")
  set(DRAVENIX_PC_PREFIX "\${pcfiledir}/${_up}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/dravenix.pc.in ${PROJECT_BINARY_DIR}/dravenix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dravenix.pc DESTINATION ${_pcdir} COMPONENT development)

# The man pages. dravenix(1), dravenix-sim(1) and dravenix-lab(1) are made
# from each program's own list of its options (--describe-options) and a
# template; dravenix-scenario(5) is written as it is.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(DRAVENIX_GZIP gzip REQUIRED)
set(_mandir ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${_mandir})
foreach(_tool dravenix dravenix-sim dravenix-lab)
  set(_page ${_mandir}/${_tool}.1)
  set(_template ${PROJECT_SOURCE_DIR}/packaging/man/${_tool}.1.in)
  add_custom_command(OUTPUT ${_page} ${_page}.gz
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/man/make_manpage.py
      --tool $<TARGET_FILE:${_tool}> --template ${_template} --version ${PROJECT_VERSION} --output ${_page}
    COMMAND ${DRAVENIX_GZIP} -9nf -k ${_page}
    DEPENDS ${_tool} ${PROJECT_SOURCE_DIR}/packaging/man/make_manpage.py ${_template}
    COMMENT "Making ${_tool}(1)"
    VERBATIM)
  add_custom_target(${_tool}_manpage ALL DEPENDS ${_page} ${_page}.gz)
  install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endforeach()
set(_page ${_mandir}/dravenix-scenario.5)
add_custom_command(OUTPUT ${_page}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/man/dravenix-scenario.5 ${_page}
  COMMAND ${DRAVENIX_GZIP} -9nf ${_page}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/dravenix-scenario.5
  COMMENT "Compressing dravenix-scenario(5)"
  VERBATIM)
add_custom_target(dravenix-scenario_manpage ALL DEPENDS ${_page}.gz)
install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT tools)

# The documents the tool and the man pages point to, with the licence texts.
# Debian wants documents of more than 4 kB compressed; the schema stays plain
# for validators to read.
set(_docdir ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${_docdir})
foreach(_pair "docs/reference.md;reference.md" "docs/cli-json.md;cli-json.md"
              "tools/sim/README.md;scenario-format.md")
  list(GET _pair 0 _from)
  list(GET _pair 1 _to)
  add_custom_command(OUTPUT ${_docdir}/${_to}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${_from} ${_docdir}/${_to}
    COMMAND ${DRAVENIX_GZIP} -9nf ${_docdir}/${_to}
    DEPENDS ${PROJECT_SOURCE_DIR}/${_from}
    VERBATIM)
  list(APPEND _docs ${_docdir}/${_to}.gz)
endforeach()
add_custom_target(dravenix_docs ALL DEPENDS ${_docs})
install(FILES ${_docdir}/reference.md.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libdravenix-dev COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/reference
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libdravenix-dev COMPONENT development)
install(FILES ${_docdir}/cli-json.md.gz ${PROJECT_SOURCE_DIR}/docs/cli-json.schema.json ${_docdir}/scenario-format.md.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dravenix COMPONENT tools)
