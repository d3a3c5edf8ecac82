#pragma once
// TUtility: small helpers of the engine.

class TUtility {
public:
    // Moves current towards target by the fraction rate of the distance between them:
    // current + (target - current) * rate. Rate 0 keeps current, 1 reaches target.
    static float UpdateValue(float current, float target, float rate) {
        return current + (target - current) * rate;
    }
};
