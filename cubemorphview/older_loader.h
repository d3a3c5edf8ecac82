#pragma once
// The older skeletal-animation reader: the format of XMLCalAnimationLoader, except that every
// keyframe must carry a TRANSLATION element. A keyframe without one refuses the file with "No
// Translation keyframe data" (the current reader takes (0, 0, 0)).

#include <memory>

#include "loading/loader.h"

class CalCoreAnimation;

namespace older {

class XMLCalAnimationLoader : public ::XMLCalAnimationLoader {
protected:
    bool missingTranslation(CalVector& translation) const override;
};

// A new older reader with skel = skeleton, run on source: the animation, or Null.
std::shared_ptr<CalCoreAnimation> LoadCoreAnimation(const LoadSource& source,
                                                    std::shared_ptr<CalCoreSkeleton> skeleton);

}  // namespace older
