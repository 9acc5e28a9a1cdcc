// Two saved plug-in states compared field by field, so that a state that does not round-trip
// says which parameter or sound field changed and from what to what.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace qel::tools
{
namespace detail
{
// A property that one side lacks arrives as a void var and gets a readable marker; everything else
// becomes JSON on a single line, so that a difference fits one line of output.
inline std::string shown (const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())
        return "(missing)";
    return juce::JSON::toString (v, true).toStdString();
}

// Descends both values together and extends the path on the way, so only the differing leaves are
// reported: {"x":[1,2]} against {"x":[1,3]} under "sound" gives "sound.x[1]: 2 and 3".
inline void compareJson (const std::string& path, const juce::var& a, const juce::var& b, std::vector<std::string>& out)
{
    if (auto* oa = a.getDynamicObject(); oa != nullptr && b.getDynamicObject() != nullptr)
    {
        auto* ob = b.getDynamicObject();
        for (const auto& p : oa->getProperties())
            compareJson (path + "." + p.name.toString().toStdString(), p.value, ob->getProperty (p.name), out);
        // The loop above has covered the properties of the first object, so only those it lacks
        // are left; skipping the shared ones keeps a difference from being listed twice.
        for (const auto& p : ob->getProperties())
            if (! oa->hasProperty (p.name))
                compareJson (path + "." + p.name.toString().toStdString(), {}, p.value, out);
        return;
    }
    if (a.isArray() && b.isArray() && a.size() == b.size())
    {
        for (int i = 0; i < a.size(); ++i)
            compareJson (path + "[" + std::to_string (i) + "]", a[i], b[i], out);
        return;
    }
    // Reached by plain values, by values of different kinds and by arrays of different length,
    // which are shown whole because their elements cannot be paired by index.
    if (shown (a) != shown (b))
        out.push_back (path + ": " + shown (a) + " and " + shown (b));
}

// Accepts a null element, and keeps an absent attribute distinct from one that is present but
// empty.
inline juce::String attributeOr (const juce::XmlElement* e, const juce::String& name)
{
    return e != nullptr && e->hasAttribute (name) ? e->getStringAttribute (name) : juce::String ("(missing)");
}
} // namespace detail

// One line per field that differs: "parameter ID: A and B", "sound PATH: A and B", or what
// keeps the states from being compared. Empty when every field is the same.
inline std::vector<std::string> stateDifferences (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    std::vector<std::string> out;
    const auto a = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    const auto b = juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize());
    if (a == nullptr || b == nullptr)
    {
        out.push_back (std::string (a == nullptr ? "the first" : "the second") + " state is not binary XML");
        return out;
    }
    // A host's own wrapper around the plug-in's states (JUCE's VST3 hosting): the component's
    // state is the plug-in's, the controller's is compared as bytes.
    if (a->hasTagName ("VST3PluginState") && b->hasTagName ("VST3PluginState"))
    {
        // Gives an empty block when the child is absent, so a part missing from both states
        // compares as equal.
        const auto part = [] (const juce::XmlElement& head, const char* name) {
            juce::MemoryBlock m;
            if (const auto* e = head.getChildByName (name))
                m.fromBase64Encoding (e->getAllSubText());
            return m;
        };
        // The unwrapped component bytes go through this same function, so their differences read
        // as if the plug-in's states had been passed in directly.
        out = stateDifferences (part (*a, "IComponent"), part (*b, "IComponent"));
        if (part (*a, "IEditController") != part (*b, "IEditController"))
            out.push_back ("the controller's state");
        return out;
    }
    if (a->getTagName() != b->getTagName())
        out.push_back ("root: " + a->getTagName().toStdString() + " and " + b->getTagName().toStdString());

    // The union of both roots' attribute names, so an attribute found on one side only is reported
    // against "(missing)".
    juce::StringArray names;
    for (const auto* root : { a.get(), b.get() })
        for (int i = 0; i < root->getNumAttributes(); ++i)
            names.addIfNotAlreadyThere (root->getAttributeName (i));
    // This attribute holds JSON text and is compared field by field further down; left in, it
    // would also be printed whole here.
    names.removeString ("synth_preset");
    for (const auto& name : names)
        if (const auto va = detail::attributeOr (a.get(), name), vb = detail::attributeOr (b.get(), name); va != vb)
            out.push_back ("root attribute " + name.toStdString() + ": " + va.toStdString() + " and " + vb.toStdString());

    // Parameters by id, in the first state's order, then those only the second has.
    const auto* pa = a->getChildByName ("QEL_CHORDS");
    const auto* pb = b->getChildByName ("QEL_CHORDS");
    // Takes the first PARAM with the id; a state without the parameter, or without the whole
    // parameter element, gives "(missing)".
    const auto valueOf = [] (const juce::XmlElement* params, const juce::String& id) -> juce::String {
        if (params != nullptr)
            for (const auto* p : params->getChildWithTagNameIterator ("PARAM"))
                if (p->getStringAttribute ("id") == id)
                    return detail::attributeOr (p, "value");
        return "(missing)";
    };
    // Each id is kept once, so a parameter yields at most one line even if its element is
    // repeated.
    juce::StringArray ids;
    for (const auto* params : { pa, pb })
        if (params != nullptr)
            for (const auto* p : params->getChildWithTagNameIterator ("PARAM"))
                ids.addIfNotAlreadyThere (p->getStringAttribute ("id"));
    for (const auto& id : ids)
        if (const auto va = valueOf (pa, id), vb = valueOf (pb, id); va != vb)
            out.push_back ("parameter " + id.toStdString() + ": " + va.toStdString() + " and " + vb.toStdString());

    const auto sa = detail::attributeOr (a.get(), "synth_preset"), sb = detail::attributeOr (b.get(), "synth_preset");
    if (sa != sb)
    {
        const auto ja = juce::JSON::parse (sa), jb = juce::JSON::parse (sb);
        // Remembers the line count to tell whether the JSON comparison found anything to report.
        const auto before = out.size();
        if (ja.isObject() && jb.isObject())
            detail::compareJson ("sound", ja, jb, out);
        // The texts differ but no field did, as with another property order, or one side is not a
        // JSON object: both texts are shown whole so the difference is not lost.
        if (out.size() == before)
            out.push_back ("sound text: " + sa.toStdString() + " and " + sb.toStdString());
    }
    // Catches what the checks above do not look at, such as the order of the parameters, so an
    // empty result means that the bytes are equal or, for wrapped states, that both parts are.
    if (out.empty() && first != second)
        out.push_back ("every field the same, the bytes not (" + std::to_string (first.getSize()) + " and " + std::to_string (second.getSize())
                       + " bytes)");
    return out;
}

// The separator goes between lines only: "a" and "b" give "a; b", and no lines give an empty
// string.
inline std::string joined (const std::vector<std::string>& lines, const char* separator = "; ")
{
    std::string s;
    for (const auto& l : lines)
        s += (s.empty() ? "" : separator) + l;
    return s;
}
} // namespace qel::tools
