#include "engine/phase_twin.h"

#include <algorithm>
#include <cmath>

#include "engine/constants.h"
#include "engine/engine.h"

namespace sonivex {

void PhaseTwin::start(Engine& engine, double t) {
    // The all-pass corners move on the prewarped frequency scale, in equal
    // ratios: every frequency turns while a corner passes it, none in a rush.
    const AllpassCrossover::Coefficients& bass = engine.bass().crossover().target;
    bassH_ = std::log(warped(bass.k1));
    k2_ = bass.k2;
    k3_ = bass.k3;
    exciterH_ = std::log(warped(engine.exciter().crossover().target.k1));
    topH_ = std::log(std::tan(kPi * kUnwoundAllpassShare));
    highH_ = std::log(std::tan(kPi * std::min(kHighHz, 0.4 * rate_) / rate_));
    shelfK_ = 1 - std::exp(-2 * kPi * kShelfShare * BassStage::kSplitHz / rate_);
    // The low band goes through the bass stage's own shaper, and gets the
    // gain its normalisation gives the effect's, frame by frame.
    shaper_ = engine.bass().shaper();
    drive_ = engine.bass().driveCurrent();
    constexpr float kSmall = 0.01f;
    slope_ = shaper_.lookup(kSmall) / kSmall;
    for (int c = 0; c < 3; ++c)
        bassState_[c] = exciterState_[c] = liftExciterState_[c] = s2_[c] = s3_[c] = shelfState_[c] = 0;
    t_ = -1;
    setPhase(t);
    highPass_.reset();
    midHighPass_.reset();
    liftHighPass_.design(static_cast<float>(rate_), static_cast<float>(kCornerHz));
    liftHighPass_.reset();
    liftMidHighPass_.target = liftHighPass_.target;
    liftMidHighPass_.reset();
    StereoStage& st = engine.stereo();
    gain_ = st.gainLeft();
    amount_ = channels_ == 2 ? st.amount() : 0.0;
    b_ = st.targetB();
    beta_ = st.targetBeta();
    gamma_ = st.targetGamma();
    scale_ = st.outputScale();
    const float delay = std::max(1.0f, st.delayTarget());
    whole_ = static_cast<int>(delay);
    frac_ = delay - static_cast<float>(whole_);
    ringLength_ = std::min(kRing, whole_ + 2);
    for (int i = 0; i < ringLength_; ++i) ring_[i] = 0;
    write_ = 0;
    hx1_ = hx2_ = hy1_ = hy2_ = 0;
}

void PhaseTwin::setPhase(double t) {
    if (t == t_) return;
    t_ = t;
    // The all-pass corners: both from the top of the range down to the
    // treble split (where the exciter's is home), then the bass corner on
    // to its own.
    const double treble = raisedCosine(t / kTrebleShare);
    const double bass = raisedCosine((t - kTrebleShare) / (kCornersShare - kTrebleShare));
    ke_ = coefficient(treble * exciterH_ + (1 - treble) * topH_);
    kb_ = coefficient(t <= kTrebleShare ? treble * highH_ + (1 - treble) * topH_ : bass * bassH_ + (1 - bass) * highH_);
    // Only once the bass corner is home does the low band move onto the
    // crossover's own: the two sections split the bands only while their
    // corners match, and apart they lifted the mid-range on the way.
    weight_ = raisedCosine((t - kCornersShare) / (1 - kCornersShare));
    const double corner = kUnwoundCornerHz * std::pow(kCornerHz / kUnwoundCornerHz, raisedCosine(t));
    highPass_.design(static_cast<float>(rate_), static_cast<float>(corner));
    highPass_.current = highPass_.target;
    // The widening's lane has the same high-pass: its coefficients, not a
    // second design.
    midHighPass_.target = midHighPass_.current = highPass_.target;
}

double PhaseTwin::lane(double u, int c, double bassGain) {
    const double a = u - kb_ * bassState_[c];
    const double first = bassState_[c] + kb_ * a;
    bassState_[c] = a;
    // The crossover's second-order section, at its own design.
    const double b = u - k3_ * s3_[c];
    const double second = s3_[c] + k3_ * b;
    const double d = b - k2_ * s2_[c];
    s3_[c] = s2_[c] + k2_ * d;
    s2_[c] = d;
    // The low band: the crossover's own once the corners are home, before
    // that a first-order low-pass of the section, which stays within a
    // right angle of it.
    shelfState_[c] += shelfK_ * (first - shelfState_[c]);
    const double low = (1 - weight_) * shelfState_[c] + weight_ * 0.5 * (first + second);
    // Shaped as the effect shapes it (the effect's bands have the opposite
    // sign of these sections), or for the widening's lane at the shaper's
    // slope.
    const double shaped = c < 2 ? -bassGain * shaper_.lookup(static_cast<float>(-drive_ * low))
                                : bassGain * slope_ * drive_ * low;
    const double lift = share_ * (shaped - low);
    const double e = first - ke_ * exciterState_[c];
    const double q = exciterState_[c] + ke_ * e;
    exciterState_[c] = e;
    const double el = lift - ke_ * liftExciterState_[c];
    const double ql = liftExciterState_[c] + ke_ * el;
    liftExciterState_[c] = el;
    // The lift goes through the effect's own high-pass from the start: the
    // effect lifts none of the deep bass that high-pass takes away.
    const double dryPart = c < 2 ? highPass_.filter(q, c) : midHighPass_.filter(q, 0);
    const double liftPart = c < 2 ? liftHighPass_.filter(ql, c) : liftMidHighPass_.filter(ql, 0);
    return (1 + share_ * (gain_ - 1)) * (dryPart + liftPart);
}

void PhaseTwin::step(const float* x, float* y, double bassGain) {
    if (channels_ != 2) {
        y[0] = static_cast<float>(lane(x[0], 0, bassGain));
        return;
    }
    const double l = lane(x[0], 0, bassGain), r = lane(x[1], 1, bassGain);
    // The widening's copy: the dry mid signal read late, then given the
    // copy's phase as it is now, so that however fast the phase turns the
    // copy stays as far behind as the effect's.
    ring_[write_] = static_cast<float>(0.5 * (static_cast<double>(x[0]) + x[1]));
    int at = write_ - whole_;
    while (at < 0) at += ringLength_;
    const double prev = at == 0 ? ring_[ringLength_ - 1] : ring_[at - 1];
    const double late = ring_[at] + frac_ * (prev - ring_[at]);
    if (++write_ == ringLength_) write_ = 0;
    const double m = lane(late, 2, bassGain);
    const double h = scale_ * (b_ * m - 2 * b_ * hx1_ + b_ * hx2_ + gamma_ * hy1_ - beta_ * hy2_);
    hx2_ = hx1_;
    hx1_ = m;
    hy2_ = hy1_;
    hy1_ = h;
    const double wide = share_ * amount_ * h;
    y[0] = static_cast<float>(l + wide);
    y[1] = static_cast<float>(r - wide);
}

double PhaseTwin::coefficient(double logH) {
    const double h = std::exp(logH);
    return (h - 1) / (h + 1);
}

}  // namespace sonivex
