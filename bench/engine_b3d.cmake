# The B3D benchmark loads the same files with a peer importer (a Debian package) for ratios.
target_link_libraries(${name} PRIVATE engine)
find_package(assimp CONFIG QUIET)
if(TARGET assimp::assimp)
  target_link_libraries(${name} PRIVATE assimp::assimp)
  target_compile_definitions(${name} PRIVATE B3D_BENCH_ASSIMP=1)
endif()
