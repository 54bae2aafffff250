# Writes every built-in deck picture's short name, in every language, into the localisation
# tables ("Imagen.<deck>.<n>", n as in the deck manifest), for the voice to say a turned card.
# Emoji names are CLDR's text-to-speech names (Debian's unicode-cldr-core); letters, numbers and
# the "Formas" shapes are composed here. Run it again after changing a deck:
#   python3 tools/assets/picture_names.py
import glob, json, os, re
import xml.etree.ElementTree as ET

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
cldr = "/usr/share/unicode/cldr/common/"
langs = ["es", "en", "pt", "fr", "de", "it"]

# Portuguese as the game's table speaks it (Portugal's): CLDR's pt_PT names over its pt ones.
locales = {"pt": ["pt", "pt_PT"]}

def cldr_names(lang):
    names = {}
    for locale in locales.get(lang, [lang]):
        for sub in ("annotations", "annotationsDerived"):
            path = f"{cldr}{sub}/{locale}.xml"
            if not os.path.exists(path):
                continue
            for a in ET.parse(path).getroot().iter("annotation"):
                if a.get("type") == "tts" and a.text and a.text != "↑↑↑":
                    names[a.get("cp")] = a.text
    return names

# Emoji newer than the CLDR at hand.
newer = {
    "1FABC": ["medusa", "jellyfish", "água-viva", "méduse", "Qualle", "medusa"],
    "1FADB": ["vaina de guisantes", "pea pod", "vagem de ervilha", "cosse de petits pois", "Erbsenschote", "baccello di piselli"],
    "1FADA": ["raíz de jengibre", "ginger root", "raiz de gengibre", "racine de gingembre", "Ingwerwurzel", "radice di zenzero"],
    "1FA87": ["maracas", "maracas", "maracas", "maracas", "Maracas", "maracas"],
    "1FA88": ["flauta", "flute", "flauta", "flûte", "Flöte", "flauto"],
}

def letter(text):
    if text == "Ñ":
        return ["eñe mayúscula", "capital N with tilde", "N maiúsculo com til", "N majuscule tilde", "großes N mit Tilde", "N maiuscola con tilde"]
    if text.isupper():
        return [f"{text} mayúscula", f"capital {text}", f"{text} maiúsculo", f"{text} majuscule", f"großes {text}", f"{text} maiuscola"]
    return [f"{text} minúscula", f"small {text}", f"{text} minúsculo", f"{text} minuscule", f"kleines {text}", f"{text} minuscola"]

# Per language: the shape's name, its plural and whether it is feminine (de: m, f or n).
shapes = {
    "circulo": [("círculo", "círculos", 0), ("circle", "circles", 0), ("círculo", "círculos", 0), ("cercle", "cercles", 0), ("Kreis", "Kreise", "m"), ("cerchio", "cerchi", 0)],
    "cuadrado": [("cuadrado", "cuadrados", 0), ("square", "squares", 0), ("quadrado", "quadrados", 0), ("carré", "carrés", 0), ("Quadrat", "Quadrate", "n"), ("quadrato", "quadrati", 0)],
    "triangulo": [("triángulo", "triángulos", 0), ("triangle", "triangles", 0), ("triângulo", "triângulos", 0), ("triangle", "triangles", 0), ("Dreieck", "Dreiecke", "n"), ("triangolo", "triangoli", 0)],
    "rombo": [("rombo", "rombos", 0), ("diamond", "diamonds", 0), ("losango", "losangos", 0), ("losange", "losanges", 0), ("Raute", "Rauten", "f"), ("rombo", "rombi", 0)],
    "estrella": [("estrella", "estrellas", 1), ("star", "stars", 0), ("estrela", "estrelas", 1), ("étoile", "étoiles", 1), ("Stern", "Sterne", "m"), ("stella", "stelle", 1)],
    "hexagono": [("hexágono", "hexágonos", 0), ("hexagon", "hexagons", 0), ("hexágono", "hexágonos", 0), ("hexagone", "hexagones", 0), ("Sechseck", "Sechsecke", "n"), ("esagono", "esagoni", 0)],
}
def de_adj(stem, g):
    return stem + {"m": "er", "f": "e", "n": "es"}[g]
patterns = {
    "lleno": [lambda n, p, f: f"{n} {'llena' if f else 'lleno'}", lambda n, p, f: f"solid {n}", lambda n, p, f: f"{n} {'cheia' if f else 'cheio'}",
              lambda n, p, f: f"{n} {'pleine' if f else 'plein'}", lambda n, p, g: f"{de_adj('voll', g)} {n}", lambda n, p, f: f"{n} {'piena' if f else 'pieno'}"],
    "hueco": [lambda n, p, f: f"{n} {'hueca' if f else 'hueco'}", lambda n, p, f: f"hollow {n}", lambda n, p, f: f"{n} {'vazada' if f else 'vazado'}",
              lambda n, p, f: f"{n} vide", lambda n, p, g: f"{de_adj('leer', g)} {n}", lambda n, p, f: f"{n} {'vuota' if f else 'vuoto'}"],
    "diana": [lambda n, p, f: f"{n} en diana", lambda n, p, f: f"{n} target", lambda n, p, f: f"{n} em alvo",
              lambda n, p, f: f"{n} en cible", lambda n, p, g: f"{n} als Zielscheibe", lambda n, p, f: f"{n} a bersaglio"],
    "punteado": [lambda n, p, f: f"{n} {'punteada' if f else 'punteado'}", lambda n, p, f: f"dashed {n}", lambda n, p, f: f"{n} {'tracejada' if f else 'tracejado'}",
                 lambda n, p, f: f"{n} {'pointillée' if f else 'pointillé'}", lambda n, p, g: f"{de_adj('gestrichelt', g)} {n}", lambda n, p, f: f"{n} {'tratteggiata' if f else 'tratteggiato'}"],
    "cuatro": [lambda n, p, f: f"cuatro {p}", lambda n, p, f: f"four {p}", lambda n, p, f: f"quatro {p}",
               lambda n, p, f: f"quatre {p}", lambda n, p, g: f"vier {p}", lambda n, p, f: f"quattro {p}"],
    "punto": [lambda n, p, f: f"{n} con punto", lambda n, p, f: f"{n} with a dot", lambda n, p, f: f"{n} com ponto",
              lambda n, p, f: f"{n} avec un point", lambda n, p, g: f"{n} mit Punkt", lambda n, p, f: f"{n} con punto"],
}

tables = [cldr_names(lang) for lang in langs]
names = {lang: {} for lang in langs}
for manifest in sorted(glob.glob(os.path.join(root, "assets", "decks", "*.json"))):
    deck = json.load(open(manifest))
    for i, motif in enumerate(deck["motifs"]):
        key = f"Imagen.{deck['key']}.{i}"
        if deck["source"] == "glyphs":
            text = motif["text"]
            said = letter(text) if text.isalpha() else [text] * len(langs)
        elif deck["source"] == "shapes":
            said = [patterns[motif["pattern"]][k](*shapes[motif["shape"]][k]) for k in range(len(langs))]
        else:
            emoji = "".join(chr(int(h, 16)) for h in motif["hex"].split("-"))
            said = []
            for k, table in enumerate(tables):
                name = table.get(emoji) or table.get(emoji.replace("\ufe0f", "")) or newer.get(motif["hex"], [None] * len(langs))[k]
                if not name:
                    raise SystemExit(f"{manifest}: no {langs[k]} name for {motif['hex']}")
                said.append(name)
        for k, lang in enumerate(langs):
            names[lang][key] = said[k]

# Into each table after the voice's own texts, replacing the names written before.
for lang in langs:
    path = os.path.join(root, "assets", "Idiomas", f"{lang}.json")
    lines = [l for l in open(path, encoding="utf-8").read().split("\n") if not l.startswith('  "Imagen.')]
    at = max(i for i, l in enumerate(lines) if l.startswith('  "Voz.')) + 1
    block = [f"  {json.dumps(k, ensure_ascii=False)}: {json.dumps(v, ensure_ascii=False)}," for k, v in names[lang].items()]
    text = "\n".join(lines[:at] + block + lines[at:])
    json.loads(text)
    open(path, "w", encoding="utf-8").write(text)
