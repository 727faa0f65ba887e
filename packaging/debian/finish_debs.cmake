# Run by cpack after it made the Debian packages (CPACK_POST_BUILD_SCRIPTS).
# Rebuilds each package from its own contents with what CPack 3.25 cannot
# say itself:
#   - Multi-Arch: same for libdravenix0 and libdravenix-dev;
#   - no postinst/postrm that only call ldconfig: libc's trigger (the
#     package's triggers file) runs it;
#   - no .comment section in the binaries (CPack's strip leaves it, as
#     Debian's own tools would not), the md5sums made again to match;
#   - owner root:root, file times set to SOURCE_DATE_EPOCH, so one commit
#     gives byte-identical packages.
find_program(_dpkg_deb dpkg-deb REQUIRED)
find_program(_objcopy objcopy REQUIRED)
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_root ${_deb}.d)
  file(REMOVE_RECURSE ${_root})
  execute_process(COMMAND ${_dpkg_deb} -R ${_deb} ${_root} COMMAND_ERROR_IS_FATAL ANY)

  file(READ ${_root}/DEBIAN/control _control)
  if(_control MATCHES "\nPackage: (libdravenix0|libdravenix-dev)\n" OR _control MATCHES "^Package: (libdravenix0|libdravenix-dev)\n")
    string(REGEX REPLACE "Architecture: ([^\n]*)\n" "Architecture: \\1\nMulti-Arch: same\n" _control "${_control}")
    if(NOT _control MATCHES "\nMulti-Arch: same\n")
      message(FATAL_ERROR "${_deb}: could not add Multi-Arch")
    endif()
    file(WRITE ${_root}/DEBIAN/control "${_control}")
  endif()

  foreach(_script postinst postrm)
    if(EXISTS ${_root}/DEBIAN/${_script})
      file(STRINGS ${_root}/DEBIAN/${_script} _lines)
      set(_other "")
      foreach(_line IN LISTS _lines)
        if(NOT _line MATCHES "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi|)$")
          string(APPEND _other "${_line}\n")
        endif()
      endforeach()
      if(_other STREQUAL "")
        file(REMOVE ${_root}/DEBIAN/${_script})
      else()
        message(FATAL_ERROR "${_deb}: ${_script} does more than call ldconfig:\n${_other}")
      endif()
    endif()
  endforeach()

  file(GLOB _elves ${_root}/usr/bin/* ${_root}/usr/lib/*/*.so.*.*)
  foreach(_elf IN LISTS _elves)
    if(NOT IS_SYMLINK ${_elf})
      execute_process(COMMAND ${_objcopy} --remove-section=.comment --remove-section=.note ${_elf}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  if(_elves)
    execute_process(COMMAND sh -c "find usr -type f | LC_ALL=C sort | xargs md5sum > DEBIAN/md5sums"
      WORKING_DIRECTORY ${_root} COMMAND_ERROR_IS_FATAL ANY)
  endif()

  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    # dpkg-deb clamps times to SOURCE_DATE_EPOCH already; older files keep
    # theirs, so every file gets it outright.
    execute_process(COMMAND find ${_root} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE ${_deb})
  execute_process(COMMAND ${_dpkg_deb} --root-owner-group -Zxz --build ${_root} ${_deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${_root})
endforeach()
