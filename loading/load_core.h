#pragma once
// The one-line loading functions the programs call: each reads one character file (a byte bank
// with the file's contents, or a path) with a fresh reader and returns the core object, or null
// when the file is missing, of another kind or malformed. XML parse errors pass through.

#include <memory>

#include "loading/loader.h"

class CalCoreAnimatedMorph;
class CalCoreAnimation;
class CalCoreMaterial;
class CalCoreMesh;
class CalCoreSkeleton;

std::shared_ptr<CalCoreSkeleton> LoadCoreSkeleton(const LoadSource& source);
std::shared_ptr<CalCoreMesh> LoadCoreMesh(const LoadSource& source);
// The skeleton (loaded first; null allowed) is the one whose root bones' keyframes are turned
// like the root bones themselves; with null they are read as written.
std::shared_ptr<CalCoreAnimation> LoadCoreAnimation(const LoadSource& source,
                                                    std::shared_ptr<CalCoreSkeleton> skeleton);
std::shared_ptr<CalCoreAnimatedMorph> LoadCoreAnimatedMorph(const LoadSource& source);
std::shared_ptr<CalCoreMaterial> LoadCoreMaterial(const LoadSource& source);
