# The install tests' prefix: `cmake -DBUILD=<build tree> -DPREFIX=<prefix> -P` installs
# the build tree into a fresh prefix and leaves its bin/ read-only, as /usr/bin is to a
# user; with -DREMOVE=ON it only takes the prefix away again.
if(NOT IS_ABSOLUTE "${PREFIX}")
  message(FATAL_ERROR "PREFIX must be an absolute path")
endif()
if(IS_DIRECTORY "${PREFIX}/bin")
  file(CHMOD "${PREFIX}/bin" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
file(REMOVE_RECURSE "${PREFIX}")
if(REMOVE)
  return()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${PREFIX}/bin" PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
