/*
 * Supplies the older animation reader: an override for keyframes that lack a translation, and a
 * one-call loader.
 */
#include "cubemorphview/older_loader.h"

#include "anim/core_animation.h"
#include "anim/vector.h"
#include "runtime/debug_log.h"

namespace older {

bool XMLCalAnimationLoader::missingTranslation(CalVector&) const {
    rt::DebugLog("No Translation keyframe data");
    // Returning false makes the reader refuse the whole file instead of substituting a default
    // translation.
    return false;
}

std::shared_ptr<CalCoreAnimation> LoadCoreAnimation(const LoadSource& source,
                                                    std::shared_ptr<CalCoreSkeleton> skeleton) {
    XMLCalAnimationLoader loader;
    loader.skel = std::move(skeleton);
    return loader.Load(source).as<CalCoreAnimation>();
}

}  // namespace older
