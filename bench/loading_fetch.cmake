# The HTTP client benchmark: the loading library, and the tests' loopback server (header-only).
target_link_libraries(${name} PRIVATE loading)
