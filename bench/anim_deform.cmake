# Deformation benchmarks of the character-animation library, in a program of their own
# because they count heap allocations by replacing the global allocation functions.
target_link_libraries(${name} PRIVATE anim)
