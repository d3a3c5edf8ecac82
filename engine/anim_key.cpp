#include "engine/anim_key.h"

#include <algorithm>

namespace {
size_t KeySlots(int32_t last_frame) {
    return static_cast<size_t>(std::max(last_frame, 0)) + 1;
}
}  // namespace

TAnimationKeys::TAnimationKeys(int32_t last_frame)
    : frames(last_frame),
      flags(KeySlots(last_frame)),
      px(KeySlots(last_frame)),
      py(KeySlots(last_frame)),
      pz(KeySlots(last_frame)),
      sx(KeySlots(last_frame)),
      sy(KeySlots(last_frame)),
      sz(KeySlots(last_frame)),
      qw(KeySlots(last_frame)),
      qx(KeySlots(last_frame)),
      qy(KeySlots(last_frame)),
      qz(KeySlots(last_frame)) {}

std::shared_ptr<TAnimationKeys> TAnimationKeys::Copy() {
    auto copy = New();
    copy->frames = frames;
    copy->flags = flags;
    copy->px = px, copy->py = py, copy->pz = pz;
    copy->sx = sx, copy->sy = sy, copy->sz = sz;
    copy->qw = qw, copy->qx = qx, copy->qy = qy, copy->qz = qz;
    return copy;
}

void TAnimationKeys::Resize(int32_t last_frame) {
    frames = last_frame;
    const size_t n = KeySlots(last_frame);
    flags.resize(n);
    for (auto* a : {&px, &py, &pz, &sx, &sy, &sz, &qw, &qx, &qy, &qz}) a->resize(n);
}

int32_t TAnimationKeys::UsableFrames() const {
    size_t n = flags.size();
    for (const auto* a : {&px, &py, &pz, &qw, &qx, &qy, &qz}) n = std::min(n, a->size());
    return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
}
