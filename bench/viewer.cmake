# The bridge benchmark reads the generated characters from the programs' folder.
target_compile_definitions(${name} PRIVATE CHARVIEW_PROGRAM_DIR="${CHARVIEW_PROGRAM_DIR}")
add_dependencies(${name} characters)
