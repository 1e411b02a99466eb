# Run by CPack on the staged trees of the Debian packages, before they are packed. Each
# package (talvex, talvex-mpi) is staged below a folder of its own.
file(GLOB staged_trees LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT staged_trees)
  message(FATAL_ERROR "No staged package below ${CPACK_TEMPORARY_DIRECTORY}")
endif()

# The main package's licence text is what the copyright file replaces below.
set(license "${CPACK_TEMPORARY_DIRECTORY}/talvex${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/talvex/LICENSE")
if(NOT EXISTS "${license}")
  message(FATAL_ERROR "The staged package has no ${license}")
endif()

foreach(staged IN LISTS staged_trees)
  # Debian keeps the text of the GPL once for every package, in
  # /usr/share/common-licenses/GPL-3, and the copyright file points there.
  file(GLOB licenses "${staged}/share/doc/*/LICENSE")
  if(licenses)
    file(REMOVE ${licenses})
  endif()

  # The sections that only name the compiler go from the programs and their modules, as
  # Debian's own packaging tools strip them.
  file(GLOB programs "${staged}/bin/*" "${staged}/lib/*/talvex/*.so" "${staged}/lib/talvex/*.so")
  foreach(program IN LISTS programs)
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endforeach()

