# Run by CPack on the staged tree of the Debian package, before it is packed.
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# Debian keeps the text of the GPL once for every package, in
# /usr/share/common-licenses/GPL-3, and the copyright file points there.
set(license "${staged}/share/doc/talvex/LICENSE")
if(NOT EXISTS "${license}")
  message(FATAL_ERROR "The staged package has no ${license}")
endif()
file(REMOVE "${license}")

# The sections that only name the compiler go from the programs and their modules, as
# Debian's own packaging tools strip them.
file(GLOB programs "${staged}/bin/*" "${staged}/lib/*/talvex/*.so" "${staged}/lib/talvex/*.so")
foreach(program IN LISTS programs)
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
