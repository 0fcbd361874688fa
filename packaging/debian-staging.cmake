# Runs inside CPack on the staged files, doing what debhelper would: programs
# stripped of their symbols and of the .comment and .note sections, man pages
# and the changelog compressed without a time stamp, so that the package is
# the same from one build to the next.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

file(GLOB programs ${staged}/bin/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_ARDENZA_STRIP} --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB_RECURSE man_pages ${staged}/share/man/*)
file(GLOB changelogs ${staged}/share/doc/*/changelog)
foreach(file IN LISTS man_pages changelogs)
  if(NOT file MATCHES "\\.gz$")
    execute_process(COMMAND gzip --best --no-name ${file} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
