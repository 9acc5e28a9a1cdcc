#include "sound/SoundTail.h"

#include "sound/SynthCore.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace qel_chords
{
namespace
{
// The envelopes advance in steps of a millisecond and give up after five minutes.
constexpr int stepsPerSecond = 1000;
constexpr double stepSeconds = 1.0 / stepsPerSecond;
constexpr double longestSeconds = 300.0;
// A tail counts as gone when its peak stays below -80 dBFS; a decaying tail's peaks stand
// up to 12 dB above its mean power.
constexpr double crestFactor = 4.0;
constexpr double silentPower = (1.0e-4 / crestFactor) * (1.0e-4 / crestFactor);
constexpr double pi = 3.14159265358979323846;

double clampTo (double x, double low, double high) { return std::isfinite (x) ? std::clamp (x, low, high) : low; }
bool on (float slot) { return slot >= 0.5f; }
double square (double x) { return x * x; }
// Whole steps, at least one; a float's rounding does not make another step.
int steps (double seconds) { return std::max (1, (int) std::ceil (seconds / stepSeconds - 1.0e-4)); }

// The rack's wet and dry gains of a mix (the delays and the chorus share them).
double wetOf (double mix) { return std::min (2.0 * mix, 1.0); }
double dryOf (double mix) { return std::min (2.0 * (1.0 - mix), 1.0); }

// One unit as a power envelope: what comes out for what goes in, one step at a time.
struct Stage
{
    virtual ~Stage() = default;
    // Fills the unit as a steady input of power p leaves it; returns the output power.
    virtual double settle (double p) = 0;
    virtual double process (double x) = 0;
    // Power still held inside (echoes in flight, the plate's energy).
    virtual double stored() const = 0;
};

// A fixed delay in steps.
struct StepDelay
{
    std::vector<double> line;
    int at = 0;

    explicit StepDelay (int length) : line ((size_t) std::max (length, 1), 0.0) {}
    void fill (double p) { std::fill (line.begin(), line.end(), p); }
    // Returns what went in `length` steps ago.
    double push (double x)
    {
        const double out = line[(size_t) at];
        line[(size_t) at] = x;
        if (++at == (int) line.size())
            at = 0;
        return out;
    }
    // Summed afresh: a running sum would keep the rounding of the loud start.
    double sum() const { return std::accumulate (line.begin(), line.end(), 0.0); }
};

// A delay with feedback: each echo is the last one times the loop's gain, and no louder than
// the ceiling of a saturation in its path.
struct Echo final : Stage
{
    StepDelay line;
    double loop, wet, dry, ceiling;

    Echo (double periodSeconds, double loopGain, double wetGain, double dryGain, double echoCeiling)
        : line (steps (periodSeconds)), loop (square (loopGain)), wet (square (wetGain)), dry (square (dryGain)),
          ceiling (square (echoCeiling))
    {
    }
    double settle (double p) override
    {
        const double echo = std::min (p / (1.0 - loop), ceiling);
        line.fill (echo);
        return dry * p + wet * echo;
    }
    double process (double x) override
    {
        const double echo = std::min (line.line[(size_t) line.at], ceiling);
        line.push (x + loop * echo);
        return dry * x + wet * echo;
    }
    double stored() const override { return wet * line.sum(); }
};

// The plate: after its pre-delay the energy builds up and falls 60 dB per decay time. Its
// tank gives a steady chord up to 4 + 5 x decay (seconds) times its power back (a lone sine
// on one of its modes up to twice that, but a sine's peaks stand only 3 dB above its power).
struct Plate final : Stage
{
    StepDelay preDelay;
    double energy = 0.0, fall, gain, wet, dry;

    Plate (double preDelaySeconds, double decaySeconds, double wetGain, double dryGain)
        : preDelay (steps (preDelaySeconds)), fall (std::pow (10.0, -6.0 * stepSeconds / decaySeconds)),
          gain (4.0 + 5.0 * decaySeconds), wet (square (wetGain)), dry (square (dryGain))
    {
    }
    double settle (double p) override
    {
        preDelay.fill (p);
        energy = gain * p;
        return dry * p + wet * energy;
    }
    double process (double x) override
    {
        energy = fall * energy + (1.0 - fall) * gain * preDelay.push (x);
        return dry * x + wet * energy;
    }
    double stored() const override { return wet * (energy + gain * preDelay.sum()); }
};

// The chorus: taps up to 30 ms late, their powers adding up to twice the input's.
struct Taps final : Stage
{
    StepDelay line { steps (0.0295) };
    double wet, dry;

    Taps (double wetGain, double dryGain) : wet (2.0 * square (wetGain)), dry (square (dryGain)) {}
    double settle (double p) override
    {
        line.fill (p);
        return (dry + wet) * p;
    }
    double process (double x) override { return dry * x + wet * line.push (x); }
    double stored() const override { return wet * line.sum(); }
};

// The analog delay's loop: two one-pole low passes and a one-pole high pass at 90 Hz. Its
// largest gain over the audio band, which the saturation only lowers.
double analogLoopGain (double warmth, double rate)
{
    const double cutoff = 7500.0 * std::pow (0.16, clampTo (warmth, 0.0, 1.0));
    const double c = 1.0 - std::exp (-2.0 * pi * std::min (cutoff, 0.45 * rate) / rate);
    const double a = std::exp (-2.0 * pi * 90.0 / rate);
    double best = 0.0;
    for (int i = 0; i <= 480; ++i)
    {
        const double hz = 20.0 * std::pow (0.49 * rate / 20.0, i / 480.0);
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / rate);
        const double lowPass = std::abs (c / (1.0 - (1.0 - c) * z1));
        const double highPass = std::abs (a * (1.0 - z1) / (1.0 - a * z1));
        best = std::max (best, lowPass * lowPass * highPass);
    }
    return best;
}

// The unit's envelope, or null for a unit that leaves no tail. `endless` is set when the unit
// never falls silent.
std::unique_ptr<Stage> makeStage (int unit, const SoundTailInputs& in, double rate, bool& endless)
{
    const float* s = in.rackSlots;
    switch (unit)
    {
        case FxReverb:
        {
            if (! on (s[0]))
                return nullptr;
            const double mix = clampTo (s[1], 0.0, 1.0);
            const double swing = std::fabs ((double) in.reverbMixSwing);
            const double decay = clampTo (clampTo (s[2], 0.3, 20.0) * std::pow (4.0, clampTo (std::fabs ((double) in.reverbDecaySwing), 0.0, 2.0)),
                                          0.3, 20.0);
            const double preDelay = std::min (clampTo (s[4], 0.0, 250.0) * 0.001 * rate, 24002.0) / rate;
            return std::make_unique<Plate> (preDelay, decay, 0.6 * wetOf (clampTo (mix + swing, 0.0, 1.0)),
                                            dryOf (clampTo (mix - swing, 0.0, 1.0)));
        }
        case FxDigitalDelay:
        {
            if (! on (s[8]))
                return nullptr;
            double time = on (s[10]) ? DigitalDelayEffect::divisionSeconds ((int) std::lround (clampTo (s[11], 0.0, 7.0)), s[FxChain::tempoSlot])
                                     : clampTo (s[9], 0.02, 2.0);
            time = std::min (time * rate, (double) DigitalDelayEffect::maxDelaySamples) / rate;
            const double mix = clampTo (s[14], 0.0, 1.0);
            return std::make_unique<Echo> (time, clampTo (s[12], 0.0, 0.95), wetOf (mix), dryOf (mix), std::numeric_limits<double>::infinity());
        }
        case FxAnalogDelay:
        {
            if (! on (s[16]))
                return nullptr;
            const double loop = clampTo (s[18], 0.0, 1.1) * analogLoopGain (s[19], rate);
            if (on (s[22]) || loop >= 1.0)
            {
                endless = true;
                return nullptr;
            }
            // The wow and flutter reach up to 8.8 ms further back.
            const double time = std::min (clampTo (s[17], 0.04, 1.0) * rate, 96614.0 - 0.0044 * rate) / rate
                                + 0.0088 * clampTo (s[20], 0.0, 1.0);
            const double mix = clampTo (s[21], 0.0, 1.0);
            // Its echoes pass tanh (a s) / s, s = 1 + 2.5 x warmth: never above 1 / s.
            const double saturation = 1.0 + 2.5 * clampTo (s[19], 0.0, 1.0);
            return std::make_unique<Echo> (time, loop, wetOf (mix), dryOf (mix), 1.0 / saturation);
        }
        case FxChorus:
        {
            if (! on (s[24]))
                return nullptr;
            const double mix = clampTo (s[29], 0.0, 1.0);
            return std::make_unique<Taps> (wetOf (mix), dryOf (mix));
        }
        default: return nullptr;
    }
}
} // namespace

bool SoundTailInputs::sameAs (const SoundTailInputs& other) const noexcept
{
    return release == other.release && rackOrder == other.rackOrder && std::memcmp (rackSlots, other.rackSlots, sizeof (rackSlots)) == 0
           && reverbMixSwing == other.reverbMixSwing && reverbDecaySwing == other.reverbDecaySwing && sampleRate == other.sampleRate;
}

SoundTailInputs readSoundTailInputs (const SynthCore& core, double sampleRate) noexcept
{
    SoundTailInputs in;
    in.release = core.getAmpRelease();
    in.rackOrder = core.fxChain.order.load (std::memory_order_acquire);
    for (int i = 0; i < FxChain::slotCount; ++i)
        in.rackSlots[i] = core.fxChain.slots[i].load (std::memory_order_relaxed);
    const auto swing = [&core] (uint8_t dest) {
        float sum = 0.0f;
        for (int lfo = 0; lfo < 2; ++lfo)
            if ((core.getLfoRouteMask (dest) >> lfo) & 1u)
                if (const auto l = core.getLfoSettings (lfo); l.enabled && std::isfinite (l.depth))
                    sum += std::fabs (l.depth);
        return sum;
    };
    in.reverbMixSwing = swing (modReverbMix);
    in.reverbDecaySwing = swing (modReverbDecay);
    in.sampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? (float) sampleRate : 48000.0f;
    return in;
}

double soundTailSeconds (const SoundTailInputs& in)
{
    const double rate = in.sampleRate > 0.0f ? (double) in.sampleRate : 48000.0;
    const double release = clampTo (in.release, 0.001, 3600.0);

    std::uint8_t ids[fxUnitCount];
    const int count = unpackFxOrder (in.rackOrder, ids);
    std::vector<std::unique_ptr<Stage>> stages;
    bool endless = false;
    for (int k = 0; k < count; ++k)
        if (auto stage = makeStage (ids[k], in, rate, endless))
            stages.push_back (std::move (stage));
    if (endless)
        return std::numeric_limits<double>::infinity();

    // What is still held inside a unit can grow by the steady gains of the units after it.
    std::vector<double> gainAfter (stages.size(), 1.0);
    double after = 1.0;
    for (size_t k = stages.size(); k-- > 0;)
    {
        gainAfter[k] = after;
        after *= std::max (1.0, stages[k]->settle (1.0));
    }
    // The chord held at full scale until the note-off, every unit filled by it.
    double p = 1.0;
    for (auto& stage : stages)
        p = stage->settle (p);

    // Then the release's smoothstep fall, and the units ringing on.
    const int releaseSteps = steps (release);
    const int maxSteps = steps (longestSeconds);
    int lastAudible = releaseSteps - 1;
    for (int n = 0; n < maxSteps; ++n)
    {
        double x = 0.0;
        if (n < releaseSteps)
        {
            const double t = (double) n / (double) releaseSteps;
            x = square (1.0 - t * t * (3.0 - 2.0 * t));
        }
        for (auto& stage : stages)
            x = stage->process (x);
        if (x >= silentPower)
            lastAudible = n;

        if (n >= releaseSteps && n % 500 == 0) // twice a second: summing the lines costs more than a step
        {
            double held = 0.0;
            for (size_t k = 0; k < stages.size(); ++k)
                held += stages[k]->stored() * gainAfter[k];
            if (held < silentPower * 1.0e-3)
                return (double) (lastAudible + 1) / stepsPerSecond;
        }
    }
    return std::numeric_limits<double>::infinity();
}

bool SoundTail::update (const SynthCore& core, double sampleRate)
{
    const auto in = readSoundTailInputs (core, sampleRate);
    if (computed && in.sameAs (last))
        return false;
    last = in;
    computed = true;
    // In steps of 10 ms, so that small edits do not keep the host busy.
    double tail = soundTailSeconds (in);
    if (std::isfinite (tail))
        tail = std::ceil (tail * 100.0 - 1.0e-6) / 100.0;
    if (tail == value.load (std::memory_order_relaxed))
        return false;
    value.store (tail, std::memory_order_relaxed);
    return true;
}
} // namespace qel_chords
