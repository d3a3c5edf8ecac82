# Tests that read what a window shows on the X server run alone: another test's window on top
# would hide the pixels they read.
list(FIND runtime_gfx_gl_tests_TESTS "Graphics.FlipShowsTheBackBuffer" flip_test_index)
if(flip_test_index GREATER -1)
  set_tests_properties("Graphics.FlipShowsTheBackBuffer" PROPERTIES RUN_SERIAL TRUE)
endif()
