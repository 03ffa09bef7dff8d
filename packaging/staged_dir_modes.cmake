# Run by cpack on the staged files, before it packs them. install() gives the
# files their modes (0644, programs 0755), but the directories it creates on
# the way are made under the umask of the build; a package wants them 0755
# whatever that umask is.
file(GLOB_RECURSE staged_entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS staged_entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
