/*
 * Reduces the colours of a family theme to a fixed set of palette slots and rewrites its tokens as
 * references to them. buildPaletteFromColours drives the path: colours are collected with weights,
 * grouped by weighted k-medoids in CIELAB, padded when there are too few, put in slot order,
 * shaded and named. After that each visible token colour is matched back to the finished slots.
 * Ties go to the earlier candidate, so the order in which colours arrive can affect the result.
 */
#include "theme/PaletteBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace qel
{
namespace
{
// Squared Euclidean distance: the root is left out because results are compared or summed, so
// limits against it must be squared too. Differences of 3 in L and 4 in a give 25.
float distance (const CielabPoint& p, const CielabPoint& q)
{
    const float dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return dL * dL + da * da + db * db;
}

// HSB saturation, so (200, 200, 180) has 20/200 = 0.1 and is neutral. Slot order, slot names and
// the series choice share this limit.
bool isNeutral (juce::Colour c) { return c.getSaturation() < 0.12f; }

// Equality includes alpha, so collectWeightedColours makes colours opaque first. A repeated colour
// keeps its first position and gains weight.
void addColour (std::vector<WeightedColour>& list, juce::Colour colour, int weight)
{
    for (auto& entry : list)
        if (entry.colour == colour)
        {
            entry.weight += weight;
            return;
        }
    list.push_back ({ colour, weight });
}

// The slot order: neutral before chromatic, neutrals darker first, chromatic colours by hue,
// hues within 1e-4 of each other by brightness. Because of that tolerance this is not a strict
// weak ordering, so it is never handed to a standard sort: clusters are inserted one by one,
// each before the first already placed cluster it precedes, which is deterministic.
bool slotPrecedes (juce::Colour x, juce::Colour y)
{
    const bool xn = isNeutral (x), yn = isNeutral (y);
    if (xn != yn)
        return xn;
    if (xn)
        return x.getBrightness() < y.getBrightness();
    // Hue runs from 0 to 1, so the tolerance is 0.036 degrees. It doesn't wrap: a red at 350
    // degrees sorts last, one at 5 degrees first.
    if (std::abs (x.getHue() - y.getHue()) > 1.0e-4f)
        return x.getHue() < y.getHue();
    return x.getBrightness() < y.getBrightness();
}
} // namespace

// Goes from sRGB through linear light to XYZ relative to D65 white, then to CIELAB. Alpha is
// ignored. White has y = 1 and so L = 116 - 16 = 100.
CielabPoint toCielab (juce::Colour colour)
{
    auto linear = [] (juce::uint8 byte) {
        const float c = (float) byte / 255.0f;
        return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    };
    const float r = linear (colour.getRed()), g = linear (colour.getGreen()), b = linear (colour.getBlue());
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
    // The straight piece near zero gives f(0) = 16/116, which makes L exactly 0 for black.
    auto f = [] (float t) { return t > 0.008856f ? std::cbrt (t) : 7.787f * t + 16.0f / 116.0f; };
    return { 116.0f * f (y) - 16.0f, 500.0f * (f (x) - f (y)), 200.0f * (f (y) - f (z)) };
}

juce::String slotNameForHue (juce::Colour colour)
{
    // Tested before the hue, since a grey reports hue 0 and would be called Red.
    if (isNeutral (colour))
        return "Neutral";
    const float h = colour.getHue() * 360.0f;
    // Red spans the wrap at 360 degrees and must be tested first, or 350 would fall through to
    // Magenta. Upper limits are exclusive: 45 is Yellow.
    if (h < 15.0f || h >= 345.0f)
        return "Red";
    if (h < 45.0f)
        return "Orange";
    if (h < 70.0f)
        return "Yellow";
    if (h < 165.0f)
        return "Green";
    if (h < 200.0f)
        return "Teal";
    if (h < 260.0f)
        return "Blue";
    if (h < 300.0f)
        return "Violet";
    return "Magenta";
}

std::vector<WeightedColour> collectWeightedColours (const FamilyTheme& theme)
{
    std::vector<WeightedColour> list;
    for (const auto& [token, colour] : theme.overrides)
        if (colour.getAlpha() != 0)
            addColour (list, colour.withAlpha ((juce::uint8) 255), 2);

    // Derived colours fill in when there are fewer than 8 distinct overrides. One that equals an
    // override adds to its weight, 2 + 1 = 3, instead of making a new entry.
    if (list.size() < 8)
        for (const auto& token : derivationTokenNames())
        {
            const auto colour = deriveTokenColour (theme, token);
            if (colour.getAlpha() != 0)
                addColour (list, colour.withAlpha ((juce::uint8) 255), 1);
        }
    return list;
}

// Returns min(k, distinct colours) clusters, or none for empty input or k <= 0. Duplicates are
// merged again here because callers may pass any list.
std::vector<ColourCluster> clusterColours (const std::vector<WeightedColour>& input, int k)
{
    std::vector<WeightedColour> colours;
    for (const auto& entry : input)
        addColour (colours, entry.colour, entry.weight);
    if (colours.empty() || k <= 0)
        return {};

    const int n = (int) colours.size();
    k = std::min (k, n);
    std::vector<CielabPoint> points;
    for (const auto& entry : colours)
        points.push_back (toCielab (entry.colour));

    // Seeding uses no random numbers: the darkest colour comes first, then repeatedly the colour
    // farthest from its nearest medoid, which spreads the seeds out.
    std::vector<int> medoids;
    int darkest = 0;
    for (int i = 1; i < n; ++i)
        if (points[(size_t) i].L < points[(size_t) darkest].L)
            darkest = i;
    medoids.push_back (darkest);

    while ((int) medoids.size() < k)
    {
        float best = -1.0f;
        int bestIndex = 0;
        for (int i = 0; i < n; ++i)
        {
            float nearest = std::numeric_limits<float>::max();
            for (int m : medoids)
                nearest = std::min (nearest, distance (points[(size_t) i], points[(size_t) m]));
            if (nearest > best)
            {
                best = nearest;
                bestIndex = i;
            }
        }
        medoids.push_back (bestIndex);
    }

    std::vector<int> owner ((size_t) n, 0);
    for (int iteration = 0; iteration < 32; ++iteration)
    {
        // Assignment step: the strict comparison leaves a tie with the lower cluster index.
        for (int i = 0; i < n; ++i)
        {
            int nearestCluster = 0;
            float nearest = distance (points[(size_t) i], points[(size_t) medoids[0]]);
            for (int c = 1; c < k; ++c)
            {
                const float d = distance (points[(size_t) i], points[(size_t) medoids[(size_t) c]]);
                if (d < nearest)
                {
                    nearest = d;
                    nearestCluster = c;
                }
            }
            owner[(size_t) i] = nearestCluster;
        }

        bool changed = false;
        // Update step: the member with the lowest weighted sum of distances to its cluster becomes
        // the medoid. With two colours at distance 25 and weights 2 and 1, choosing the first
        // costs 25 and the second 50, so the heavier one wins.
        for (int c = 0; c < k; ++c)
        {
            int bestMember = -1;
            double bestCost = 0.0;
            for (int m = 0; m < n; ++m)
            {
                if (owner[(size_t) m] != c)
                    continue;
                double cost = 0.0;
                for (int x = 0; x < n; ++x)
                    if (owner[(size_t) x] == c)
                        cost += (double) distance (points[(size_t) m], points[(size_t) x]) * colours[(size_t) x].weight;
                if (bestMember < 0 || cost < bestCost)
                {
                    bestMember = m;
                    bestCost = cost;
                }
            }
            // A cluster without members has bestMember -1 and keeps its old medoid.
            if (bestMember >= 0 && bestMember != medoids[(size_t) c])
            {
                medoids[(size_t) c] = bestMember;
                changed = true;
            }
        }
        // If the cap of 32 rounds ends the loop instead, owner dates from before the last medoid
        // change, but each new medoid was picked from its own members.
        if (! changed && iteration != 0)
            break;
    }

    std::vector<ColourCluster> clusters ((size_t) k);
    for (int c = 0; c < k; ++c)
        clusters[(size_t) c].medoid = colours[(size_t) medoids[(size_t) c]].colour;
    for (int i = 0; i < n; ++i)
        clusters[(size_t) owner[(size_t) i]].members.push_back (colours[(size_t) i].colour);
    return clusters;
}

// members is taken by value because it gets sorted. An empty list, as padded clusters have, leads
// to two mixes of the base.
std::pair<juce::Colour, juce::Colour> clusterShades (juce::Colour base, std::vector<juce::Colour> members)
{
    if (members.empty())
        members.push_back (base);
    std::stable_sort (members.begin(), members.end(),
                      [] (juce::Colour a, juce::Colour b) { return a.getBrightness() < b.getBrightness(); });
    // Adding 0.5 before floor rounds to the nearest index: 11 members give h = 10 and indices 1
    // and 9; one member gives 0 for both.
    const float h = (float) (members.size() - 1);
    auto dark = members[(size_t) std::floor (std::min (0.1f * h + 0.5f, h))];
    auto light = members[(size_t) std::floor (std::min (0.9f * h + 0.5f, h))];
    // With a base brightness of 0.50, a dark shade above 0.42 is replaced. The light side is
    // tested separately, so one shade can be a member and the other a mix.
    if (dark.getBrightness() > base.getBrightness() - 0.08f)
        dark = darkenColour (base, 0.3f);
    if (light.getBrightness() < base.getBrightness() + 0.08f)
        light = lightenColour (base, 0.3f);
    return { dark, light };
}

Theme buildPaletteFromColours (const FamilyTheme& family)
{
    Theme theme;
    theme.id = family.id;
    theme.name = family.name;

    auto clusters = clusterColours (collectWeightedColours (family), themePaletteSize);
    if (clusters.empty()) // cannot happen: shadow always yields a colour
        clusters.push_back ({ juce::Colour (0xff000000u), {} });
    const int n = (int) clusters.size();
    // n stays at the number of real clusters while the list grows. With n = 5, entries 5 to 9 are
    // lighter mixes of clusters 0 to 4 and 10 to 14 darker ones.
    for (int j = (int) clusters.size(); j < themePaletteSize; ++j)
    {
        const auto source = clusters[(size_t) (j % n)].medoid;
        clusters.push_back ({ (j / n) % 2 == 1 ? lightenColour (source, 0.3f) : darkenColour (source, 0.3f), {} });
    }

    std::vector<ColourCluster> sorted;
    // The clusters are moved out, so the original list must not be read after this loop.
    for (auto& cluster : clusters)
    {
        auto at = std::find_if (sorted.begin(), sorted.end(),
                                [&cluster] (const ColourCluster& placed) { return slotPrecedes (cluster.medoid, placed.medoid); });
        sorted.insert (at, std::move (cluster));
    }

    std::map<juce::String, int> nameCounts;
    for (int d = 0; d < themePaletteSize; ++d)
    {
        const auto& cluster = sorted[(size_t) d];
        const auto base = cluster.medoid;
        const auto [dark, light] = clusterShades (base, cluster.members);

        auto name = slotNameForHue (base);
        // The first slot of a name stays bare and the next ones are numbered in slot order: Blue,
        // Blue 2, Blue 3.
        const int count = ++nameCounts[name];
        if (count >= 2)
            name << " " << juce::String (count);
        theme.palette[(size_t) d] = { name, dark, base, light };
    }

    std::array<CielabPoint, themePaletteSize> slotPoints;
    for (int d = 0; d < themePaletteSize; ++d)
        slotPoints[(size_t) d] = toCielab (theme.palette[(size_t) d].base);

    for (const auto& token : derivationTokenNames())
    {
        const auto colour = deriveTokenColour (family, token);
        // A fully transparent token gets no binding here. A translucent one is matched as if
        // opaque, and its alpha is kept in the assignment.
        if (colour.getAlpha() == 0)
            continue;
        const auto p = toCielab (colour.withAlpha ((juce::uint8) 255));
        int slot = 0;
        float nearest = distance (p, slotPoints[0]);
        for (int d = 1; d < themePaletteSize; ++d)
        {
            const float dist = distance (p, slotPoints[(size_t) d]);
            if (dist < nearest)
            {
                nearest = dist;
                slot = d;
            }
        }
        // L within 4 of the base counts as the base: for a slot at L 50, 46 to 54 is base and 55
        // is light. The shades themselves are not compared.
        const float ls = slotPoints[(size_t) slot].L;
        const auto variant = p.L > ls + 4.0f ? PaletteVariant::light
                                             : (p.L < ls - 4.0f ? PaletteVariant::dark : PaletteVariant::base);
        theme.assignments.insert_or_assign (token, TokenAssignment { slot, variant, (float) colour.getAlpha() / 255.0f });
    }

    std::vector<int> chromatic;
    for (int d = 0; d < themePaletteSize; ++d)
        if (! isNeutral (theme.palette[(size_t) d].base))
            chromatic.push_back (d);
    const int m = (int) chromatic.size();
    for (int j = 0; j < 8; ++j)
    {
        // With 8 or more chromatic slots the series are spread evenly over them: 12 give positions
        // 0, 1, 3, 4, 6, 7, 9, 10. With fewer, the even slots 0 to 14 are used, neutral or not.
        const int slot = m < 8 ? 2 * j : chromatic[(size_t) (j * m / 8)];
        theme.assignments.insert_or_assign ("series." + std::to_string (j), TokenAssignment { slot, PaletteVariant::base, 1.0f });
    }

    theme.warnings.insert (theme.warnings.end(), family.warnings.begin(), family.warnings.end());
    return theme;
}
} // namespace qel
