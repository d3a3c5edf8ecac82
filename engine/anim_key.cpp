/*
 * Builds, copies, resizes and measures the per-frame key arrays of one bone. Every size comes from
 * KeySlots, which turns a last frame number into an element count.
 */
#include "engine/anim_key.h"

#include <algorithm>

namespace {
size_t KeySlots(int32_t last_frame) {
    // A negative last frame clamps to one slot: -3 gives 1, and 10 gives 11.
    return static_cast<size_t>(std::max(last_frame, 0)) + 1;
}
}  // namespace

// The arrays start empty here (not with their one default element) and are allocated once.
TAnimationKeys::TAnimationKeys(int32_t last_frame, int32_t room)
    : frames(last_frame), flags(), px(), py(), pz(), sx(), sy(), sz(), qw(), qx(), qy(), qz() {
    const size_t n = KeySlots(last_frame);
    // With last_frame 10 and room 20, 21 elements are reserved and 11 filled, so Resize up to
    // frame 20 keeps the storage in place.
    const size_t capacity = std::max(n, KeySlots(room));
    flags.reserve(capacity);
    flags.assign(n, 0);
    for (auto* a : {&px, &py, &pz, &sx, &sy, &sz, &qw, &qx, &qy, &qz}) {
        a->reserve(capacity);
        a->assign(n, 0.0f);
    }
}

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
    // The scale arrays are left out of the minimum.
    for (const auto* a : {&px, &py, &pz, &qw, &qx, &qy, &qz}) n = std::min(n, a->size());
    return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
}
