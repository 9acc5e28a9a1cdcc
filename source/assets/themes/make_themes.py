#!/usr/bin/env python3
"""Writes themes.json, the built-in theme library, in the exact layout the program's own
writer produces (two-space indentation, CR LF line ends, assignments sorted by token), so
that reading and re-writing it changes no byte. Run from this folder after editing a theme:

    python3 make_themes.py

Every theme is checked for readable text before anything is written.
"""
import struct
import sys

# Token vocabulary: name, default slot, default shade, default alpha (the program's own table).
TOKENS = [
    ("surface.window", 0, "base", 1.0),
    ("surface.card", 1, "base", 1.0),
    ("surface.elevated", 2, "base", 1.0),
    ("surface.sunken", 0, "dark", 1.0),
    ("surface.overlay", 0, "base", 0.72),
    ("border.default", 3, "base", 1.0),
    ("border.strong", 3, "light", 1.0),
    ("divider", 3, "dark", 1.0),
    ("shadow", 0, "dark", 0.55),
    ("text.primary", 4, "base", 1.0),
    ("text.secondary", 4, "dark", 1.0),
    ("text.dim", 5, "base", 1.0),
    ("text.disabled", 5, "dark", 1.0),
    ("text.onAccent", 0, "base", 1.0),
    ("text.onActive", 0, "base", 1.0),
    ("text.link", 6, "base", 1.0),
    ("accent.major", 6, "base", 1.0),
    ("accent.majorHover", 6, "light", 1.0),
    ("accent.majorPressed", 6, "dark", 1.0),
    ("accent.majorSubtle", 6, "base", 0.22),
    ("accent.minor", 7, "base", 1.0),
    ("accent.minorHover", 7, "light", 1.0),
    ("accent.minorPressed", 7, "dark", 1.0),
    ("accent.minorSubtle", 7, "base", 0.22),
    ("accent.neutral", 3, "base", 1.0),
    ("accent.neutralHover", 3, "light", 1.0),
    ("accent.neutralPressed", 3, "dark", 1.0),
    ("accent.neutralSubtle", 3, "base", 0.22),
    ("control.background", 2, "base", 1.0),
    ("control.border", 3, "base", 1.0),
    ("control.active", 6, "base", 1.0),
    ("control.disabled", 1, "base", 1.0),
    ("control.focus", 6, "base", 1.0),
    ("slider.track", 0, "base", 1.0),
    ("slider.fill", 6, "base", 1.0),
    ("slider.thumb", 6, "light", 1.0),
    ("knob.fill", 6, "base", 1.0),
    ("knob.arc", 6, "base", 1.0),
    ("toggle.on", 6, "base", 1.0),
    ("toggle.off", 2, "base", 1.0),
    ("combo.background", 2, "base", 1.0),
    ("combo.backgroundActive", 6, "base", 1.0),
    ("textEditor.background", 2, "base", 1.0),
    ("textEditor.outline", 3, "base", 1.0),
    ("textEditor.backgroundActive", 6, "base", 1.0),
    ("scrollbar.thumb", 3, "light", 1.0),
    ("status.success", 10, "base", 1.0),
    ("status.warning", 11, "base", 1.0),
    ("status.danger", 12, "base", 1.0),
    ("status.info", 13, "base", 1.0),
    ("graph.grid", 3, "dark", 1.0),
    ("graph.curve", 6, "base", 1.0),
    ("filter.curve", 6, "base", 1.0),
    ("distortion.curve", 6, "base", 1.0),
    ("reverb.curve", 14, "base", 1.0),
    ("delay.curve", 9, "base", 1.0),
    ("analogDelay.curve", 8, "base", 1.0),
    ("chorus.curve", 13, "base", 1.0),
    ("comp.low", 14, "base", 1.0),
    ("comp.mid", 9, "base", 1.0),
    ("comp.high", 2, "base", 1.0),
    ("comp.mono", 13, "base", 1.0),
    ("envelope.1", 6, "base", 1.0),
    ("envelope.2", 7, "base", 1.0),
    ("envelope.3", 10, "base", 1.0),
    ("envelope.4", 12, "base", 1.0),
    ("meter", 10, "base", 1.0),
    ("playhead", 6, "base", 1.0),
    ("piano.white", 4, "light", 1.0),
    ("piano.black", 0, "base", 1.0),
    ("piano.highlight", 6, "base", 1.0),
    ("fretboard.wood", 8, "dark", 1.0),
    ("fretboard.wire", 3, "base", 1.0),
    ("fretboard.string", 8, "light", 1.0),
    ("fretboard.marker", 3, "light", 1.0),
    ("fretboard.scaleDot", 13, "base", 1.0),
    ("fretboard.scaleDotRoot", 13, "base", 1.0),
    ("note.active", 6, "base", 1.0),
    ("chord.cell", 1, "base", 1.0),
    ("chord.cellActive", 6, "base", 1.0),
    ("harmony.tonic", 9, "base", 1.0),
    ("harmony.predominant", 11, "base", 1.0),
    ("harmony.dominant", 12, "base", 1.0),
    ("harmony.outside", 14, "base", 1.0),
    ("harmony.mediant", 13, "base", 1.0),
    ("harmony.smooth", 9, "light", 1.0),
    ("cell.idle", 1, "base", 1.0),
    ("cell.beat", 6, "base", 1.0),
    ("cell.active", 6, "light", 1.0),
    ("cell.hover", 2, "base", 1.0),
    ("pad.idle", 1, "base", 1.0),
    ("pad.active", 6, "base", 1.0),
    ("pad.triggered", 6, "light", 1.0),
    ("pad.muted", 12, "base", 1.0),
    ("pad.solo", 11, "base", 1.0),
    ("mixer.channel", 1, "base", 1.0),
    ("mixer.strip", 2, "base", 1.0),
    ("mixer.fader", 6, "base", 1.0),
    ("series.0", 6, "base", 1.0),
    ("series.1", 7, "base", 1.0),
    ("series.2", 9, "base", 1.0),
    ("series.3", 14, "base", 1.0),
    ("series.4", 15, "base", 1.0),
    ("series.5", 8, "base", 1.0),
    ("series.6", 12, "base", 1.0),
    ("series.7", 10, "base", 1.0),
    ("mod.env.1", 15, "base", 1.0),
    ("mod.env.2", 12, "base", 1.0),
    ("mod.env.3", 10, "base", 1.0),
    ("mod.env.4", 12, "light", 1.0),
    ("mod.lfo.1", 6, "dark", 1.0),
    ("mod.lfo.2", 10, "light", 1.0),
]

# "natural", the theme shown on first start: slot name, dark, base, light, and the tokens
# bound to the slot (shade, optional alpha).
NATURAL = [
    ("Neutral", "A29B90", "E8DECD", "FEFAF3", [("chord.cell", "light"), ("combo.background", "base"), ("combo.backgroundActive", "base"), ("control.background", "light"), ("control.disabled", "base"), ("fretboard.wood", "base"), ("mixer.channel", "base"), ("mixer.strip", "base"), ("pad.idle", "base"), ("piano.white", "light"), ("surface.card", "base"), ("surface.elevated", "base"), ("surface.sunken", "base"), ("surface.window", "base"), ("text.disabled", "dark"), ("textEditor.background", "base"), ("textEditor.backgroundActive", "base"), ("toggle.off", "base")]),
    ("Red", "AB4034", "F45C4B", "F78D81", [("harmony.dominant", "base"), ("distortion.curve", "dark"), ("envelope.4", "base"), ("mod.env.1", "base"), ("mod.lfo.2", "dark"), ("pad.muted", "base"), ("series.4", "dark"), ("status.danger", "base"), ("analogDelay.curve", "base")]),
    ("Orange", "7E7D78", "9C8261", "B19574", [("fretboard.string", "base"), ("graph.grid", "base"), ("series.0", "base"), ("comp.high", "base")]),
    ("Yellow", "B18D16", "FDC91F", "FED962", [("harmony.predominant", "base"), ("control.active", "base"), ("mod.env.2", "dark"), ("slider.track", "base"), ("toggle.on", "base"), ("fretboard.scaleDotRoot", "light")]),
    ("Green", "82975A", "BAD881", "E7FFBB", []),
    ("Green 2", "23300B", "31472D", "5D4A32", [("text.secondary", "base")]),
    ("Green 3", "63885E", "6CA863", "98C292", [("envelope.3", "base"), ("meter", "base"), ("series.1", "base"), ("status.success", "base")]),
    ("Teal", "0D8490", "10A5B4", "58C0CB", [("accent.major", "base"), ("accent.majorHover", "light"), ("accent.majorPressed", "dark"), ("accent.majorSubtle", "base", 0.219607844948769), ("cell.beat", "base"), ("cell.idle", "light"), ("chord.cellActive", "base"), ("harmony.tonic", "base"), ("harmony.smooth", "light"), ("control.focus", "base"), ("envelope.1", "base"), ("filter.curve", "base"), ("graph.curve", "base"), ("knob.arc", "base"), ("knob.fill", "base"), ("mixer.fader", "base"), ("note.active", "base"), ("pad.active", "base"), ("pad.triggered", "light"), ("piano.highlight", "base"), ("slider.fill", "base"), ("slider.thumb", "base"), ("text.link", "base"), ("delay.curve", "base"), ("comp.mid", "base")]),
    ("Blue", "8294A5", "BAD3EC", "CFE0F2", [("cell.hover", "base"), ("fretboard.scaleDot", "dark")]),
    ("Blue 2", "15575D", "536D88", "497D9F", [("accent.minor", "base"), ("accent.minorPressed", "dark"), ("accent.minorSubtle", "base", 0.219607844948769), ("accent.neutral", "light"), ("accent.neutralPressed", "base"), ("accent.neutralSubtle", "light", 0.219607844948769), ("border.strong", "light"), ("divider", "dark"), ("envelope.2", "base"), ("fretboard.marker", "base"), ("fretboard.wire", "light"), ("mod.lfo.1", "light"), ("scrollbar.thumb", "base"), ("text.dim", "dark")]),
    ("Blue 3", "7A92AA", "7A9EC5", "BBA9EC", [("accent.minorHover", "dark"), ("accent.neutralHover", "dark"), ("series.5", "base")]),
    ("Blue 4", "080A0E", "0B0F14", "301122", [("border.default", "dark"), ("cell.active", "dark"), ("control.border", "dark"), ("piano.black", "base"), ("playhead", "dark"), ("shadow", "dark", 0.549019634723663), ("surface.overlay", "base", 0.721568644046783), ("text.onAccent", "dark"), ("text.primary", "dark"), ("textEditor.outline", "dark"), ("text.onActive", "dark")]),
    ("Blue 5", "131630", "1D2247", "443373", [("harmony.outside", "light"), ("mod.env.4", "light"), ("series.6", "base")]),
    ("Blue 6", "444B88", "666EB1", "949AC8", [("harmony.mediant", "base"), ("series.2", "base"), ("status.info", "base"), ("chorus.curve", "base"), ("comp.mono", "base")]),
    ("Red 2", "C58078", "ECA3B4", "F2BFCB", [("reverb.curve", "base"), ("series.7", "base"), ("comp.low", "base")]),
    ("Red 3", "471A33", "CB3C5D", "9C4F7B", [("mod.env.3", "base"), ("pad.solo", "base"), ("series.3", "light"), ("status.warning", "base")]),
]

# The other built-in themes are built from a role palette over the default token bindings
# (slot 0 window, 1 card, 2 elevated, 3 border, 4 ink, 5 dim ink, 6 major accent, 7 minor
# accent, 8 warm, 9 cool, 10 success, 11 warning, 12 danger, 13 info, 14 violet, 15 magenta).
AUTHORED = [
    {
        "id": "modern_lab", "name": "Modern Lab",
        "description": "Deep indigo surfaces with coral and teal lines and violet and gold highlights.",
        "inspiration": "Lab gear and oscilloscopes",
        "palette": [("Indigo Night", "1B1F3B"), ("Indigo Card", "252A4F"), ("Indigo Raised", "30366A"),
                    ("Indigo Rule", "4A5190"), ("Lab White", "EEF0FF"), ("Lab Grey", "A9AEDB"),
                    ("Coral", "FF6F61"), ("Teal", "2EC4B6"), ("Gold", "F4C95D"), ("Aqua", "3BC9DB"),
                    ("Mint", "5BD68A"), ("Amber", "F4B942"), ("Signal Red", "FF5A6E"), ("Sky", "6C9BFF"),
                    ("Violet", "9B7BFF"), ("Orchid", "E86BD0")],
        "overrides": {"graph.grid": (3, "base", 0.5), "slider.track": (2, "dark", None)},
    },
    {
        "id": "subway_map", "name": "Subway Map",
        "description": "Pure white background with black rules and bright primary line colours.",
        "inspiration": "Transit maps and station signs",
        "palette": [("Paper", "FFFFFF"), ("Platform", "F4F4F4"), ("Tile", "EAEAEA"), ("Rule", "111111"),
                    ("Ink", "000000"), ("Grey Line", "4A4A4A"), ("Red Line", "EE352E"), ("Blue Line", "0039A6"),
                    ("Orange Line", "FF6319"), ("Green Line", "00933C"), ("Express Green", "00A65C"),
                    ("Yellow Line", "FCCC0A"), ("Alert Red", "D52B1E"), ("Navy Line", "1D4F91"),
                    ("Purple Line", "B933AD"), ("Magenta Line", "A626AA")],
        "overrides": {"piano.white": (0, "base", None), "piano.black": (4, "base", None),
                      "slider.track": (2, "base", None), "fretboard.wood": (1, "base", None),
                      "fretboard.string": (4, "base", None)},
    },
    {
        "id": "sk8", "name": "Sk8",
        "description": "Near-black background with bone-white lines and blood red, lime and cyan.",
        "inspiration": "Skate decks and punk flyers",
        "palette": [("Asphalt", "0E0E0E"), ("Grip Tape", "181818"), ("Ramp", "242424"), ("Bone Line", "8F887A"),
                    ("Bone", "F2EBD9"), ("Old Bone", "B5AD98"), ("Blood", "C8102E"), ("Lime", "A6E22E"),
                    ("Rust", "FF7A00"), ("Cyan", "00D1E0"), ("Slime", "7FD13B"), ("Hazard", "FFD400"),
                    ("Wound", "E01E37"), ("Ice", "33B8FF"), ("Bruise", "8A5CF6"), ("Bubblegum", "FF2E93")],
        "overrides": {"border.strong": (4, "base", None), "slider.track": (2, "base", None)},
    },
    {
        "id": "taco_hell", "name": "Taco Hell",
        "description": "Purple night surfaces with gold trim and teal and hot-pink neon.",
        "inspiration": "Late-night neon signs",
        "palette": [("Midnight", "1E0B2E"), ("Booth", "2B1242"), ("Counter", "3A1A58"), ("Gold Trim", "B8860B"),
                    ("Salsa Blanca", "FFF4E0"), ("Lavender", "CDB8E0"), ("Gold", "F5B700"), ("Teal Neon", "00C2A8"),
                    ("Hot Pink", "FF2E88"), ("Lagoon", "00E5CC"), ("Cilantro", "3DDC84"), ("Cheese", "FFC93C"),
                    ("Hot Sauce", "FF3B5C"), ("Neon Sky", "4FC3F7"), ("Grape", "B388FF"), ("Flamingo", "FF5FA2")],
        "overrides": {"border.strong": (6, "base", None), "slider.track": (2, "base", None)},
    },
    {
        "id": "granny", "name": "Granny",
        "description": "Beige surfaces with brown ink, terminal green, amber and a red alarm colour.",
        "inspiration": "Vintage computers in a sitting room",
        "palette": [("Beige", "E9DFC7"), ("Doily", "F2EAD6"), ("Cardigan", "DDD0B3"), ("Walnut", "8B6F4E"),
                    ("Cocoa", "3B2A1A"), ("Tea", "6B5642"), ("Terminal Green", "1E6B24"), ("Amber", "B87A00"),
                    ("Marmalade", "D98E04"), ("Teal Tin", "2F6F8F"), ("Fern", "2E8B3A"), ("Mustard", "E0A000"),
                    ("Alarm Red", "C62828"), ("Willow Blue", "3A6EA5"), ("Heather", "7E57C2"), ("Rose", "AD1457")],
        "overrides": {"piano.white": (1, "base", None), "piano.black": (4, "base", None),
                      "slider.track": (2, "dark", None), "fretboard.string": (4, "light", None)},
    },
    {
        "id": "pastel_splash", "name": "Pastel Splash",
        "description": "Dark grey surfaces with soft white text and pastel blue, yellow, green and red.",
        "inspiration": "Watercolour on slate",
        "palette": [("Slate", "2B2D31"), ("Slate Card", "35373C"), ("Slate Raised", "404349"),
                    ("Slate Rule", "5C6068"), ("Chalk", "F1F1EE"), ("Fog", "B9BBBE"), ("Pastel Blue", "8EC5FF"),
                    ("Pastel Yellow", "FFE08A"), ("Peach", "FFB38A"), ("Mint", "8AE0D6"), ("Pastel Green", "A8E6A1"),
                    ("Butter", "FFD36E"), ("Pastel Red", "FF9AA2"), ("Powder", "9CC9F5"), ("Lilac", "C3B1FF"),
                    ("Blush", "F7A8D8")],
        "overrides": {"slider.track": (2, "base", None)},
    },
    {
        "id": "juicy", "name": "Juicy",
        "description": "Strawberry-milk surfaces with plum ink and hot pink, lime, sky blue and lemon.",
        "inspiration": "Fruit stands and smoothie bars",
        "palette": [("Strawberry Milk", "FFE4EC"), ("Cream", "FFF0F4"), ("Berry Foam", "FFD6E2"),
                    ("Raspberry Rule", "C98AA5"), ("Plum", "4A1942"), ("Fig", "7A4A6E"), ("Hot Pink", "C2185B"),
                    ("Lime", "5E9A1F"), ("Lemon", "FFE135"), ("Sky", "4FC3F7"), ("Kiwi", "7CB342"),
                    ("Lemonade", "FFD60A"), ("Cherry", "E53935"), ("Blueberry", "29B6F6"), ("Grape", "9C4DCC"),
                    ("Dragonfruit", "FF4FA3")],
        "overrides": {"piano.white": (1, "base", None), "piano.black": (4, "base", None),
                      "slider.track": (3, "light", None), "fretboard.string": (4, "light", None)},
    },
]


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def number_text(x):
    text = "%.15f" % x
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def rgb(hex6):
    return tuple(int(hex6[i:i + 2], 16) for i in (0, 2, 4))


def hex6(c):
    return "%02X%02X%02X" % c


def mix(c, target, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c, target))


def luminance(c):
    def lin(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a) + 0.05, luminance(b) + 0.05
    return max(la, lb) / min(la, lb)


def natural_theme():
    palette, assignments = [], {}
    for index, (name, dark, base, light, tokens) in enumerate(NATURAL):
        palette.append((name, dark, base, light))
        for entry in tokens:
            token, shade = entry[0], entry[1]
            alpha = f32(entry[2]) if len(entry) > 2 else None
            assignments[token] = (index, shade, alpha)
    return {"id": "natural", "name": "Natural",
            "description": "Dark ink lines on a warm cream background with yellow and teal accents.",
            "inspiration": "The Qel website",
            "palette": palette, "assignments": assignments}


def authored_theme(entry):
    palette = []
    for name, base in entry["palette"]:
        c = rgb(base)
        palette.append((name, hex6(mix(c, (0, 0, 0), 0.45)), base, hex6(mix(c, (255, 255, 255), 0.45))))
    assignments = {}
    for token, slot, shade, alpha in TOKENS:
        assignments[token] = (slot, shade, f32(alpha) if alpha < 0.999 else None)
    for token, (slot, shade, alpha) in entry["overrides"].items():
        assignments[token] = (slot, shade, f32(alpha) if alpha is not None else None)
    # Text on accent fills: whichever of window and ink reads better on the accent.
    accent = rgb(palette[6][2])
    on = 0 if contrast(rgb(palette[0][2]), accent) >= contrast(rgb(palette[4][2]), accent) else 4
    assignments["text.onAccent"] = (on, "base", None)
    assignments["text.onActive"] = (on, "base", None)
    return {"id": entry["id"], "name": entry["name"], "description": entry["description"],
            "inspiration": entry["inspiration"], "palette": palette, "assignments": assignments}


def colour_of(theme, token):
    slot, shade, _ = theme["assignments"][token]
    name, dark, base, light = theme["palette"][slot]
    return rgb({"dark": dark, "base": base, "light": light}[shade])


def check(theme):
    problems = []
    if len(theme["palette"]) != 16:
        problems.append("palette must have 16 slots")
    if set(theme["assignments"]) != {t[0] for t in TOKENS}:
        problems.append("every token needs exactly one assignment")
    text = colour_of(theme, "text.primary")
    for surface in ("surface.window", "surface.card", "surface.elevated"):
        ratio = contrast(text, colour_of(theme, surface))
        if ratio < 4.5:
            problems.append("text.primary on %s: %.2f" % (surface, ratio))
    ratio = contrast(colour_of(theme, "text.onActive"), colour_of(theme, "control.active"))
    if ratio < 4.5:
        problems.append("text.onActive on control.active: %.2f" % ratio)
    alphas = sum(1 for a in theme["assignments"].values() if a[2] is not None)
    if alphas != (6 if theme["id"] == "modern_lab" else 5):
        problems.append("%d alpha assignments" % alphas)
    return problems


def q(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_library(themes):
    out = ["{", '  "version": 6,', '  "defaultTheme": "natural",', '  "themes": [']
    for t_index, theme in enumerate(themes):
        out.append("    {")
        for key in ("id", "name", "description", "inspiration"):
            out.append('      "%s": %s,' % (key, q(theme[key])))
        out.append('      "palette": [')
        for s_index, (name, dark, base, light) in enumerate(theme["palette"]):
            out += ["        {", '          "name": %s,' % q(name), '          "dark": "%s",' % dark,
                    '          "base": "%s",' % base, '          "light": "%s"' % light,
                    "        }" + ("," if s_index < 15 else "")]
        out.append("      ],")
        out.append('      "assignments": {')
        tokens = sorted(theme["assignments"])
        for a_index, token in enumerate(tokens):
            slot, shade, alpha = theme["assignments"][token]
            out.append("        %s: {" % q(token))
            out.append('          "slot": %d,' % slot)
            if alpha is None:
                out.append('          "variant": "%s"' % shade)
            else:
                out.append('          "variant": "%s",' % shade)
                out.append('          "alpha": %s' % number_text(alpha))
            out.append("        }" + ("," if a_index < len(tokens) - 1 else ""))
        out.append("      }")
        out.append("    }" + ("," if t_index < len(themes) - 1 else ""))
    out += ["  ]", "}"]
    return "\r\n".join(out) + "\r\n"


def main():
    themes = [natural_theme()] + [authored_theme(entry) for entry in AUTHORED]
    failed = False
    for theme in themes:
        for problem in check(theme):
            print("%s: %s" % (theme["id"], problem), file=sys.stderr)
            failed = True
    if failed:
        return 1
    text = write_library(themes)
    with open("themes.json", "wb") as f:
        f.write(text.encode("ascii"))
    print("themes.json: %d bytes, %d themes" % (len(text), len(themes)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
