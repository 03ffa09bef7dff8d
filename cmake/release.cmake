# cmake -C cmake/release.cmake: the configuration of the release's programs,
# which the bench times too. The profile-guided step applies to the native
# build alone; cross builds leave it out.
set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
set(QUORVEL_TESTS OFF CACHE BOOL "Build the unit tests" FORCE)
set(QUORVEL_PGO ON CACHE BOOL "Optimise the Release build with a profile of the example log" FORCE)
