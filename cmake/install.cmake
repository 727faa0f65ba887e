# What `cmake --install` puts under the prefix, by component:
#   tools        dravenix, dravenix-sim, dravenix-lab and the man page
#   runtime      libdravenix.so.0 (Linux), Dravenix.dll (Windows)
#   development  dravenix.h, the link library, dravenix.pc, the CMake package,
#                the reference documentation
# The Debian packages map one component each (cmake/packaging.cmake).
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/include/dravenix.h ${PROJECT_SOURCE_DIR}/include/dravenix_range.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(WIN32)
  install(TARGETS dravenix_dll
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/src/exports/Dravenix.def ${PROJECT_BINARY_DIR}/src/exports/Dravenix.lib
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  # The kit's own layout (the release zip): docs/, examples/ and a README at the top.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/reference.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION docs COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/win32/README.txt DESTINATION . COMPONENT development)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples COMPONENT development)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/docs/reference.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libdravenix-dev COMPONENT development)

include(CMakePackageConfigHelpers)

install(TARGETS dravenix dravenix-sim dravenix-lab
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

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

# dravenix(1), made from the tool's own --help at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_man ${PROJECT_BINARY_DIR}/man/dravenix.1)
add_custom_command(OUTPUT ${_man} ${_man}.gz
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/man/make_manpage.py
    --tool $<TARGET_FILE:dravenix> --sections ${PROJECT_SOURCE_DIR}/packaging/man/dravenix.1.in
    --version ${PROJECT_VERSION} --output ${_man}
  COMMAND gzip -9nf -k ${_man}
  DEPENDS dravenix ${PROJECT_SOURCE_DIR}/packaging/man/make_manpage.py
    ${PROJECT_SOURCE_DIR}/packaging/man/dravenix.1.in
  COMMENT "Making dravenix(1) from dravenix --help"
  VERBATIM)
add_custom_target(dravenix_manpage ALL DEPENDS ${_man} ${_man}.gz)
install(FILES ${_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

# dravenix-sim(1) and dravenix-lab(1) from their usage texts, when help2man is
# there (scripts/install-deps.sh installs it; release.sh requires it).
find_program(DRAVENIX_HELP2MAN help2man)
if(DRAVENIX_HELP2MAN)
  foreach(_pair "dravenix-sim;serve simulated printers' SNMP agents inside a lab namespace"
                "dravenix-lab;run a command in a private network lab of simulated printers")
    list(GET _pair 0 _tool)
    list(GET _pair 1 _what)
    set(_page ${PROJECT_BINARY_DIR}/man/${_tool}.1)
    add_custom_command(OUTPUT ${_page}.gz
      COMMAND ${DRAVENIX_HELP2MAN} --no-discard-stderr --no-info --name=${_what} --output=${_page}
        $<TARGET_FILE:${_tool}>
      COMMAND gzip -9nf ${_page}
      DEPENDS ${_tool}
      COMMENT "Making ${_tool}(1)"
      VERBATIM)
    add_custom_target(${_tool}_manpage ALL DEPENDS ${_page}.gz)
    install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endforeach()
else()
  message(STATUS "help2man not found: no man pages for dravenix-sim and dravenix-lab")
endif()
