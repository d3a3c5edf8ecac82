# The loading benchmark reads the paladin that the character generator writes into the
# programs' folder.
target_compile_definitions(${name} PRIVATE CHARVIEW_PROGRAM_DIR="${CHARVIEW_PROGRAM_DIR}")
if(TARGET characters)
  add_dependencies(${name} characters)
endif()
