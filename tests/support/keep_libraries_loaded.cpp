// GL drivers keep a few small allocations for the life of the process and are unloaded again
// when the last window closes. LeakSanitizer reports at exit, when the frames of an unloaded
// driver no longer name their module, so a suppression in lsan.supp by the driver's own function
// could not match them. Test programs that open windows therefore keep every library they load until exit:
// unloading is a no-op here, and the executable exports this definition (see tests/CMakeLists.txt)
// so that the drivers' own calls reach it. Leak checking of our own code is unaffected.
#include <dlfcn.h>

extern "C" int dlclose(void*) noexcept { return 0; }
